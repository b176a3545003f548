// What a program asks of an X11 window manager, and hears from it, beyond what
// Qt offers. Off X11 (Wayland, the offscreen platform, or a build without
// xcb: then x11windows_none.cpp stands in) each of these does nothing.
#pragma once

#include <functional>

class QObject;
class QWidget;

// Asks the window manager to leave `window` out of the taskbar; Wayland has no
// such request. Takes effect when the window is next shown.
void SkipTaskbar(QWidget* window);

// Whether the window manager holds `window` minimised and yet keeps it mapped,
// as muffin (Cinnamon) does. Qt takes a window out of the minimised state by
// mapping it, which the window manager then never hears of: only an
// activation brings the window back there.
bool MinimisedButMapped(QWidget* window);

// Calls `changed` from the event loop each time the window manager tells
// `window` its frame extents anew (_NET_FRAME_EXTENTS), once Qt has read them:
// some window managers (KWin) frame a window only after its first expose.
// The watch lasts as long as `owner`.
void WatchFrameExtents(QWidget* window, QObject* owner, std::function<void()> changed);
