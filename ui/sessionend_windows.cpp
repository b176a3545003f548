// The ending signals' event object watched by a QWinEventNotifier.
#include "sessionend.h"

#include <QWinEventNotifier>

QObject* SessionEnd::WatchEndingSignals(EndingSignalWaiter waiter)
{
    auto* watcher = new QWinEventNotifier(waiter, this);
    connect(watcher, &QWinEventNotifier::activated, this, &SessionEnd::CloseWindow);
    return watcher;
}
