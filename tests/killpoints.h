// Kills at every point where a save changes a file: the calls that do (pwrite,
// ftruncate, fallocate) are linked to stand-ins (-Wl,--wrap, see
// killpoints.cpp) that let a save in a child process die by SIGKILL at the Nth
// of them. A kill cuts a write only between two pages, so a write that dies
// keeps its bytes up to one of the page boundaries it spans, or none.
#pragma once

#include <functional>

struct KillPoint {
    int call = 1;  // the call that dies, counted from 1
    int pages = 0; // how many of the write's page boundaries its kept bytes reach
};

enum class KillOutcome {
    Killed,    // the child died at the point
    NoSuchCut, // the call is no write, or spans fewer page boundaries
    SaveEnded, // the save made fewer calls
};

// Runs `save` in a child process that dies at `point`.
KillOutcome RunKilledAt(KillPoint point, const std::function<void()>& save);

// Runs `save` in this process as if it died at `point`: from there on the
// calls change nothing and report success, so the file is left as a kill
// would leave it, where the save changes it through these calls alone (an
// in-place save). Many times faster than a child, for the fuzzer.
KillOutcome RunDeadAt(KillPoint point, const std::function<void()>& save);

struct KillRun {
    int kills = 0;
    bool held = true;   // `check` held after every kill
    KillPoint failedAt; // where it first did not
};

// Kills a child running `save` at every kill point in turn, `restore` before
// each and `check` after; stops at the first kill after which `check` fails.
KillRun KillAtEveryPoint(const std::function<void()>& restore, const std::function<void()>& save,
                         const std::function<bool()>& check);
