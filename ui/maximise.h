// A window of fixed size that a Wayland compositor is asked to maximise.
#pragma once

class QWidget;

// Under Wayland, Qt's own title bar offers maximise even on a window of fixed
// size, and the compositor then insists on a window of the whole screen. The
// window takes that size for the moment, so that the compositor sees its
// request obeyed, and asks for the normal state and size back at once. Elsewhere
// the window manager honours the fixed size, and this does nothing.
void RefuseMaximise(QWidget* window);
