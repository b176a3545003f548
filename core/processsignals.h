// The process's signals, the one place the program sets them up: the file size
// signal that SaveState relies on being ignored, and the signals by which a
// session, a terminal or the user's patience ends the program. Standard C++ in
// the header; processsignals_posix.cpp holds the POSIX calls, as
// statefile_posix.cpp holds the file system's. Qt-free, so that the state-file
// tests reach IgnoreFileSizeSignal without the window; ui/sessionend.h turns
// the ending signals into a close of the window.
#pragma once

// A write beyond the file size limit then fails with EFBIG, which SaveState
// survives, instead of ending the program with SIGXFSZ. Called first in main().
void IgnoreFileSizeSignal();

// ---- Signals that end the program -------------------------------------------
// SIGTERM (logout, shutdown), SIGHUP (terminal gone) and SIGINT (Ctrl+C in the
// terminal). One catcher at a time.

// Catches each of them that the process did not start with ignored (nohup
// ignores SIGHUP, a shell SIGINT for a background job: they stay ignored, as
// the caller meant). Returns a descriptor that turns readable when one
// arrives, or -1 when none could be made; the signals then keep their default.
int CatchEndingSignals();

// Takes what the arrivals left in the descriptor, so that it waits again.
void TakeEndingSignals();

// Ignores the caught signals from now on and closes the descriptor: the
// program is ending, and a signal now would only turn its exit code into a
// death by signal after the state was saved.
void StopCatchingEndingSignals();
