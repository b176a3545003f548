#include "standardstreams.h"

// Nothing to open: Windows hands out file handles, not the lowest free number,
// so a library's next file can never become stderr, and Qt writes its warnings
// of a windowed program to the debugger, not to descriptor 2.
void OpenStandardStreams() {}
