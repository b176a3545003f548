// The process's signals, the one place the program sets them up: the file size
// signal that SaveState relies on being ignored, the broken pipe signal, and
// the signals by which a session, a terminal or the user's patience ends the
// program. Standard C++ in
// the header; processsignals_posix.cpp holds the POSIX calls,
// processsignals_windows.cpp the Windows console's, as statefile_posix.cpp and
// statefile_windows.cpp hold the file system's. Qt-free, so that the
// state-file tests reach IgnoreFileSizeSignal without the window;
// ui/sessionend.h turns the ending signals into a close of the window.
#pragma once

// A write beyond the file size limit then fails with EFBIG, which SaveState
// survives, instead of ending the program with SIGXFSZ. Called first in main().
void IgnoreFileSizeSignal();

// A write to a pipe whose reader has gone then fails with EPIPE, instead of
// ending the program with SIGPIPE before its close saves: any library may
// write a warning to stderr, and stderr may be such a pipe. Called first in
// main().
void IgnoreBrokenPipeSignal();

// ---- Signals that end the program -------------------------------------------
// POSIX: SIGTERM (logout, shutdown), SIGHUP (terminal gone) and SIGINT (Ctrl+C
// in the terminal). Windows: the console's Ctrl+C and Ctrl+Break, and its
// window closed, where the program has a console; a log-off, a shut-down and
// taskkill reach its windows as messages, which Qt handles. One catcher at a
// time.

// What turns ready when one of them arrives, as the platform's notifier
// watches it: a descriptor that turns readable (POSIX), an event object that
// is set (Windows, a HANDLE).
#ifdef _WIN32
using EndingSignalWaiter = void*;
inline const EndingSignalWaiter kNoEndingSignalWaiter = nullptr;
#else
using EndingSignalWaiter = int;
inline constexpr EndingSignalWaiter kNoEndingSignalWaiter = -1;
#endif

// Catches each of them that the process did not start with ignored (nohup
// ignores SIGHUP, a shell SIGINT for a background job, a new process group on
// Windows Ctrl+C: they stay ignored, as the caller meant). Returns what turns
// ready when one arrives, or kNoEndingSignalWaiter when none could be made; the
// signals then keep their default.
EndingSignalWaiter CatchEndingSignals();

// Takes what the arrivals left in the waiter, so that it waits again.
void TakeEndingSignals();

// Ignores the caught signals from now on and lets the waiter go: the program
// is ending, and a signal now would only turn its exit code into a death by
// signal after the state was saved.
void StopCatchingEndingSignals();
