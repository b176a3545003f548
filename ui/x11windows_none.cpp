// A build without xcb: the window manager is asked nothing and heard only
// through Qt, so the multiples window keeps a taskbar button and a frame that
// the window manager tells late is not reckoned with.
#include "x11windows.h"

void SkipTaskbar(QWidget*) {}

bool MinimisedButMapped(QWidget*)
{
    return false;
}

void WatchFrameExtents(QWidget*, QObject*, std::function<void()>) {}
