// The process's signals through POSIX sigaction, with a socket pair that hands
// an arrival from the handler to whoever waits on it.
#include "processsignals.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <vector>

namespace {

constexpr std::array kEndingSignals{SIGTERM, SIGHUP, SIGINT};

// The handler may do nothing but hand the signal on: one byte into this socket
// wakes the waiter, which then acts in its own time.
int signalSocket[2] = {-1, -1};
std::vector<int> caught; // the ending signals that ForwardSignal handles

extern "C" void ForwardSignal(int signal)
{
    const int savedErrno = errno;
    const char byte = static_cast<char>(signal);
    // A full socket already holds a wake-up; the lost byte changes nothing.
    // The handler can run in any of Qt's threads, also while the main thread
    // shuts the socket at the end: without MSG_NOSIGNAL a send to the closed
    // peer would end the program with SIGPIPE.
    [[maybe_unused]] const ssize_t sent =
        ::send(signalSocket[1], &byte, 1, MSG_DONTWAIT | MSG_NOSIGNAL);
    errno = savedErrno;
}

bool IgnoredAtStart(int signal)
{
    struct sigaction current = {};
    return ::sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

void SetHandler(int signal, void (*handler)(int))
{
    struct sigaction action = {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(signal, &action, nullptr);
}

} // namespace

void IgnoreFileSizeSignal()
{
    SetHandler(SIGXFSZ, SIG_IGN);
}

void IgnoreBrokenPipeSignal()
{
    SetHandler(SIGPIPE, SIG_IGN);
}

EndingSignalWaiter CatchEndingSignals()
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalSocket) != 0) {
        return kNoEndingSignalWaiter;
    }
    ::fcntl(signalSocket[1], F_SETFL, O_NONBLOCK); // the handler must never block
    for (const int signal : kEndingSignals) {
        if (!IgnoredAtStart(signal)) {
            SetHandler(signal, ForwardSignal);
            caught.push_back(signal);
        }
    }
    return signalSocket[0];
}

void TakeEndingSignals()
{
    std::array<char, 16> bytes{};
    [[maybe_unused]] const ssize_t read = ::read(signalSocket[0], bytes.data(), bytes.size());
}

void StopCatchingEndingSignals()
{
    for (const int signal : caught) {
        SetHandler(signal, SIG_IGN);
    }
    caught.clear();
    // A handler still running in another thread finds no socket, or one whose
    // peer is gone, and sends nothing.
    const std::array sockets{signalSocket[0], signalSocket[1]};
    signalSocket[0] = signalSocket[1] = -1;
    ::close(sockets[1]);
    ::close(sockets[0]);
}
