// The Multiple command and the multiples window following the main window.
#include "form1.h"

#include "form2.h"
#include "placement.h"
#include "x11windows.h"

#include <QEvent>
#include <QGuiApplication>
#include <QWindow>

#include <functional>
#include <utility>

namespace {

void ShowNotMinimised(QWidget* window)
{
    window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
}

// Takes `window` out of the minimised state as its owner comes back. muffin
// keeps a minimised window mapped and restores only one it is asked to
// activate, which takes the focus there: the focus goes back to the owner
// that the user has brought back, once muffin has dealt with the first
// request (asked at once, the owner did not get it back).
void ShowNotMinimisedWithOwner(QWidget* window, QWidget* owner)
{
    const bool mappingIgnored = MinimisedButMapped(window);
    ShowNotMinimised(window);
    if (mappingIgnored) {
        window->windowHandle()->requestActivate();
        QMetaObject::invokeMethod(
            owner, [owner] { owner->windowHandle()->requestActivate(); }, Qt::QueuedConnection);
    }
}

} // namespace

// On Wayland the multiples window that the compositor hides with its owner may
// stay off the screen when the owner comes back: mutter 48 restores the main
// window on Alt+Tab and gives the focus to the multiples window, which stays
// unseen, and no activation brings it back. Nor can the program ask: xdg-shell
// has no minimised state, so Qt hears of a minimise only as it asks for one
// (the minimise button of the title bar that Qt draws) and never of the
// restore. What else shows a hidden window is its loss of exposure: the frame
// callbacks stop while it is off the screen, and mutter marks it suspended.
// A multiples window that may be off the screen is shown anew, as a new window,
// which every compositor maps on the screen.
class HidingWatch : public QObject {
  public:
    HidingWatch(QWidget* owner, std::function<void()> showAnew)
        : QObject(owner), owner(owner), showAnew(std::move(showAnew))
    {
        connect(owner->windowHandle(), &QWindow::windowStateChanged, this,
                [this](Qt::WindowState state) {
                    if (state == Qt::WindowMinimized) {
                        minimiseAsked = mayBeOffScreen = true;
                    }
                });
        owner->windowHandle()->installEventFilter(this);
    }

    // Each multiples window tells when it gets the focus.
    void Watch(Form2* form2) { form2->installEventFilter(this); }

    // Whether the multiples window may be off the screen; from now on it is
    // taken to be on it.
    bool TakeMayBeOffScreen()
    {
        minimiseAsked = false;
        return std::exchange(mayBeOffScreen, false);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == owner->windowHandle()) {
            if (event->type() == QEvent::Expose && owner->isVisible() &&
                !owner->windowHandle()->isExposed()) {
                mayBeOffScreen = true;
            }
        } else if (event->type() == QEvent::WindowActivate && std::exchange(minimiseAsked, false)) {
            // The multiples window has the focus back after the minimise
            // button, whether or not the compositor shows it: it comes back
            // now. Only then: a multiples window that the user moved would
            // otherwise jump back over the main window whenever that had been
            // covered for a moment.
            QMetaObject::invokeMethod(this, showAnew, Qt::QueuedConnection);
        }
        return false;
    }

  private:
    QWidget* owner;
    std::function<void()> showAnew;
    bool minimiseAsked = false;  // by the main window's title bar, since last shown
    bool mayBeOffScreen = false; // that, or the main window has been off the screen
};

Form2* Form1::multiplesWindow() const
{
    return form2;
}

// Hidden until Multiple shows it. The main window builds it right after its
// first paint; Multiple builds it itself should it come first.
void Form1::CreateMultiplesWindow()
{
    if (!form2) {
        form2 = new Form2(this);
        if (hidingWatch) {
            hidingWatch->Watch(form2);
        }
    }
}

void Form1::Multiple()
{
    CreateMultiplesWindow();
    if (hidingWatch && hidingWatch->TakeMayBeOffScreen() && form2->isVisible()) {
        form2->hide(); // and shown below, as a new window
    }
    // Once shown, the window stays shown until it is closed and destroyed, so a
    // hidden one is shown for the first time: it opens centred over the main
    // window wherever that stands now. A shown one keeps its place.
    if (!form2->isVisible()) {
        CentreOnceFramed(form2, [this] { return FrameGeometry(this); });
        form2->show();
    }
    // Some window managers (KWin) let the user minimise it on its own, and
    // ignore a raise or an activation of a minimised window: it is taken out
    // of the minimised state first, which maps it again.
    ShowNotMinimised(form2);
    form2->raise();
    form2->activateWindow();
}

void Form1::ShowMultiplesAnew()
{
    if (form2 && form2->isVisible()) {
        hidingWatch->TakeMayBeOffScreen();
        form2->hide();
        form2->show();
    }
}

void Form1::WatchHidingByCompositor()
{
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) {
        hidingWatch = new HidingWatch(this, [this] { ShowMultiplesAnew(); });
    }
}

void Form1::MirrorWindowState()
{
    // Only a shown window follows. Taking a window out of the minimised state
    // maps it on X11, so a hidden one would appear unasked when the main window
    // is restored; left alone it stays hidden and in the normal state, which is
    // the state Multiple shows it in, as a minimised main window offers no
    // menu to run Multiple from. A maximised main window leaves it normal.
    if (!form2 || !form2->isVisible()) {
        return;
    }
    if (isMinimized()) {
        form2->setWindowState(Qt::WindowMinimized);
    } else {
        ShowNotMinimisedWithOwner(form2, this); // also when the user had minimised it alone
    }
}
