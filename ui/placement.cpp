#include "placement.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

#include <cstdlib>

#ifdef HALVEX_X11
#include <xcb/xcb.h>
#endif

namespace {

QPoint CentredFrameCorner(const QWidget* window, const QRect& area)
{
    QRect frame = FrameGeometry(window);
    frame.moveCenter(area.center());
    return frame.topLeft();
}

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

// The X connection of the running application, or null off X11 (the
// offscreen platform offers the X11 interface too, without a connection).
xcb_connection_t* XConnection()
{
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (QGuiApplication::platformName() != QLatin1String("xcb") || !x11) {
        return nullptr;
    }
    return x11->connection();
}
#endif

// Centres a window once more when its frame is known, unless the user has
// moved it by then. The window manager tells the frame's size only once it has
// framed the window: some (openbox) by the first expose, others (KWin) only
// later, in _NET_FRAME_EXTENTS, which Qt then reads anew.
class FrameWatcher : public QObject, public QAbstractNativeEventFilter {
  public:
    FrameWatcher(QWidget* window, std::function<QRect()> where)
        : QObject(window), window(window), where(std::move(where))
    {
        framePlacedAt = window->windowHandle()->framePosition();
        clientPlacedAt = window->windowHandle()->position();
        window->windowHandle()->installEventFilter(this);
#ifdef HALVEX_X11
        if (xcb_connection_t* connection = XConnection()) {
            frameExtents = Atom(connection, "_NET_FRAME_EXTENTS");
            QCoreApplication::instance()->installNativeEventFilter(this);
        }
#endif
    }

    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Expose && window->windowHandle()->isExposed()) {
            CentreAgainIfFramedAnew();
        } else if (event->type() == QEvent::Hide) {
            deleteLater(); // shown again, a window keeps the place it had
        }
        return false;
    }

    bool nativeEventFilter([[maybe_unused]] const QByteArray& type, [[maybe_unused]] void* message,
                           qintptr*) override
    {
#ifdef HALVEX_X11
        if (type != "xcb_generic_event_t") {
            return false;
        }
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY) {
            return false;
        }
        const auto* notify = reinterpret_cast<const xcb_property_notify_event_t*>(event);
        if (notify->atom == frameExtents && notify->window == window->winId()) {
            // Queued: Qt reads the new margins once it has seen this event.
            QMetaObject::invokeMethod(this, &FrameWatcher::CentreAgainIfFramedAnew,
                                      Qt::QueuedConnection);
        }
#endif
        return false;
    }

  private:
    void CentreAgainIfFramedAnew()
    {
        const QMargins margins = window->windowHandle()->frameMargins();
        if (!StillWherePlaced()) {
            deleteLater(); // the user has moved it: it stays where put
        } else if (!margins.isNull()) {
            CentreFrameOn(window, where());
            deleteLater(); // framed: what the user does with it now is theirs
        }
    }

    // Framing keeps either the frame's corner or the client's where placed,
    // give or take the pixel that scaling to device pixels and back may round.
    bool StillWherePlaced() const
    {
        const QWindow* native = window->windowHandle();
        const auto near = [](QPoint a, QPoint b) { return (a - b).manhattanLength() <= 2; };
        return near(native->framePosition(), framePlacedAt) ||
               near(native->position(), clientPlacedAt);
    }

    QWidget* window;
    std::function<QRect()> where;
    QPoint framePlacedAt;  // the frame's corner before the frame was known
    QPoint clientPlacedAt; // the client area's corner then
#ifdef HALVEX_X11
    xcb_atom_t frameExtents = XCB_ATOM_NONE;
#endif
};

} // namespace

QRect FrameGeometry(const QWidget* window)
{
    // The widget keeps the frame it last heard of, when it was last moved or
    // resized; the native window asks for the frame the window manager tells now.
    const QWindow* native = window->windowHandle();
    return native ? window->geometry().marginsAdded(native->frameMargins())
                  : window->frameGeometry();
}

void CentreFrameOn(QWidget* window, const QRect& area)
{
    const QPoint corner = CentredFrameCorner(window, area);
    if (const QWindow* native = window->windowHandle()) {
        // The client area's place, by the frame the window has now: moved by
        // its frame, the widget would reckon with the frame it last heard of.
        const QMargins frame = native->frameMargins();
        window->setGeometry(QRect(corner + QPoint(frame.left(), frame.top()), window->size()));
    } else {
        window->move(corner); // a window's position is that of its frame
    }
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
    xcb_connection_t* connection = XConnection();
    if (!connection) {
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
