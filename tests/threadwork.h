// What one piece of work costs the thread that does it, by measures that a busy
// machine leaves alone: the CPU time the thread used, where the wall-clock time
// also counts every moment another process had the core, and the bytes it read.
// Linux: the thread's CPU clock and /proc/thread-self/io.
#pragma once

#include <QFile>
#include <QRegularExpression>

#include <ctime>
#include <functional>

namespace threadwork {

// The CPU time that the calling thread spent on `work`, in milliseconds.
inline qint64 CpuMs(const std::function<void()>& work)
{
    timespec start{};
    timespec end{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &start);
    work();
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &end);
    return qint64(end.tv_sec - start.tv_sec) * 1000 + (end.tv_nsec - start.tv_nsec) / 1000000;
}

// The bytes that the calling thread has taken in through read() and its kin
// (whatever the source: file, pipe or device), and how many of them this
// look-up itself took; -1 where the system cannot tell.
struct ReadCount {
    qint64 total = -1;
    qint64 ownBytes = 0;
};

inline ReadCount BytesReadSoFar()
{
    QFile io("/proc/thread-self/io");
    if (!io.open(QIODevice::ReadOnly)) {
        return {};
    }
    const QByteArray text = io.readAll();
    const QRegularExpressionMatch match =
        QRegularExpression("^rchar: (\\d+)$", QRegularExpression::MultilineOption)
            .match(QString::fromLatin1(text));
    return {match.hasMatch() ? match.captured(1).toLongLong() : -1, text.size()};
}

// The bytes that the calling thread read while `work` ran, or -1 where the
// system cannot tell.
inline qint64 BytesRead(const std::function<void()>& work)
{
    const ReadCount before = BytesReadSoFar();
    work();
    const ReadCount after = BytesReadSoFar();
    // The first look-up's own bytes are counted after it took its figure.
    return before.total < 0 || after.total < 0 ? -1 : after.total - before.total - before.ownBytes;
}

} // namespace threadwork
