#include "sessionend.h"

#include "processsignals.h"

#include <QSocketNotifier>
#include <QWidget>

SessionEnd::SessionEnd(QWidget* window) : window(window)
{
    const int wakeUp = CatchEndingSignals();
    if (wakeUp < 0) {
        return; // the signals keep their default: the program ends unsaved, as before
    }
    notifier = new QSocketNotifier(wakeUp, QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, &SessionEnd::CloseWindow);
}

SessionEnd::~SessionEnd()
{
    if (notifier) {
        delete notifier; // before its descriptor closes
        StopCatchingEndingSignals();
    }
}

void SessionEnd::CloseWindow()
{
    TakeEndingSignals();
    // The same close as the close box: the window saves and ends the program.
    if (window) {
        window->close();
    }
}
