/*
 * Does nothing, so that callers need no platform check.
 */
#include "menufont.h"

// The pointer is never read, so null passes.
void UseSystemMenuFont(QMenuBar* /*bar*/) {}
