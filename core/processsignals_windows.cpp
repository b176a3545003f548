// The process's signals on Windows: the console's control events, through
// SetConsoleCtrlHandler, with an event object that hands an arrival from the
// handler's thread to whoever waits on it. A program without a console (the
// Halvex Calculator is a windowed program) gets none of them; a log-off, a
// shut-down and taskkill reach its windows as WM_QUERYENDSESSION,
// WM_ENDSESSION and WM_CLOSE, which Qt turns into closes.
#include "processsignals.h"

#include <windows.h>

#include <atomic>

namespace {

// Manual-reset: set by the handler until TakeEndingSignals takes it.
HANDLE arrival = nullptr;
std::atomic<bool> catching{false};

// Runs in a thread of its own that the system starts for each event. The
// system skips the handlers for Ctrl+C in a process started with it ignored
// (a new process group, or a parent that ignored it), so that stays ignored.
BOOL WINAPI HandleConsoleEvent(DWORD event)
{
    if (catching) {
        ::SetEvent(arrival);
    }
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) {
        // The system ends the process as soon as this returns: wait for the
        // window to save and the program to exit by itself, as far as the
        // system's own time limit lets it.
        ::Sleep(INFINITE);
    }
    return TRUE; // handled: Ctrl+C and Ctrl+Break no longer end the process
}

} // namespace

void IgnoreFileSizeSignal()
{
    // Windows has no such signal: a write beyond a quota or a full disk fails
    // with an error, which SaveState survives.
}

void IgnoreBrokenPipeSignal()
{
    // Nor this one: a write to a pipe whose reader has gone fails with an error.
}

EndingSignalWaiter CatchEndingSignals()
{
    arrival = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!arrival) {
        return kNoEndingSignalWaiter;
    }
    if (!::SetConsoleCtrlHandler(HandleConsoleEvent, TRUE)) {
        ::CloseHandle(arrival);
        arrival = nullptr;
        return kNoEndingSignalWaiter;
    }
    catching = true;
    return arrival;
}

void TakeEndingSignals()
{
    ::ResetEvent(arrival);
}

void StopCatchingEndingSignals()
{
    // The handler stays, so that a late Ctrl+C is ignored instead of ending
    // the process after the state was saved; the event stays too, as a
    // handler may be running in its own thread still. Both go with the
    // process, which is ending.
    catching = false;
}
