// Things a state file can be that never end or never answer: what Open must
// neither read on without end nor wait on.
#pragma once

#include <QFile>
#include <QString>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>

enum class EndlessSource { Made, Failed, NoSparseFiles };

// Puts `source` at `path`: "sparse" (a 50 GB file with no data), "fifo" (a FIFO
// without a writer), "link to fifo", or the path of a device to link to.
inline EndlessSource MakeEndlessSource(const QString& source, const char* path)
{
    const auto made = [](bool ok) { return ok ? EndlessSource::Made : EndlessSource::Failed; };
    if (source == QLatin1String("sparse")) {
        QFile file(QString::fromLocal8Bit(path));
        if (!file.open(QIODevice::WriteOnly)) {
            return EndlessSource::Failed;
        }
        return file.resize(qint64(50) * 1000 * 1000 * 1000) ? EndlessSource::Made
                                                            : EndlessSource::NoSparseFiles;
    }
    if (source == QLatin1String("fifo")) {
        return made(mkfifo(path, 0600) == 0);
    }
    if (source == QLatin1String("link to fifo")) {
        return made(mkfifo("pipe", 0600) == 0 && symlink("pipe", path) == 0);
    }
    return made(symlink(qPrintable(source), path) == 0);
}
#endif
