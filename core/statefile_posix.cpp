// The state file on a POSIX file system: where the format meets open, fstat,
// write, fsync and rename. Besides POSIX.1-2008 it uses flock (BSD, also on
// Linux), O_PATH with readlinkat of an empty name, statx for the folder's
// attributes and fallocate's collapse of a range (Linux). Compiled and tested
// on Linux only.
#include "statefile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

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
// folder, so the folder cannot change under an operation. The working
// directory is one already (AT_FDCWD), which costs no descriptor: a process
// near its limit of open files still saves. Another folder is opened with
// O_PATH, which needs only the right to search it, not to list it: a folder of
// mode 0300 or 0100 still holds a file the user may write or read.
struct Place {
    Fd opened; // the folder, unless it is the working directory
    int folder = -1;
    std::string name;
};

Place Locate(const fs::path& file)
{
    Place place;
    place.name = file.filename().string();
    if (file.parent_path().empty()) {
        place.folder = AT_FDCWD;
    } else {
        place.opened = Fd(::open(file.parent_path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        place.folder = place.opened.Get();
    }
    return place;
}

// The folder opened for reading, which listing it and flushing it need; an
// invalid descriptor where the user may not list it.
Fd OpenForListing(const Place& place)
{
    return Fd(::openat(place.folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

// Whether a name in the folder may be renamed over another: never in an
// append-only or immutable folder (chattr +a, +i), where a temporary file
// could be made but never renamed or removed again.
bool NamesMayChange(const Place& place)
{
    struct statx status = {};
    if (::statx(place.folder, "", AT_EMPTY_PATH, 0, &status) != 0) {
        return true; // the rename will tell
    }
    constexpr std::uint64_t kFixedNames = STATX_ATTR_APPEND | STATX_ATTR_IMMUTABLE;
    return (status.stx_attributes & status.stx_attributes_mask & kFixedNames) == 0;
}

bool LinkStatus(const Place& place, const std::string& name, struct stat& status)
{
    return ::fstatat(place.folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0;
}

// ---- Following links ---------------------------------------------------------

// The kernel's own limit on the links of one path.
constexpr int kMaxLinks = 40;

// A link is followed only when it belongs to this user or to root, wherever it
// stands. Anyone else who may write a folder (a group sharing it, everybody in
// /tmp) could otherwise lead this user's save onto a file of their choosing,
// which the kernel's fs.protected_symlinks guards against in sticky
// world-writable folders only; and who may write the folder now does not tell
// who could when the link was made: a link planted while the folder was
// shared stays after it is tightened.
bool MayFollow(const struct stat& link)
{
    const uid_t user = ::geteuid();
    return link.st_uid == user || link.st_uid == 0;
}

// The components of a link's text, in order; a trailing slash asks for a
// folder, as "." does.
std::vector<std::string> Components(std::string_view path)
{
    std::vector<std::string> components;
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t slash = std::min(path.find('/', start), path.size());
        if (slash > start) {
            components.emplace_back(path.substr(start, slash - start));
        }
        start = slash + 1;
    }
    if (!path.empty() && path.back() == '/') {
        components.emplace_back(".");
    }
    return components;
}

// The text of the link that `link` holds open.
bool ReadLink(int link, std::string& target)
{
    std::string text(4096, '\0');
    const ssize_t length = ::readlinkat(link, "", text.data(), text.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= text.size()) {
        return false;
    }
    target.assign(text.data(), static_cast<std::size_t>(length));
    return true;
}

// The end of the path that `place` names, reached one component at a time:
// every link on the way, however deep, is judged by MayFollow before its text
// is read. Each step holds what it looked
// at open (O_PATH opens a link itself, and a FIFO or device without touching
// it), so a name swapped meanwhile cannot slip in. On success `folder` is the
// final folder, held open by `opened` unless it is the place's own, and `name`
// is the last component, which is no link.
bool Resolve(const Place& place, Fd& opened, int& folder, std::string& name, struct stat& status)
{
    folder = place.folder;
    std::vector<std::string> pending{place.name}; // still to walk, the next one last
    int links = 0;
    while (folder != -1 && !pending.empty()) {
        name = std::move(pending.back());
        pending.pop_back();
        Fd step(::openat(folder, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        struct stat here = {};
        if (!step || ::fstat(step.Get(), &here) != 0) {
            return false;
        }
        if (S_ISLNK(here.st_mode)) {
            std::string target;
            if (++links > kMaxLinks || !MayFollow(here) || !ReadLink(step.Get(), target)) {
                return false;
            }
            if (target.front() == '/') {
                opened = Fd(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
                folder = opened.Get();
            }
            std::vector<std::string> components = Components(target);
            pending.insert(pending.end(), components.rbegin(), components.rend());
            continue;
        }
        if (pending.empty()) {
            status = here;
            return true;
        }
        if (!S_ISDIR(here.st_mode)) {
            return false;
        }
        opened = std::move(step);
        folder = opened.Get();
    }
    return false;
}

// The plain file that `place` names, directly or through links that may be
// followed, opened with `flags`. Nothing else is ever opened: a FIFO would block
// the open and a device could be read without end. The file is never created,
// so a dangling link stays dangling.
Fd OpenPlainFile(const Place& place, int flags, struct stat& status)
{
    Fd opened;
    int folder = -1;
    std::string name;
    struct stat found = {};
    // Looks before it opens, as opening a device can do something by itself.
    if (place.folder == -1 || !Resolve(place, opened, folder, name, found) ||
        !S_ISREG(found.st_mode)) {
        return Fd();
    }
    flags |= O_NONBLOCK | O_NOCTTY | O_CLOEXEC | O_NOFOLLOW;
    Fd fd(::openat(folder, name.c_str(), flags));
    // What was opened counts, and must be what was looked at.
    if (!fd || ::fstat(fd.Get(), &status) != 0 || !S_ISREG(status.st_mode) ||
        status.st_dev != found.st_dev || status.st_ino != found.st_ino) {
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

// The name a save gives its temporary file first: the same for every save of
// this user, so that the next one finds it where the folder cannot be listed.
std::string OwnTemporaryName(const Place& place)
{
    return place.name + "." + std::to_string(::geteuid() % 100000000) + ".tmp";
}

// A save holds a lock on its temporary file from the moment it creates it until
// it has renamed or removed it, so a temporary file of this user that nobody
// holds was left by a save that never finished, and goes.
void RemoveIfLeftover(const Place& place, const std::string& name)
{
    struct stat before = {};
    if (!IsTemporaryName(name, place.name) || !LinkStatus(place, name, before) ||
        !S_ISREG(before.st_mode) || before.st_uid != ::geteuid()) {
        return;
    }
    const Fd fd(
        ::openat(place.folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat now = {};
    // Still the same file under the lock: no save of another copy holds it.
    if (fd && ::flock(fd.Get(), LOCK_EX | LOCK_NB) == 0 && LinkStatus(place, name, now) &&
        now.st_dev == before.st_dev && now.st_ino == before.st_ino) {
        ::unlinkat(place.folder, name.c_str(), 0);
    }
}

// The temporary files that saves killed part-way left. Removing them on the
// next save needs nothing of the file system beyond POSIX, unlike Linux's
// O_TMPFILE, which some file systems lack and which still needs a named file
// for the rename. In a folder the user may not list (mode 0300) only the
// user's own name is looked at, which nearly every save uses.
void RemoveLeftovers(const Place& place)
{
    Fd listing = OpenForListing(place);
    DIR* dir = listing ? ::fdopendir(listing.Get()) : nullptr;
    if (!dir) {
        RemoveIfLeftover(place, OwnTemporaryName(place));
        return;
    }
    listing.Release(); // the listing's now
    while (const dirent* entry = ::readdir(dir)) {
        RemoveIfLeftover(place, entry->d_name);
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
            // The user's own name, unless a save of another copy holds it.
            name = attempt == 0 ? OwnTemporaryName(place)
                                : place.name + "." + std::to_string(entropy() % 100000000) + ".tmp";
            fd = Fd(::openat(place.folder, name.c_str(),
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
            ::unlinkat(place.folder, name.c_str(), 0);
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
        if (::fsync(fd.Get()) != 0 ||
            ::renameat(place.folder, name.c_str(), place.folder, place.name.c_str()) != 0) {
            return false;
        }
        moved = true;
        if (const Fd folder = OpenForListing(place)) {
            ::fsync(folder.Get());
        }
        return true;
    }

  private:
    const Place& place;
    std::string name;
    Fd fd;
    bool moved = false;
};

// ---- Writing ---------------------------------------------------------------

// Whether the line took the old file's place, failed to, or must be written
// into the old file itself: no new file can take its place (a folder the user
// may not write, an append-only one, a file mounted on the name), or would not
// keep its owner.
enum class Replaced { Yes, No, InPlaceOnly };

// Or no descriptor is left for it: the old file's, open already, takes the line.
bool NoNewFileAllowed(int error)
{
    return error == EACCES || error == EPERM || error == EMFILE || error == ENFILE;
}

// The new line as a new file in the old one's place (`old` is null when there is
// none).
Replaced ReplaceWith(const Place& place, std::string_view line, const struct stat* old)
{
    if (!NamesMayChange(place)) {
        return Replaced::InPlaceOnly;
    }
    // A new file gets the mode of any new file; a replacement no more than its
    // owner's access until it has the old one's.
    TempFile temp(place, old ? 0600 : 0666);
    if (!temp) {
        return NoNewFileAllowed(errno) ? Replaced::InPlaceOnly : Replaced::No;
    }
    if (old && !temp.TakeOwnerAndMode(*old)) {
        return Replaced::InPlaceOnly;
    }
    if (!WriteAll(temp.Get(), line, 0)) {
        return Replaced::No;
    }
    if (temp.Commit()) {
        return Replaced::Yes;
    }
    // A file mounted on the name (a container's bind mount of info.dat) cannot
    // be renamed over, but takes the line itself.
    return errno == EBUSY ? Replaced::InPlaceOnly : Replaced::No;
}

// A kill cuts a write to a file only between pages, whose size is a multiple
// of 4 KiB on every system: a write that stays within the first 4 KiB reaches
// the file whole or not at all.
constexpr std::size_t kWholeWrite = 4096;

// Writes CRs from the old end of the file up to `start`, then `tail` from
// `start` on, as one write. The first CR ends an old line that had no CR of its
// own, so however much of it reaches the file, Open still reads the old line.
// It also secures the room for the new line without fallocate, which glibc
// emulates where the file system lacks it by reading the file's blocks through
// the descriptor, which fails on a write-only one: on a full disk or at a file
// size limit the file is cut back to its old end.
bool AppendAfterTheOldLine(int fd, off_t oldSize, off_t start, std::string_view tail)
{
    std::string bytes(static_cast<std::size_t>(start - oldSize), '\r');
    bytes += tail;
    if (WriteAll(fd, bytes, oldSize)) {
        return true;
    }
    // Should even this fail, the old bytes all still come first.
    [[maybe_unused]] const int cut = ::ftruncate(fd, oldSize);
    return false;
}

// The new line as the end of the file: `fd` ends with it, `start` bytes in,
// after the old content. A file system that can collapse a range (ext4, XFS)
// drops the bytes before it in one call, which no kill can cut.
bool DropWhatComesBefore(int fd, off_t start)
{
    return ::fallocate(fd, FALLOC_FL_COLLAPSE_RANGE, 0, start) == 0;
}

// The new line over the old one in the same file, so that a kill at any point
// leaves the old line or the new one, and a full disk or a file size limit the
// old line. Where the new line or the old file fits in the first 4 KiB (every
// line typed into the boxes), the line's bytes past 4 KiB go first, behind CRs
// after the old end, then its first 4 KiB in one write. A longer line over a
// longer file first goes whole after the old content, which is then dropped
// in one call; where the file system cannot do that, the line is written over
// the old one as one write, which a kill may cut.
void WriteInPlace(int fd, std::string_view line, const struct stat& old)
{
    const auto size = static_cast<off_t>(line.size());
    const auto whole = static_cast<off_t>(kWholeWrite);
    if (size > whole && old.st_size >= whole) {
        const off_t unit = std::max<off_t>(old.st_blksize, 1);
        const off_t start = (old.st_size / unit + 1) * unit; // after at least one CR
        if (!AppendAfterTheOldLine(fd, old.st_size, start, line)) {
            return;
        }
        if (DropWhatComesBefore(fd, start)) {
            ::fsync(fd);
            return;
        }
    } else {
        const off_t head = std::min(size, whole);
        if (size > old.st_size &&
            !AppendAfterTheOldLine(fd, old.st_size, head,
                                   line.substr(static_cast<std::size_t>(head)))) {
            return;
        }
        line = line.substr(0, static_cast<std::size_t>(head));
    }
    if (WriteAll(fd, line, 0) && ::ftruncate(fd, size) == 0) {
        ::fsync(fd);
    }
}

// The first line of a file that no rename can bring (an append-only folder
// takes new names but lets none go): there is no old line to keep.
void CreateWithTheLine(const Place& place, std::string_view line)
{
    const Fd fd(::openat(place.folder, place.name.c_str(),
                         O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (fd && WriteAll(fd.Get(), line, 0)) {
        ::fsync(fd.Get());
    }
}

} // namespace

void SaveState(const fs::path& file, const StateTexts& texts)
{
    const Place place = Locate(file);
    if (place.folder == -1) {
        return;
    }
    RemoveLeftovers(place);
    const std::string line = StateLine(texts);

    struct stat link = {};
    if (!LinkStatus(place, place.name, link)) {
        if (errno == ENOENT && ReplaceWith(place, line, nullptr) == Replaced::InPlaceOnly) {
            CreateWithTheLine(place, line);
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
        ReplaceWith(place, line, &old) != Replaced::InPlaceOnly) {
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
