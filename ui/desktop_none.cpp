// Systems without X11 (Windows, macOS): the toolkit's own platform is the
// desktop's, and DISPLAY, which Wine passes on from the X session it runs in,
// names no platform that the program could use there.
#include "desktop.h"

void PreferX11WhereAvailable() {}
