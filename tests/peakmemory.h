// The peak resident memory of this process over one piece of work, from Linux's
// /proc: the peak is reset to the present first, so earlier work does not count.
#pragma once

#include <QFile>
#include <QRegularExpression>

#include <functional>

namespace peakmemory {

// A field of /proc/self/status in KiB, or -1.
inline qint64 StatusKiB(const char* field)
{
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly)) {
        return -1;
    }
    const QRegularExpression line(QString("^%1:\\s*(\\d+) kB$").arg(field),
                                  QRegularExpression::MultilineOption);
    const QRegularExpressionMatch match = line.match(QString::fromLatin1(status.readAll()));
    return match.hasMatch() ? match.captured(1).toLongLong() : -1;
}

// How far the resident memory rose above its level at the start while `work`
// ran, in KiB; -1 where the system cannot tell.
inline qint64 GrowthKiB(const std::function<void()>& work)
{
    QFile reset("/proc/self/clear_refs");
    if (!reset.open(QIODevice::WriteOnly) || reset.write("5") != 1) {
        return -1;
    }
    reset.close();
    const qint64 start = StatusKiB("VmRSS");
    work();
    const qint64 peak = StatusKiB("VmHWM");
    return start < 0 || peak < 0 ? -1 : peak - start;
}

} // namespace peakmemory
