#include "maximise.h"

#include "placement.h"

#include <QEvent>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

namespace {

constexpr char kName[] = "MaximiseRefusal";

class MaximiseRefusal : public QObject {
  public:
    MaximiseRefusal(QWidget* window, bool refuseMaximise)
        : QObject(window), window(window), refuseMaximise(refuseMaximise)
    {
        setObjectName(QLatin1String(kName));
        connect(window->windowHandle(), &QWindow::windowStateChanged, this,
                &MaximiseRefusal::StateChanged);
        window->installEventFilter(this);
    }

    // Asked by the title bar or granted by the compositor: either way the
    // compositor's maximised size is coming or here, and the window must
    // match it until the normal state is back. Full screen needs no such
    // size: the compositor centres a smaller window on the screen.
    void StateChanged(Qt::WindowState state)
    {
        const bool maximised = refuseMaximise && state == Qt::WindowMaximized;
        if (!maximised && state != Qt::WindowFullScreen) {
            return;
        }
        if (maximised) {
            window->windowHandle()->setMaximumSize(QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
        }
        // Out of the state change that is still being delivered.
        QMetaObject::invokeMethod(
            this, [this] { window->windowHandle()->setWindowStates(Qt::WindowNoState); },
            Qt::QueuedConnection);
    }

    // The compositor has given the normal state back: the fixed size holds
    // again. Back from full screen, mutter 48 gives Qt's own title bar's
    // room to the content (6 x 33 pixels less): the window asks for its size.
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (refuseMaximise && event->type() == QEvent::WindowStateChange && event->spontaneous() &&
            !window->isMaximized() && !window->isFullScreen()) {
            window->windowHandle()->setMaximumSize(window->maximumSize());
            QMetaObject::invokeMethod(
                this,
                [this] {
                    if (window->size() != window->minimumSize()) {
                        window->resize(window->minimumSize());
                    }
                },
                Qt::QueuedConnection);
        }
        return false;
    }

  private:
    QWidget* window;
    bool refuseMaximise;
};

} // namespace

void RefuseMaximise(QWidget* window)
{
    if (window->findChild<QObject*>(QLatin1String(kName), Qt::FindDirectChildrenOnly)) {
        return;
    }
    CreateNativeWindow(window);
    new MaximiseRefusal(window,
                        QGuiApplication::platformName().startsWith(QLatin1String("wayland")));
}
