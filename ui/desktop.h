// What the program asks of the desktop before the toolkit starts.
#pragma once

// Where an X server is at hand, XWayland included, the windows go there: X11
// lets the program centre its windows, keep their size fixed and minimise the
// multiples window with the main window, which Wayland leaves to the
// compositor. A platform that the user names in QT_QPA_PLATFORM is kept. On
// Linux only (desktop_x11.cpp): elsewhere the system's own platform serves.
void PreferX11WhereAvailable();
