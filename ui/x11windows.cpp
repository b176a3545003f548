/*
 * Talks to the X server directly, over the connection that Qt already holds, for requests and
 * notices about a single window. Each entry point first asks XConnection for that connection and
 * gives up when it is null, so callers need no platform check of their own. Two of them do their
 * work within the call, while the watch stays behind as a native event filter and hands its
 * callback to the event loop.
 */
#include "x11windows.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QWidget>

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// Waits for the server's answer, so each call costs a round trip. The 0 lets the server create a
// name it doesn't know yet; a failed request gives XCB_ATOM_NONE.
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

// Being a child of `owner`, the watch is deleted with it; that also removes the filter and drops a
// queued call not yet run. `window` is a bare pointer, so it must live as long as `owner`.
class FrameExtentsWatch : public QObject, public QAbstractNativeEventFilter {
  public:
    FrameExtentsWatch(QWidget* window, QObject* owner, xcb_atom_t frameExtents,
                      std::function<void()> changed)
        : QObject(owner), window(window), frameExtents(frameExtents), changed(std::move(changed))
    {
        QCoreApplication::instance()->installNativeEventFilter(this);
    }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override
    {
        if (type != "xcb_generic_event_t") {
            return false;
        }
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        // The top bit only marks an event sent by another client, so it is masked off before the
        // types are compared.
        if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY) {
            return false;
        }
        const auto* notify = reinterpret_cast<const xcb_property_notify_event_t*>(event);
        if (notify->atom == frameExtents && notify->window == window->winId()) {
            // Queued: Qt reads the new margins once it has seen this event.
            QMetaObject::invokeMethod(this, changed, Qt::QueuedConnection);
        }
        // Returning true would keep the event from Qt, which then could not read the new margins.
        return false;
    }

  private:
    QWidget* window;
    xcb_atom_t frameExtents;
    std::function<void()> changed;
};

// Whether the reply holds ICCCM's WM_STATE of a minimised window.
bool HoldsIconicState(const xcb_get_property_reply_t* reply)
{
    constexpr std::uint32_t kIconicState = 3;
    // The length counts bytes, so 4 is one 32-bit value; a property that is not set has format 0
    // and fails here.
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply) < 4) {
        return false;
    }
    std::uint32_t state = 0;
    std::memcpy(&state, xcb_get_property_value(reply), sizeof state);
    return state == kIconicState;
}

} // namespace

void SkipTaskbar(QWidget* window)
{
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
    // No reply is awaited, so without the flush the request could linger in xcb's buffer.
    xcb_flush(connection);
}

bool MinimisedButMapped(QWidget* window)
{
    xcb_connection_t* connection = XConnection();
    // Without a window handle, winId() below would create a native window just to answer the
    // question.
    if (!connection || !window->windowHandle()) {
        return false;
    }
    const auto id = static_cast<xcb_window_t>(window->winId());
    const xcb_atom_t wmState = Atom(connection, "WM_STATE");
    // Both requests go out before either reply is awaited, which saves a round trip.
    const xcb_get_window_attributes_cookie_t attributesCookie =
        xcb_get_window_attributes(connection, id);
    const xcb_get_property_cookie_t stateCookie =
        xcb_get_property(connection, 0, id, wmState, wmState, 0, 1);
    xcb_get_window_attributes_reply_t* attributes =
        xcb_get_window_attributes_reply(connection, attributesCookie, nullptr);
    xcb_get_property_reply_t* state = xcb_get_property_reply(connection, stateCookie, nullptr);
    const bool mapped = attributes && attributes->map_state != XCB_MAP_STATE_UNMAPPED;
    const bool iconic = HoldsIconicState(state);
    std::free(attributes);
    std::free(state);
    return mapped && iconic;
}

void WatchFrameExtents(QWidget* window, QObject* owner, std::function<void()> changed)
{
    if (xcb_connection_t* connection = XConnection()) {
        new FrameExtentsWatch(window, owner, Atom(connection, "_NET_FRAME_EXTENTS"),
                              std::move(changed));
    }
}
