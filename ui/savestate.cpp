// Save and Open: the three input texts to and from info.dat.
#include "form1.h"

void Form1::Save() {}

void Form1::Open() {}
