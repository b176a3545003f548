#include "placement.h"

#include "x11windows.h"

#include <QEvent>
#include <QWidget>
#include <QWindow>

namespace {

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
        framePlacedAt = window->windowHandle()->framePosition();
        clientPlacedAt = window->windowHandle()->position();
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
