// Files read and written whole, byte for byte: what the tests of info.dat
// compare and arrange.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

// What the file holds; a text no state file holds where it cannot be read, so
// that a missing file never compares equal to an empty one.
inline QByteArray ReadBytes(const QString& path = QStringLiteral("info.dat"))
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Replaces what the file holds with `bytes`; false where that fails.
inline bool WriteBytes(const QByteArray& bytes, const QString& path = QStringLiteral("info.dat"))
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}
