// The state file on a POSIX file system: where the format meets open, fstat,
// write, fsync and rename. Besides POSIX.1-2008 it uses flock (BSD, also on
// Linux); macOS would lack posix_fallocate. Compiled and tested on Linux only.
#include "statefile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <random>
#include <string>
#include <utility>

namespace fs = std::filesystem;

namespace {

// One open descriptor, closed with its owner.
class Fd {
  public:
    explicit Fd(int fd = -1) : fd(fd) {}
    ~Fd() { Reset(); }
    Fd(Fd&& other) noexcept : fd(other.Release()) {}
    Fd& operator=(Fd&& other) noexcept
    {
        Reset(other.Release());
        return *this;
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;

    int Get() const { return fd; }
    explicit operator bool() const { return fd >= 0; }
    int Release() { return std::exchange(fd, -1); }
    void Reset(int other = -1)
    {
        if (fd >= 0) {
            ::close(fd);
        }
        fd = other;
    }

  private:
    int fd;
};

// The file as a name in an open folder: every later call is relative to the
// folder, so the folder cannot change under an operation.
struct Place {
    Fd folder;
    std::string name;
};

Place Locate(const fs::path& file)
{
    const fs::path parent = file.parent_path();
    const fs::path folder = parent.empty() ? fs::path(".") : parent;
    return {Fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)),
            file.filename().string()};
}

bool LinkStatus(const Place& place, const std::string& name, struct stat& status)
{
    return ::fstatat(place.folder.Get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0;
}

// The kernel's fs.protected_symlinks rule, applied whether or not the machine
// has it switched on: a link in a sticky world-writable folder such as /tmp is
// followed only for its own owner or when the folder's owner made it, so that
// another user cannot lead this one's save onto a file of their choosing.
bool MayFollow(const Place& place, const struct stat& link)
{
    struct stat folder = {};
    if (::fstat(place.folder.Get(), &folder) != 0) {
        return false;
    }
    const bool shared = (folder.st_mode & S_ISVTX) && (folder.st_mode & S_IWOTH);
    return !shared || link.st_uid == folder.st_uid || link.st_uid == ::geteuid();
}

// The plain file that `place` names, directly or through a link that may be
// followed, opened with `flags`. Nothing else is ever opened: a FIFO would block
// the open and a device could be read without end. The file is never created,
// so a dangling link stays dangling.
Fd OpenPlainFile(const Place& place, int flags, struct stat& status)
{
    struct stat link = {};
    if (!place.folder || !LinkStatus(place, place.name, link)) {
        return Fd();
    }
    const bool isLink = S_ISLNK(link.st_mode);
    if (isLink && !MayFollow(place, link)) {
        return Fd();
    }
    // Looks before it opens, as opening a device can do something by itself.
    if (::fstatat(place.folder.Get(), place.name.c_str(), &status, 0) != 0 ||
        !S_ISREG(status.st_mode)) {
        return Fd();
    }
    flags |= O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (isLink ? 0 : O_NOFOLLOW);
    Fd fd(::openat(place.folder.Get(), place.name.c_str(), flags));
    // What was opened counts, whatever the name meant a moment before.
    if (!fd || ::fstat(fd.Get(), &status) != 0 || !S_ISREG(status.st_mode)) {
        return Fd();
    }
    return fd;
}

bool WriteAll(int fd, std::string_view bytes, off_t offset)
{
    while (!bytes.empty()) {
        const ssize_t written = ::pwrite(fd, bytes.data(), bytes.size(), offset);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
        offset += written;
    }
    return true;
}

// ---- Temporary files ---------------------------------------------------------

// info.dat.<up to 8 digits>.tmp, the names every version of the program gave
// its temporary files.
bool IsTemporaryName(std::string_view entry, std::string_view name)
{
    constexpr std::string_view suffix = ".tmp";
    if (!entry.starts_with(name) || !entry.ends_with(suffix) ||
        entry.size() < name.size() + 1 + suffix.size() + 1 || entry[name.size()] != '.') {
        return false;
    }
    const std::string_view digits =
        entry.substr(name.size() + 1, entry.size() - name.size() - 1 - suffix.size());
    return digits.size() <= 8 && digits.find_first_not_of("0123456789") == std::string_view::npos;
}

// A save holds a lock on its temporary file from the moment it creates it until
// it has renamed or removed it, so a temporary file of this user that nobody
// holds was left by a save that never finished, and goes. Removing these on the
// next save needs nothing of the file system beyond POSIX, unlike Linux's
// O_TMPFILE, which some file systems lack and which still needs a named file
// for the rename.
void RemoveLeftovers(const Place& place)
{
    const int listing = ::dup(place.folder.Get());
    DIR* dir = listing >= 0 ? ::fdopendir(listing) : nullptr;
    if (!dir) {
        if (listing >= 0) {
            ::close(listing);
        }
        return;
    }
    ::rewinddir(dir);
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        struct stat before = {};
        if (!IsTemporaryName(name, place.name) || !LinkStatus(place, name, before) ||
            !S_ISREG(before.st_mode) || before.st_uid != ::geteuid()) {
            continue;
        }
        const Fd fd(::openat(place.folder.Get(), name.c_str(),
                             O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat now = {};
        // Still the same file under the lock: no save of another copy holds it.
        if (fd && ::flock(fd.Get(), LOCK_EX | LOCK_NB) == 0 && LinkStatus(place, name, now) &&
            now.st_dev == before.st_dev && now.st_ino == before.st_ino) {
            ::unlinkat(place.folder.Get(), name.c_str(), 0);
        }
    }
    ::closedir(dir);
}

// A new file beside the one it is to replace, locked while it lives and removed
// again unless it has taken that file's place.
class TempFile {
  public:
    TempFile(const Place& place, mode_t mode) : place(place)
    {
        std::random_device entropy;
        for (int attempt = 0; attempt < 16 && !fd; ++attempt) {
            name = place.name + "." + std::to_string(entropy() % 100000000) + ".tmp";
            fd = Fd(::openat(place.folder.Get(), name.c_str(),
                             O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
            if (!fd) {
                if (errno != EEXIST) {
                    return;
                }
                continue;
            }
            // Where the file system has no locks, a save of another copy could
            // take this file for a leftover; the rename would then fail.
            ::flock(fd.Get(), LOCK_EX);
            struct stat status = {};
            // A save that took it for a leftover before the lock removed it.
            if (::fstat(fd.Get(), &status) == 0 && status.st_nlink == 0) {
                fd.Reset();
            }
        }
    }

    ~TempFile()
    {
        if (fd && !moved) {
            ::unlinkat(place.folder.Get(), name.c_str(), 0);
        }
    }

    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    explicit operator bool() const { return static_cast<bool>(fd); }
    int Get() const { return fd.Get(); }

    // Gives the file the owner and group of `old` (only root may give it
    // another user), then its mode, which the owner change would clear.
    bool TakeOwnerAndMode(const struct stat& old)
    {
        struct stat status = {};
        if (::fstat(fd.Get(), &status) != 0) {
            return false;
        }
        const bool sameOwner = status.st_uid == old.st_uid && status.st_gid == old.st_gid;
        return (sameOwner || ::fchown(fd.Get(), old.st_uid, old.st_gid) == 0) &&
               ::fchmod(fd.Get(), old.st_mode & 07777) == 0;
    }

    // Flushes the content to the disk, puts the file in place of `place` and
    // flushes the folder so that the new name lasts too.
    bool Commit()
    {
        if (::fsync(fd.Get()) != 0 || ::renameat(place.folder.Get(), name.c_str(),
                                                 place.folder.Get(), place.name.c_str()) != 0) {
            return false;
        }
        moved = true;
        ::fsync(place.folder.Get());
        return true;
    }

  private:
    const Place& place;
    std::string name;
    Fd fd;
    bool moved = false;
};

// ---- Writing ---------------------------------------------------------------

enum class Replaced { Yes, No, OwnerCannotBeKept };

// The new line as a new file in the old one's place (`old` is null when there is
// none).
Replaced ReplaceWith(const Place& place, std::string_view line, const struct stat* old)
{
    // A new file gets the mode of any new file; a replacement no more than its
    // owner's access until it has the old one's.
    TempFile temp(place, old ? 0600 : 0666);
    if (!temp) {
        return Replaced::No;
    }
    if (old && !temp.TakeOwnerAndMode(*old)) {
        return Replaced::OwnerCannotBeKept;
    }
    return WriteAll(temp.Get(), line, 0) && temp.Commit() ? Replaced::Yes : Replaced::No;
}

// The new line over the old one in the same file. Room for it comes first, so
// that a full disk or a file size limit leaves the old line whole.
void WriteInPlace(int fd, std::string_view line, const struct stat& old)
{
    const auto size = static_cast<off_t>(line.size());
    if (size > old.st_size && ::posix_fallocate(fd, 0, size) != 0) {
        return;
    }
    if (WriteAll(fd, line, 0) && ::ftruncate(fd, size) == 0) {
        ::fsync(fd);
    }
}

} // namespace

void SaveState(const fs::path& file, const StateTexts& texts)
{
    const Place place = Locate(file);
    if (!place.folder) {
        return;
    }
    RemoveLeftovers(place);
    const std::string line = StateLine(texts);

    struct stat link = {};
    if (!LinkStatus(place, place.name, link)) {
        if (errno == ENOENT) {
            ReplaceWith(place, line, nullptr);
        }
        return;
    }
    struct stat old = {};
    const Fd fd = OpenPlainFile(place, O_WRONLY, old);
    // Read-only goes by the file's own bits, so that root leaves it alone too.
    if (!fd || (old.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
        return;
    }
    // Renaming over a link would replace the link, and a new file would split
    // the names of a hard-linked one or take the old file's owner away.
    if (!S_ISLNK(link.st_mode) && old.st_nlink == 1 &&
        ReplaceWith(place, line, &old) != Replaced::OwnerCannotBeKept) {
        return;
    }
    WriteInPlace(fd.Get(), line, old);
}

std::vector<std::u16string> OpenState(const fs::path& file)
{
    struct stat status = {};
    const Fd fd = OpenPlainFile(Locate(file), O_RDONLY, status);
    std::string bytes;
    if (!fd) {
        return {};
    }
    std::string chunk(64 * 1024, '\0');
    while (bytes.size() < kStateLineBound) {
        const ssize_t got =
            ::read(fd.Get(), chunk.data(), std::min(chunk.size(), kStateLineBound - bytes.size()));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        const std::string_view piece(chunk.data(), static_cast<std::size_t>(got));
        bytes += piece;
        if (piece.find('\r') != std::string_view::npos) {
            break;
        }
    }
    return StatePieces(bytes);
}

void IgnoreFileSizeSignal()
{
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGXFSZ, &ignore, nullptr);
}
