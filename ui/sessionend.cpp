#include "sessionend.h"

#include <QSocketNotifier>
#include <QWidget>

#ifdef Q_OS_UNIX

#include <array>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr std::array kEndingSignals{SIGTERM, SIGHUP, SIGINT};

// The handler may do nothing but hand the signal on: one byte into this socket
// wakes the event loop, which then closes the window in its own time.
int signalSocket[2] = {-1, -1};

extern "C" void ForwardSignal(int signal)
{
    const int savedErrno = errno;
    const char byte = static_cast<char>(signal);
    // A full socket already holds a wake-up; the lost byte changes nothing.
    [[maybe_unused]] const ssize_t written = ::write(signalSocket[1], &byte, 1);
    errno = savedErrno;
}

void SetHandler(void (*handler)(int))
{
    struct sigaction action = {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : kEndingSignals) {
        ::sigaction(signal, &action, nullptr);
    }
}

} // namespace

SessionEnd::SessionEnd(QWidget* window) : window(window)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalSocket) != 0) {
        return; // the signals keep their default: the program ends unsaved, as before
    }
    ::fcntl(signalSocket[1], F_SETFL, O_NONBLOCK); // the handler must never block
    notifier = new QSocketNotifier(signalSocket[0], QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, &SessionEnd::CloseWindow);
    SetHandler(ForwardSignal);
}

SessionEnd::~SessionEnd()
{
    if (!notifier) {
        return;
    }
    SetHandler(SIG_DFL);
    delete notifier;
    ::close(signalSocket[0]);
    ::close(signalSocket[1]);
    signalSocket[0] = signalSocket[1] = -1;
}

void SessionEnd::CloseWindow()
{
    std::array<char, 16> bytes{};
    [[maybe_unused]] const ssize_t read = ::read(signalSocket[0], bytes.data(), bytes.size());
    // The same close as the close box: the window saves and ends the program.
    if (window) {
        window->close();
    }
}

#else // Windows ends a session through the close of each window.

SessionEnd::SessionEnd(QWidget* window) : window(window) {}
SessionEnd::~SessionEnd() = default;
void SessionEnd::CloseWindow() {}

#endif
