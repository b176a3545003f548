#include "placement.h"

#include "x11windows.h"

#include <QCoreApplication>
#include <QEvent>
#include <QScreen>
#include <QWidget>
#include <QWindow>

namespace {

// The frame's margins as the window manager tells them, or none when they
// cannot be a frame's: any X client may set _NET_FRAME_EXTENTS, to 2^31 - 1
// say, and margins as large as the screen, or a frame larger than it, would put
// the window, its title bar with it, off the screen when centred by its frame
// (and overflow the arithmetic on its place).
QMargins FrameMargins(const QWidget* window)
{
    const QWindow* native = window->windowHandle();
    QMargins margins = native ? native->frameMargins() : QMargins();
    // No border is thinner than nothing: Windows (under Wine at least) reports
    // -1 for a border drawn inside the window, and X11's 2^32 - 1 arrives as -1.
    margins = QMargins(qMax(margins.left(), 0), qMax(margins.top(), 0), qMax(margins.right(), 0),
                       qMax(margins.bottom(), 0));
    const QSize screen = window->screen()->geometry().size();
    const bool fits =
        qint64(window->width()) + margins.left() + margins.right() <= screen.width() &&
        qint64(window->height()) + margins.top() + margins.bottom() <= screen.height();
    return fits ? margins : QMargins();
}

QPoint CentredFrameCorner(const QWidget* window, const QRect& area)
{
    QRect frame = FrameGeometry(window);
    frame.moveCenter(area.center());
    return frame.topLeft();
}

// Centres a window once more when its frame is known, unless the user has
// moved it by then. The window manager tells the frame's size only once it has
// framed the window: some (openbox) by the first expose, others (KWin) only
// later, in _NET_FRAME_EXTENTS, which Qt then reads anew.
class FrameWatcher : public QObject {
  public:
    FrameWatcher(QWidget* window, std::function<QRect()> where)
        : QObject(window), window(window), where(std::move(where))
    {
        clientPlacedAt = window->windowHandle()->position();
        const QMargins margins = FrameMargins(window);
        framePlacedAt = clientPlacedAt - QPoint(margins.left(), margins.top());
        window->windowHandle()->installEventFilter(this);
        WatchFrameExtents(window, this, [this] { CentreAgainIfFramedAnew(); });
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

  private:
    void CentreAgainIfFramedAnew()
    {
        const QMargins margins = FrameMargins(window);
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
        const QPoint client = window->windowHandle()->position();
        const QMargins margins = FrameMargins(window);
        const auto near = [](QPoint a, QPoint b) { return (a - b).manhattanLength() <= 2; };
        return near(client - QPoint(margins.left(), margins.top()), framePlacedAt) ||
               near(client, clientPlacedAt);
    }

    QWidget* window;
    std::function<QRect()> where;
    QPoint framePlacedAt;  // the frame's corner before the frame was known
    QPoint clientPlacedAt; // the client area's corner then
};

} // namespace

void CreateNativeWindow(QWidget* window)
{
    // winId() marks the window native, and Qt then makes every sibling of a
    // native widget native too unless told not to: the siblings of the
    // multiples window are the main window's children, its menu bar and its
    // content. On Wayland each native child becomes a subsurface, which Qt 6.8
    // draws wrong: filled from the top of the window's buffer, the title bar
    // it draws included (a second title bar, the content pushed down and cut
    // off); at twice its size after a change of scale from 1 to 2 (the counts,
    // boxes and buttons out of the window); at the wrong size at a fractional
    // scale (a strip of the menu bar left under it at 1.5).
    const bool siblingsStay =
        QCoreApplication::testAttribute(Qt::AA_DontCreateNativeWidgetSiblings);
    QCoreApplication::setAttribute(Qt::AA_DontCreateNativeWidgetSiblings);
    window->winId();
    QCoreApplication::setAttribute(Qt::AA_DontCreateNativeWidgetSiblings, siblingsStay);
}

QRect FrameGeometry(const QWidget* window)
{
    // The widget keeps the frame it last heard of, when it was last moved or
    // resized; the native window asks for the frame the window manager tells now.
    return window->windowHandle() ? window->geometry().marginsAdded(FrameMargins(window))
                                  : window->frameGeometry();
}

void CentreFrameOn(QWidget* window, const QRect& area)
{
    const QPoint corner = CentredFrameCorner(window, area);
    if (window->windowHandle()) {
        // The client area's place, by the frame the window has now: moved by
        // its frame, the widget would reckon with the frame it last heard of.
        const QMargins frame = FrameMargins(window);
        window->setGeometry(QRect(corner + QPoint(frame.left(), frame.top()), window->size()));
    } else {
        window->move(corner); // a window's position is that of its frame
    }
}

void CentreOnceFramed(QWidget* window, const std::function<QRect()>& where)
{
    CentreFrameOn(window, where());
    CreateNativeWindow(window); // the native window, whose expose tells of the frame
    new FrameWatcher(window, where);
}
