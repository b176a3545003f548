// The ending signals' descriptor watched by a QSocketNotifier.
#include "sessionend.h"

#include <QSocketNotifier>

QObject* SessionEnd::WatchEndingSignals(EndingSignalWaiter waiter)
{
    auto* watcher = new QSocketNotifier(waiter, QSocketNotifier::Read, this);
    connect(watcher, &QSocketNotifier::activated, this, &SessionEnd::CloseWindow);
    return watcher;
}
