#include "placement.h"

#include <QEvent>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

#include <cstdlib>

#ifdef HALVEX_X11
#include <xcb/xcb.h>
#endif

namespace {

// Watches a window until its first expose: by then the window manager has
// framed it, so Qt knows the frame margins.
class FrameWatcher : public QObject {
  public:
    FrameWatcher(QWidget* window, std::function<QRect()> where)
        : QObject(window), window(window), where(std::move(where)), placedAt(window->pos())
    {
        window->windowHandle()->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Expose && window->windowHandle()->isExposed()) {
            watched->removeEventFilter(this);
            // A window moved in the meantime stays where it was put. Framing
            // keeps either the frame's corner or the client's where placed.
            if (window->pos() == placedAt || window->geometry().topLeft() == placedAt) {
                CentreFrameOn(window, where());
            }
            deleteLater();
        }
        return false;
    }

  private:
    QWidget* window;
    std::function<QRect()> where;
    QPoint placedAt; // where the window was placed before its frame was known
};

#ifdef HALVEX_X11
xcb_atom_t Atom(xcb_connection_t* connection, const char* name)
{
    const xcb_intern_atom_cookie_t cookie =
        xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(qstrlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(reply);
    return atom;
}
#endif

} // namespace

void CentreFrameOn(QWidget* window, const QRect& area)
{
    QRect frame = window->frameGeometry();
    frame.moveCenter(area.center());
    window->move(frame.topLeft()); // a window's position is that of its frame
}

void CentreOnceFramed(QWidget* window, const std::function<QRect()>& where)
{
    CentreFrameOn(window, where());
    window->winId(); // the native window, whose expose tells of the frame
    new FrameWatcher(window, where);
}

void SkipTaskbar(QWidget* window)
{
#ifdef HALVEX_X11
    // The offscreen platform offers the X11 interface too, without a connection.
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (QGuiApplication::platformName() != QLatin1String("xcb") || !connection) {
        return;
    }
    // A window not yet mapped states its wishes in _NET_WM_STATE itself; Qt adds
    // its own states to the list when it maps the window.
    const xcb_atom_t state = Atom(connection, "_NET_WM_STATE");
    const xcb_atom_t skipTaskbar = Atom(connection, "_NET_WM_STATE_SKIP_TASKBAR");
    xcb_change_property(connection, XCB_PROP_MODE_APPEND,
                        static_cast<xcb_window_t>(window->winId()), state, XCB_ATOM_ATOM, 32, 1,
                        &skipTaskbar);
    xcb_flush(connection);
#else
    Q_UNUSED(window);
#endif
}
