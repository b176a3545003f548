// The Multiple command and the multiples window following the main window.
#include "form1.h"

#include "form2.h"
#include "placement.h"

namespace {

void ShowNotMinimised(QWidget* window)
{
    window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
}

} // namespace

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
    }
}

void Form1::Multiple()
{
    CreateMultiplesWindow();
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
        ShowNotMinimised(form2); // also when the user had minimised it alone
    }
}
