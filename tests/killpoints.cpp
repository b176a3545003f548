// The stand-ins that killpoints.h describes. Linked with
// -Wl,--wrap=pwrite,--wrap=ftruncate,--wrap=fallocate (and their 64-bit
// names), every such call of the code under test comes here first.
#include "killpoints.h"

#include <fcntl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstddef>

extern "C" {
// The linker's --wrap option binds each __real_ name to the function the plain name would
// otherwise reach, so a call made through one is neither counted nor stopped again.
ssize_t __real_pwrite(int fd, const void* data, std::size_t size, off_t offset);
ssize_t __real_pwrite64(int fd, const void* data, std::size_t size, off_t offset);
int __real_ftruncate(int fd, off_t size);
int __real_ftruncate64(int fd, off_t size);
int __real_fallocate(int fd, int mode, off_t offset, off_t size);
int __real_fallocate64(int fd, int mode, off_t offset, off_t size);
}

namespace {

constexpr off_t kPage = 4096;
// The exit status by which a child reports NoSuchCut; it must differ from the 0 of a save that ran
// to its end.
constexpr int kNoSuchCut = 3;

// Armed in the child, or in this process for RunDeadAt.
bool gArmed = false;
bool gInProcess = false;
KillPoint gPoint;
int gCalls = 0;
// While this is SaveEnded the armed call has not been settled in this process; DieHere reads it to
// decide about every later call.
KillOutcome gOutcome = KillOutcome::SaveEnded;

// Whether the call is to be skipped: the armed one writes what a kill would
// keep, then kills the child, or, in this process, leaves every later call
// without effect.
bool DieHere(int fd, const void* data, std::size_t size, off_t offset, bool isWrite)
{
    if (!gArmed) {
        return false;
    }
    // Once the point is settled, Killed suppresses every further call, while NoSuchCut lets them
    // all through.
    if (gOutcome != KillOutcome::SaveEnded) {
        return gOutcome == KillOutcome::Killed;
    }
    if (++gCalls != gPoint.call) {
        return false;
    }
    if (gPoint.pages > 0) {
        // With offset 5000, size 8000 and pages 1, the boundary is (1 + 1) * 4096 = 8192 and 3192
        // bytes are kept; pages 2 gives 12288 and keeps 7288; pages 3 gives 16384, past the end at
        // 13000, so there is no such cut. A boundary exactly at the end is refused too, as it
        // would cut nothing off.
        const off_t boundary = (offset / kPage + gPoint.pages) * kPage;
        if (!isWrite || boundary >= offset + static_cast<off_t>(size)) {
            if (!gInProcess) {
                _exit(kNoSuchCut);
            }
            gOutcome = KillOutcome::NoSuchCut;
            return false;
        }
        __real_pwrite(fd, data, static_cast<std::size_t>(boundary - offset), offset);
    }
    if (!gInProcess) {
        std::raise(SIGKILL);
    }
    gOutcome = KillOutcome::Killed;
    return true;
}

} // namespace

extern "C" {
ssize_t __wrap_pwrite(int fd, const void* data, std::size_t size, off_t offset)
{
    // A suppressed write reports its full size, so the save carries on as if it had succeeded.
    return DieHere(fd, data, size, offset, true) ? static_cast<ssize_t>(size)
                                                 : __real_pwrite(fd, data, size, offset);
}

ssize_t __wrap_pwrite64(int fd, const void* data, std::size_t size, off_t offset)
{
    return DieHere(fd, data, size, offset, true) ? static_cast<ssize_t>(size)
                                                 : __real_pwrite64(fd, data, size, offset);
}

int __wrap_ftruncate(int fd, off_t size)
{
    return DieHere(fd, nullptr, 0, 0, false) ? 0 : __real_ftruncate(fd, size);
}

int __wrap_ftruncate64(int fd, off_t size)
{
    return DieHere(fd, nullptr, 0, 0, false) ? 0 : __real_ftruncate64(fd, size);
}

int __wrap_fallocate(int fd, int mode, off_t offset, off_t size)
{
    return DieHere(fd, nullptr, 0, 0, false) ? 0 : __real_fallocate(fd, mode, offset, size);
}

int __wrap_fallocate64(int fd, int mode, off_t offset, off_t size)
{
    return DieHere(fd, nullptr, 0, 0, false) ? 0 : __real_fallocate64(fd, mode, offset, size);
}
}

KillOutcome RunKilledAt(KillPoint point, const std::function<void()>& save)
{
    const pid_t child = fork();
    if (child == 0) {
        // The child arms its own copy of the globals, so the parent's calls stay unarmed.
        gPoint = point;
        gArmed = true;
        save();
        // Unlike exit, this runs no exit handlers and flushes no stdio buffers inherited from the
        // parent.
        _exit(0);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child) {
        return KillOutcome::SaveEnded;
    }
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) {
        return KillOutcome::Killed;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == kNoSuchCut ? KillOutcome::NoSuchCut
                                                                  : KillOutcome::SaveEnded;
}

KillOutcome RunDeadAt(KillPoint point, const std::function<void()>& save)
{
    gPoint = point;
    // The count and outcome outlast a run in this process, so each run must reset them.
    gCalls = 0;
    gOutcome = KillOutcome::SaveEnded;
    gInProcess = gArmed = true;
    save();
    gInProcess = gArmed = false;
    return gOutcome;
}

KillRun KillAtEveryPoint(const std::function<void()>& restore, const std::function<void()>& save,
                         const std::function<bool()>& check)
{
    KillRun run;
    // A write spanning two boundaries dies with pages 0, 1 and 2; pages 3 gives NoSuchCut and
    // moves on to the next call. A save that makes no such call returns with no kills and `held`
    // still true.
    for (KillPoint point;; ++point.call) {
        for (point.pages = 0;; ++point.pages) {
            restore();
            const KillOutcome outcome = RunKilledAt(point, save);
            // Any existing call can die with pages 0, so SaveEnded here means the count has passed
            // the save's last call.
            if (outcome == KillOutcome::SaveEnded && point.pages == 0) {
                return run;
            }
            if (outcome != KillOutcome::Killed) {
                break;
            }
            ++run.kills;
            if (!check()) {
                run.held = false;
                run.failedAt = point;
                return run;
            }
        }
    }
}
