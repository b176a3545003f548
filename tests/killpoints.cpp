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
ssize_t __real_pwrite(int fd, const void* data, std::size_t size, off_t offset);
ssize_t __real_pwrite64(int fd, const void* data, std::size_t size, off_t offset);
int __real_ftruncate(int fd, off_t size);
int __real_ftruncate64(int fd, off_t size);
int __real_fallocate(int fd, int mode, off_t offset, off_t size);
int __real_fallocate64(int fd, int mode, off_t offset, off_t size);
}

namespace {

constexpr off_t kPage = 4096;
constexpr int kNoSuchCut = 3;

// Armed in the child only.
bool gArmed = false;
KillPoint gPoint;
int gCalls = 0;

// Dies when this is the armed call, after writing what a kill would keep.
void DieHere(int fd, const void* data, std::size_t size, off_t offset, bool isWrite)
{
    if (!gArmed || ++gCalls != gPoint.call) {
        return;
    }
    if (gPoint.pages > 0) {
        const off_t boundary = (offset / kPage + gPoint.pages) * kPage;
        if (!isWrite || boundary >= offset + static_cast<off_t>(size)) {
            _exit(kNoSuchCut);
        }
        __real_pwrite(fd, data, static_cast<std::size_t>(boundary - offset), offset);
    }
    std::raise(SIGKILL);
}

} // namespace

extern "C" {
ssize_t __wrap_pwrite(int fd, const void* data, std::size_t size, off_t offset)
{
    DieHere(fd, data, size, offset, true);
    return __real_pwrite(fd, data, size, offset);
}

ssize_t __wrap_pwrite64(int fd, const void* data, std::size_t size, off_t offset)
{
    DieHere(fd, data, size, offset, true);
    return __real_pwrite64(fd, data, size, offset);
}

int __wrap_ftruncate(int fd, off_t size)
{
    DieHere(fd, nullptr, 0, 0, false);
    return __real_ftruncate(fd, size);
}

int __wrap_ftruncate64(int fd, off_t size)
{
    DieHere(fd, nullptr, 0, 0, false);
    return __real_ftruncate64(fd, size);
}

int __wrap_fallocate(int fd, int mode, off_t offset, off_t size)
{
    DieHere(fd, nullptr, 0, 0, false);
    return __real_fallocate(fd, mode, offset, size);
}

int __wrap_fallocate64(int fd, int mode, off_t offset, off_t size)
{
    DieHere(fd, nullptr, 0, 0, false);
    return __real_fallocate64(fd, mode, offset, size);
}
}

KillOutcome RunKilledAt(KillPoint point, const std::function<void()>& save)
{
    const pid_t child = fork();
    if (child == 0) {
        gPoint = point;
        gArmed = true;
        save();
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

KillRun KillAtEveryPoint(const std::function<void()>& restore, const std::function<void()>& save,
                         const std::function<bool()>& check)
{
    KillRun run;
    for (KillPoint point;; ++point.call) {
        for (point.pages = 0;; ++point.pages) {
            restore();
            const KillOutcome outcome = RunKilledAt(point, save);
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
