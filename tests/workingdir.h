// Each test's own empty working directory, where the code under test reads and
// writes info.dat: entered before the test, left and removed after it.
#pragma once

#include <QDir>
#include <QTemporaryDir>

#include <memory>

// A new empty directory, made the working directory; null where that fails.
inline std::unique_ptr<QTemporaryDir> EnterNewWorkingDir()
{
    auto dir = std::make_unique<QTemporaryDir>();
    if (!dir->isValid() || !QDir::setCurrent(dir->path())) {
        return nullptr;
    }
    return dir;
}

// Steps out of the directory before it goes: not every system removes a
// directory that a process works in.
inline void LeaveWorkingDir(std::unique_ptr<QTemporaryDir>& dir)
{
    QDir::setCurrent(QDir::tempPath());
    dir.reset();
}
