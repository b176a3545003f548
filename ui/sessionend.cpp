#include "sessionend.h"

#include <QWidget>

SessionEnd::SessionEnd(QWidget* window) : window(window)
{
    const EndingSignalWaiter waiter = CatchEndingSignals();
    if (waiter == kNoEndingSignalWaiter) {
        return; // the signals keep their default: the program ends unsaved, as before
    }
    notifier = WatchEndingSignals(waiter);
}

SessionEnd::~SessionEnd()
{
    if (notifier) {
        delete notifier; // before what it watches goes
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
