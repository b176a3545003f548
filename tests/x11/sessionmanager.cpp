// A minimal X session manager (XSMP, through libSM) for one client: it starts
// the command given with SESSION_MANAGER pointing at itself, waits for the
// client to register and for SIGUSR1, the test's word to log out, then ends
// the session as a desktop's logout does: SaveYourself with shutdown (the
// client's commit-data request), and Die once the client says it is done.
// Exits with the client's exit status, or 1 when a step does not happen.
//   halvex-session-manager <program> [arguments]
#include <X11/ICE/ICElib.h>
#include <X11/SM/SMlib.h>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace {

// Runs one session as a single-threaded loop: main starts the child and calls Serve again and
// again, and Serve polls the ICE sockets and hands what arrives to libICE. From there libSM calls
// NewClient and then the callbacks it installed, which answer the client and record its progress
// in these globals. main waits on those flags, so registration must come before the logout, and
// the answer to SaveYourself or a closed connection before the wait for the child's exit. No
// locking is needed; the signal handler touches nothing but its own flag.
SmsConn client = nullptr;
bool registered = false;
bool saveDone = false;
bool saveSucceeded = false;
bool closed = false;
volatile std::sig_atomic_t loggingOut = 0;

// Setting a flag is all that a handler may safely do here. A signal that comes before the client
// registers is kept, and the logout then follows registration at once.
extern "C" void LogOut(int)
{
    loggingOut = 1;
}

void Say(const char* what)
{
    std::printf("session manager: %s\n", what);
    // Output to a pipe or file is held back in a buffer; the flush lets a reader follow each step
    // as it happens.
    std::fflush(stdout);
}

Status RegisterClient(SmsConn conn, SmPointer, char*)
{
    // The ID is allocated for the caller, hence the free once the reply is sent.
    char* id = SmsGenerateClientID(conn);
    SmsRegisterClientReply(conn, id);
    std::free(id);
    registered = true;
    Say("client registered");
    return 1;
}

void InteractRequest(SmsConn conn, SmPointer, int)
{
    SmsInteract(conn); // the client may ask the user; here nobody answers
}

void InteractDone(SmsConn, SmPointer, Bool) {}
void SaveYourselfRequest(SmsConn, SmPointer, int, Bool, int, Bool, Bool) {}
void SaveYourselfPhase2Request(SmsConn conn, SmPointer)
{
    // Phase 2 is for clients that must wait until the others have saved; with one client it can be
    // granted at once.
    SmsSaveYourselfPhase2(conn);
}

void SaveYourselfDone(SmsConn, SmPointer, Bool success)
{
    // Two flags, since a refusal is an answer too: saveDone ends the wait, saveSucceeded tells
    // main whether to go on.
    saveDone = true;
    saveSucceeded = success;
    Say(success ? "client saved its data" : "client refused to save");
}

void CloseConnection(SmsConn conn, SmPointer, int count, char** reasons)
{
    SmFreeReasons(count, reasons);
    // The ICE connection must be fetched first, because SmsCleanUp frees `conn`.
    IceConn ice = SmsGetIceConnection(conn);
    SmsCleanUp(conn);
    // The client is already leaving, so the close must not negotiate a shutdown with it.
    IceSetShutdownNegotiation(ice, False);
    IceCloseConnection(ice);
    // main tests this pointer before sending Die, which keeps it off the freed connection.
    client = nullptr;
    closed = true;
    Say("client closed its connection");
}

void SetProperties(SmsConn, SmPointer, int count, SmProp** properties)
{
    for (int i = 0; i < count; ++i) {
        SmFreeProperty(properties[i]);
    }
    std::free(properties);
}

void DeleteProperties(SmsConn, SmPointer, int count, char** names)
{
    for (int i = 0; i < count; ++i) {
        std::free(names[i]);
    }
    std::free(names);
}

void GetProperties(SmsConn conn, SmPointer)
{
    SmsReturnProperties(conn, 0, nullptr);
}

Status NewClient(SmsConn conn, SmPointer, unsigned long* mask, SmsCallbacks* callbacks, char**)
{
    client = conn;
    *mask = SmsRegisterClientProcMask | SmsInteractRequestProcMask | SmsInteractDoneProcMask |
            SmsSaveYourselfRequestProcMask | SmsSaveYourselfP2RequestProcMask |
            SmsSaveYourselfDoneProcMask | SmsCloseConnectionProcMask | SmsSetPropertiesProcMask |
            SmsDeletePropertiesProcMask | SmsGetPropertiesProcMask;
    // Each callback set here needs its bit in the mask above.
    callbacks->register_client.callback = RegisterClient;
    callbacks->interact_request.callback = InteractRequest;
    callbacks->interact_done.callback = InteractDone;
    callbacks->save_yourself_request.callback = SaveYourselfRequest;
    callbacks->save_yourself_phase2_request.callback = SaveYourselfPhase2Request;
    callbacks->save_yourself_done.callback = SaveYourselfDone;
    callbacks->close_connection.callback = CloseConnection;
    callbacks->set_properties.callback = SetProperties;
    callbacks->delete_properties.callback = DeleteProperties;
    callbacks->get_properties.callback = GetProperties;
    return 1;
}

// Anyone on this machine may connect: the test runs on a private display.
Bool AcceptAnyHost(char*)
{
    return True;
}

std::vector<IceListenObj> listeners;
std::vector<IceConn> connections;

// Waits up to `ms` for the ICE sockets, handling whatever arrives.
void Serve(int ms)
{
    // Listeners come first, then connections, and the loops below rely on that order: with 2
    // listeners, connection 0 is at fds[2].
    std::vector<pollfd> fds;
    for (IceListenObj listener : listeners) {
        fds.push_back({IceGetListenConnectionNumber(listener), POLLIN, 0});
    }
    for (IceConn connection : connections) {
        fds.push_back({IceConnectionNumber(connection), POLLIN, 0});
    }
    // Covers a timeout (0) and a signal's interruption (-1); either way the caller gets to check
    // its condition again.
    if (poll(fds.data(), fds.size(), ms) <= 0) {
        return;
    }
    // The connections polled first: accepting adds to the list.
    const std::size_t polled = connections.size();
    for (std::size_t c = 0; c < polled; ++c) {
        if (fds[listeners.size() + c].revents & (POLLIN | POLLHUP)) {
            if (IceProcessMessages(connections[c], nullptr, nullptr) ==
                IceProcessMessagesConnectionClosed) {
                connections.erase(connections.begin() + static_cast<long>(c));
                // Erasing shifts the later connections, so their indexes no longer match `fds`.
                // Input still unread is reported by the next poll.
                return;
            }
        }
    }
    for (std::size_t l = 0; l < listeners.size(); ++l) {
        if (fds[l].revents & POLLIN) {
            IceAcceptStatus status;
            if (IceConn connection = IceAcceptConnection(listeners[l], &status)) {
                // An accepted connection is still in its ICE handshake; messages are processed
                // until that is settled.
                while (IceConnectionStatus(connection) == IceConnectPending) {
                    IceProcessMessages(connection, nullptr, nullptr);
                }
                connections.push_back(connection);
            }
        }
    }
}

// Serves until `done` holds or `seconds` pass.
template <typename Done> bool ServeUntil(Done done, int seconds)
{
    // Whole seconds compared with `>`: for 20, a start at 100.9 gives deadline 120 and fails once
    // the clock reads 121, so the wait is never cut short.
    const std::time_t deadline = std::time(nullptr) + seconds;
    while (!done()) {
        if (std::time(nullptr) > deadline) {
            return false;
        }
        Serve(100);
    }
    return true;
}

int Fail(const char* what)
{
    Say(what);
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        return Fail("usage: halvex-session-manager <program> [arguments]");
    }
    char error[256] = {};
    if (!SmsInitialize(const_cast<char*>("halvex-test"), const_cast<char*>("1.0"), NewClient,
                       nullptr, AcceptAnyHost, sizeof error, error)) {
        return Fail(error);
    }
    int count = 0;
    IceListenObj* listening = nullptr;
    if (!IceListenForConnections(&count, &listening, sizeof error, error)) {
        return Fail(error);
    }
    // Frees the listeners on every later return from main. The child leaves by exec or _exit,
    // which run no destructors.
    struct FreeOnReturn {
        int count;
        IceListenObj* objects;
        ~FreeOnReturn() { IceFreeListenObjs(count, objects); }
    } const freeOnReturn{count, listening};
    for (int i = 0; i < count; ++i) {
        IceSetHostBasedAuthProc(listening[i], AcceptAnyHost);
        listeners.push_back(listening[i]);
    }
    char* address = IceComposeNetworkIdList(count, listening);
    // Set before the fork, so that the child inherits it.
    setenv("SESSION_MANAGER", address, 1);
    std::free(address);

    std::signal(SIGUSR1, LogOut);
    const pid_t child = fork();
    if (child == 0) {
        std::signal(SIGUSR1, SIG_DFL);
        for (IceListenObj listener : listeners) {
            // Closes the child's copies of the descriptors; the parent's stay open.
            close(IceGetListenConnectionNumber(listener));
        }
        execvp(argv[1], argv + 1);
        // _exit, not exit: the child must not run the parent's exit handlers. 127 is the shell's
        // code for a command that cannot be run.
        _exit(127);
    }
    if (!ServeUntil([] { return registered; }, 20)) {
        return Fail("the program never registered with the session manager");
    }
    // The session runs until the test logs out.
    while (!loggingOut) {
        if (waitpid(child, nullptr, WNOHANG) == child) {
            return Fail("the program ended before the logout");
        }
        Serve(100);
    }
    Say("logging out");
    SmsSaveYourself(client, SmSaveBoth, True, SmInteractStyleAny, False);
    // A closed connection ends the wait as well; Die is then skipped and only the child's exit is
    // awaited.
    if (!ServeUntil([] { return saveDone || closed; }, 20)) {
        return Fail("the program never answered SaveYourself");
    }
    if (client && saveDone) {
        if (!saveSucceeded) {
            return Fail("the program cancelled the logout");
        }
        SmsDie(client);
        Say("sent Die");
    }
    int status = 0;
    const std::time_t deadline = std::time(nullptr) + 20;
    while (waitpid(child, &status, WNOHANG) != child) {
        if (std::time(nullptr) > deadline) {
            kill(child, SIGKILL);
            return Fail("the program still runs 20 s after Die");
        }
        // The client may still send messages while it quits, its closing one among them, so they
        // are served until it is gone.
        Serve(100);
    }
    // Death by a signal is reported as shells do: signal 11 gives 139.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
