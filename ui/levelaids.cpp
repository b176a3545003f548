// Next, Increase, Decrease and the upkeep of the experience box.
#include "form1.h"

void Form1::Next() {}

void Form1::Increase() {}

void Form1::Decrease() {}

void Form1::NormaliseExpBox() {}
