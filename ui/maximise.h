// A window of fixed size that the window manager or a compositor is asked to
// maximise or to show full screen.
#pragma once

class QWidget;

// The window keeps its normal state and size: full screen is taken back at
// once wherever it is granted (KWin and openbox offer it even to a window of
// fixed size, as do compositors' window menus), and so is maximise on Wayland.
// There Qt's own title bar offers maximise even on a window of fixed size, and
// the compositor then insists on a window of the whole screen: the window
// takes that size for the moment, so that the compositor sees its request
// obeyed, and asks for the normal state and size back at once. On X11 the
// window manager honours the fixed size and offers no maximise.
void RefuseMaximise(QWidget* window);
