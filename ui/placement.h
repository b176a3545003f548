// Where the windows open: centred by their frames, title bar and borders
// included, which the window manager only draws once a window is shown.
#pragma once

#include <QRect>

#include <functional>

class QWidget;

// Creates the native window of the top-level `window` now, and no other.
void CreateNativeWindow(QWidget* window);

// The window with its frame, as the window manager has last told of it.
QRect FrameGeometry(const QWidget* window);

// Moves `window` so that its frame is centred on `area`.
void CentreFrameOn(QWidget* window, const QRect& area);

// Centres `window` on the area that `where` gives now, and once more when the
// window manager tells the size of the frame: at the first expose, or (KWin)
// later in _NET_FRAME_EXTENTS. A window the user has moved by then stays put.
// `where` is asked each time: the owner may have moved.
void CentreOnceFramed(QWidget* window, const std::function<QRect()>& where);
