// The state file on Windows: where the format meets CreateFileW, ReadFile,
// WriteFile, FlushFileBuffers, ReplaceFileW and MoveFileExW. Every path goes to
// the system as UTF-16 through the W functions, never through the ANSI code
// page, so a folder whose name the code page lacks works like any other.
// Compiled with MinGW-w64 and tested under Wine.
#include "statefile.h"
#include "statefile_windows_names.h"

#include <windows.h>

#include <aclapi.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

// One open handle, closed with its owner.
class Handle {
  public:
    explicit Handle(HANDLE handle = INVALID_HANDLE_VALUE) : handle(handle) {}
    ~Handle() { Reset(); }
    Handle(Handle&& other) noexcept : handle(std::exchange(other.handle, INVALID_HANDLE_VALUE)) {}
    Handle& operator=(Handle&& other) noexcept
    {
        Reset(std::exchange(other.handle, INVALID_HANDLE_VALUE));
        return *this;
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;

    HANDLE Get() const { return handle; }
    explicit operator bool() const { return handle != INVALID_HANDLE_VALUE && handle != nullptr; }
    void Reset(HANDLE other = INVALID_HANDLE_VALUE)
    {
        if (*this) {
            ::CloseHandle(handle);
        }
        handle = other;
    }

  private:
    HANDLE handle;
};

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The system's own full path of `file`, or nothing where that fails.
std::wstring FullPath(const fs::path& file)
{
    const DWORD length = ::GetFullPathNameW(file.c_str(), 0, nullptr, nullptr);
    if (length == 0) {
        return {};
    }
    std::wstring full(length, L'\0');
    const DWORD written = ::GetFullPathNameW(file.c_str(), length, full.data(), nullptr);
    full.resize(written > 0 && written < length ? written : 0);
    return full;
}

// The file as a folder and a name in it, both from the full path of the
// moment, so that the temporary file goes beside it and every later call names
// the same place (Wine's ReplaceFileW takes full paths only). Empty for
// anything but a name on a disk.
struct Place {
    fs::path folder;
    std::wstring name;

    fs::path Path(const std::wstring& entry) const { return folder / entry; }
    fs::path File() const { return Path(name); }
    explicit operator bool() const { return !name.empty(); }
};

Place Locate(const fs::path& file)
{
    const fs::path full = FullPath(file);
    if (!IsDiskPath(full.native()) || !full.has_filename()) {
        return {};
    }
    return {full.parent_path(), full.filename().wstring()};
}

// ---- What a name leads to ------------------------------------------------------

// A symbolic link, a junction or another reparse point that stands for a
// name elsewhere. Such a name is never followed: either could lead a save
// onto a file that someone else chose. Other reparse points (a cloud
// provider's placeholder, a deduplicated file) are the file itself.
bool IsLink(HANDLE file, const BY_HANDLE_FILE_INFORMATION& info)
{
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
        return false;
    }
    FILE_ATTRIBUTE_TAG_INFO tag = {};
    return !::GetFileInformationByHandleEx(file, FileAttributeTagInfo, &tag, sizeof tag) ||
           IsReparseTagNameSurrogate(tag.ReparseTag);
}

// The plain file at `place`, opened with `access`: never a folder, a
// pipe, a console or a device, and never through a link. A missing file is not
// created. `info` tells what was opened.
Handle OpenPlainFile(const Place& place, DWORD access, BY_HANDLE_FILE_INFORMATION& info)
{
    if (!place) {
        return Handle();
    }
    Handle handle(::CreateFileW(place.File().c_str(), access, kShareAll, nullptr, OPEN_EXISTING,
                                FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!handle || ::GetFileType(handle.Get()) != FILE_TYPE_DISK ||
        !::GetFileInformationByHandle(handle.Get(), &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 || IsLink(handle.Get(), info)) {
        return Handle();
    }
    return handle;
}

// ---- Who owns what ---------------------------------------------------------------

// What this process's token says of `what` (TokenUser, TokenOwner), or null
// where it cannot tell.
std::unique_ptr<char[]> TokenFact(TOKEN_INFORMATION_CLASS what)
{
    HANDLE raw = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &raw)) {
        return nullptr;
    }
    const Handle token(raw);
    DWORD size = 0;
    ::GetTokenInformation(token.Get(), what, nullptr, 0, &size);
    auto fact = std::make_unique<char[]>(size);
    if (size == 0 || !::GetTokenInformation(token.Get(), what, fact.get(), size, &size)) {
        return nullptr;
    }
    return fact;
}

// The user this process runs as.
PSID UserSid(const std::unique_ptr<char[]>& user)
{
    return reinterpret_cast<const TOKEN_USER*>(user.get())->User.Sid;
}

// Whether the file open in `file` (with READ_CONTROL) belongs to this
// process: to its user, or to the owner its new files get (for an elevated
// administrator, the Administrators group).
bool OwnedByThisProcess(HANDLE file)
{
    const std::unique_ptr<char[]> user = TokenFact(TokenUser);
    const std::unique_ptr<char[]> newFiles = TokenFact(TokenOwner);
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!user || !newFiles ||
        ::GetSecurityInfo(file, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr,
                          nullptr, nullptr, &descriptor) != ERROR_SUCCESS) {
        return false;
    }
    const bool ours =
        owner && (::EqualSid(owner, UserSid(user)) ||
                  ::EqualSid(owner, reinterpret_cast<const TOKEN_OWNER*>(newFiles.get())->Owner));
    ::LocalFree(descriptor);
    return ours;
}

bool WriteAll(HANDLE file, std::string_view bytes, std::uint64_t offset)
{
    while (!bytes.empty()) {
        OVERLAPPED at = {};
        at.Offset = static_cast<DWORD>(offset);
        at.OffsetHigh = static_cast<DWORD>(offset >> 32);
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1 << 20));
        DWORD written = 0;
        if (!::WriteFile(file, bytes.data(), chunk, &written, &at) || written == 0) {
            return false;
        }
        bytes.remove_prefix(written);
        offset += written;
    }
    return true;
}

bool SetSize(HANDLE file, std::uint64_t size)
{
    FILE_END_OF_FILE_INFO end = {};
    end.EndOfFile.QuadPart = static_cast<LONGLONG>(size);
    return ::SetFileInformationByHandle(file, FileEndOfFileInfo, &end, sizeof end);
}

std::uint64_t SizeOf(const BY_HANDLE_FILE_INFORMATION& info)
{
    return (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
}

// ---- Temporary files ---------------------------------------------------------------

bool Exists(const fs::path& path)
{
    return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool IsMissing(const fs::path& path)
{
    return !Exists(path) && ::GetLastError() == ERROR_FILE_NOT_FOUND;
}

std::uint32_t RandomNumber()
{
    std::random_device entropy;
    return entropy();
}

// A temporary file beside `place`'s file, as the folder listed it.
struct Leftover {
    std::wstring name;
    FILETIME written;
};

// The temporary files beside `place`'s file, the last written first; none
// where the folder cannot be listed.
std::vector<Leftover> Leftovers(const Place& place)
{
    std::vector<Leftover> found;
    WIN32_FIND_DATAW entry = {};
    const std::wstring pattern = place.Path(place.name + L".*.tmp").wstring();
    const HANDLE search = ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &entry,
                                             FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE) {
        return found;
    }
    do {
        if (IsTemporaryName(entry.cFileName, place.name) &&
            !(entry.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))) {
            found.push_back({entry.cFileName, entry.ftLastWriteTime});
        }
    } while (::FindNextFileW(search, &entry));
    ::FindClose(search);
    std::sort(found.begin(), found.end(), [](const Leftover& a, const Leftover& b) {
        return ::CompareFileTime(&a.written, &b.written) > 0;
    });
    return found;
}

// A save holds its temporary file open from the moment it creates it until just
// before it puts it in place, without sharing it for deletion; an open that
// shares nothing therefore succeeds only on a temporary file that nobody
// holds, one that a save killed part-way left. This user's go (see
// OwnedByThisProcess); another user's are that user's to remove.
void RemoveLeftovers(const Place& place)
{
    for (const Leftover& entry : Leftovers(place)) {
        const Handle leftover(::CreateFileW(place.Path(entry.name).c_str(), DELETE | READ_CONTROL,
                                            0, nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT,
                                            nullptr));
        if (leftover && ::GetFileType(leftover.Get()) == FILE_TYPE_DISK &&
            OwnedByThisProcess(leftover.Get())) {
            FILE_DISPOSITION_INFO remove = {};
            remove.DeleteFile = TRUE;
            ::SetFileInformationByHandle(leftover.Get(), FileDispositionInfo, &remove,
                                         sizeof remove);
        }
    }
}

// A security descriptor that lets only this user in, for the temporary file
// that is to replace an existing one: it holds the new line before
// ReplaceFileW gives it the old file's access list, and nobody else may read
// it meanwhile. Copying the old list onto it first would serve as well on
// Windows, but Wine turns a copied list into modes that let the group write
// and everybody read, where this one gives the owner alone access (0600).
class PrivateSecurity {
  public:
    PrivateSecurity() : user(TokenFact(TokenUser))
    {
        if (!user) {
            return;
        }
        const DWORD aclSize = sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) +
                              ::GetLengthSid(UserSid(user)) - sizeof(DWORD);
        acl = std::make_unique<char[]>(aclSize);
        auto* list = reinterpret_cast<ACL*>(acl.get());
        // What the save and ReplaceFileW need, and no execute right.
        const DWORD rights = FILE_GENERIC_READ | FILE_GENERIC_WRITE | DELETE | WRITE_DAC;
        ready = ::InitializeAcl(list, aclSize, ACL_REVISION) &&
                ::AddAccessAllowedAce(list, ACL_REVISION, rights, UserSid(user)) &&
                ::InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION) &&
                ::SetSecurityDescriptorDacl(&descriptor, TRUE, list, FALSE) &&
                ::SetSecurityDescriptorControl(&descriptor, SE_DACL_PROTECTED, SE_DACL_PROTECTED);
        attributes.nLength = sizeof attributes;
        attributes.lpSecurityDescriptor = &descriptor;
    }

    PrivateSecurity(const PrivateSecurity&) = delete;
    PrivateSecurity& operator=(const PrivateSecurity&) = delete;

    SECURITY_ATTRIBUTES* Get() { return ready ? &attributes : nullptr; }

  private:
    std::unique_ptr<char[]> user;
    std::unique_ptr<char[]> acl;
    SECURITY_DESCRIPTOR descriptor = {};
    SECURITY_ATTRIBUTES attributes = {};
    bool ready = false;
};

// The attributes a file carries over to its replacement (not read-only, which
// a saved file never has).
constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                  FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// A new file beside the one it is to replace, removed again unless it has
// taken that file's place.
class TempFile {
  public:
    // `security` null: that of any new file in the folder.
    TempFile(const Place& place, SECURITY_ATTRIBUTES* security) : place(place)
    {
        for (int attempt = 0; attempt < 16 && !handle; ++attempt) {
            name = TemporaryName(place.name, RandomNumber());
            // Not shared for deletion: RemoveLeftovers leaves it alone while it is open.
            handle = Handle(::CreateFileW(place.Path(name).c_str(), GENERIC_WRITE | DELETE,
                                          FILE_SHARE_READ, security, CREATE_NEW,
                                          FILE_ATTRIBUTE_NORMAL, nullptr));
            if (!handle && ::GetLastError() != ERROR_FILE_EXISTS) {
                return;
            }
        }
    }

    ~TempFile()
    {
        if (handle) {
            FILE_DISPOSITION_INFO remove = {};
            remove.DeleteFile = TRUE;
            ::SetFileInformationByHandle(handle.Get(), FileDispositionInfo, &remove, sizeof remove);
        } else if (closed && !moved && !kept) {
            ::DeleteFileW(From().c_str());
        }
    }

    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    explicit operator bool() const { return static_cast<bool>(handle); }

    // Gives the file the attributes of `old`, which Wine's ReplaceFileW does
    // not carry over.
    bool TakeAttributes(const BY_HANDLE_FILE_INFORMATION& old)
    {
        FILE_BASIC_INFO basic = {}; // times left as they are
        basic.FileAttributes = (old.dwFileAttributes & kKeptAttributes) | FILE_ATTRIBUTE_NORMAL;
        return ::SetFileInformationByHandle(handle.Get(), FileBasicInfo, &basic, sizeof basic);
    }

    bool Write(std::string_view line)
    {
        return WriteAll(handle.Get(), line, 0) && ::FlushFileBuffers(handle.Get());
    }

    // The flushed file in place of `place`'s: ReplaceFileW keeps the old
    // file's identity (its short name, object id, security and attributes),
    // MoveFileExW puts it where there was none.
    bool Commit(bool replace)
    {
        // ReplaceFileW opens the file without sharing it, so it must be closed.
        // From now until the replace, a save of another copy could take it for
        // a leftover; this save then fails and the file keeps the other's line.
        handle.Reset();
        closed = true;
        moved = replace ? ReplaceOld()
                        : ::MoveFileExW(From().c_str(), place.File().c_str(),
                                        MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
        return moved;
    }

  private:
    fs::path From() const { return place.Path(name); }

    // The old file goes to a backup name, which is removed once this file is
    // in place.
    bool ReplaceOld()
    {
        const std::wstring backupName = FreeTemporaryName();
        if (backupName.empty()) {
            return false;
        }
        const fs::path backup = place.Path(backupName);
        if (!::ReplaceFileW(place.File().c_str(), From().c_str(), backup.c_str(), 0, nullptr,
                            nullptr) &&
            !FinishStoppedReplace()) {
            return false;
        }
        ::DeleteFileW(backup.c_str());
        return true;
    }

    // A name of the leftovers' kind that nothing has, for the old file while
    // it makes way; empty where none was found. With a backup name, Wine's
    // ReplaceFileW makes no file of its own (rf*.tmp, which would stay where a
    // kill lands) and Windows' keeps the old file under its name on more of
    // its failures.
    std::wstring FreeTemporaryName() const
    {
        for (int attempt = 0; attempt < 16; ++attempt) {
            std::wstring free = TemporaryName(place.name, RandomNumber());
            if (free != name && IsMissing(place.Path(free))) {
                return free;
            }
        }
        return {};
    }

    // A replace can stop between its steps, the old file renamed to the
    // backup name and nothing in its place (ERROR_UNABLE_TO_MOVE_REPLACEMENT_2
    // on Windows; whatever error under Wine, whose renames are two calls):
    // the new file is moved in. Where that fails too, it stays as it is, the
    // newest leftover, which Open reads while there is no file in place.
    bool FinishStoppedReplace()
    {
        if (!IsMissing(place.File())) {
            return false;
        }
        kept = !::MoveFileExW(From().c_str(), place.File().c_str(), MOVEFILE_WRITE_THROUGH);
        return !kept;
    }

    const Place& place;
    std::wstring name;
    Handle handle;
    bool closed = false;
    bool moved = false;
    bool kept = false;
};

// ---- Writing -------------------------------------------------------------------------

enum class Replaced { Yes, No, SecurityCannotBeKept };

// The new line as a new file in the old one's place (`old` is null where
// there is none).
Replaced ReplaceWith(const Place& place, std::string_view line,
                     const BY_HANDLE_FILE_INFORMATION* old)
{
    PrivateSecurity security;
    if (old && !security.Get()) {
        return Replaced::SecurityCannotBeKept;
    }
    TempFile temp(place, old ? security.Get() : nullptr);
    if (!temp || (old && !temp.TakeAttributes(*old))) {
        return Replaced::No;
    }
    return temp.Write(line) && temp.Commit(old != nullptr) ? Replaced::Yes : Replaced::No;
}

// The new line over the old one in the same file. The part beyond the old end
// goes first, so that a full disk or a quota leaves the old line whole.
void WriteInPlace(HANDLE file, std::string_view line, std::uint64_t oldSize)
{
    if (line.size() > oldSize &&
        !WriteAll(file, line.substr(static_cast<std::size_t>(oldSize)), oldSize)) {
        SetSize(file, oldSize);
        return;
    }
    if (WriteAll(file, line, 0) && SetSize(file, line.size())) {
        ::FlushFileBuffers(file);
    }
}

// The new line in `place`'s file, the way its kind of file takes it.
void WriteLine(const Place& place, std::string_view line)
{
    BY_HANDLE_FILE_INFORMATION old = {};
    if (!Exists(place.File())) {
        if (::GetLastError() == ERROR_FILE_NOT_FOUND) {
            ReplaceWith(place, line, nullptr);
        }
        return;
    }
    const Handle looked = OpenPlainFile(place, FILE_READ_ATTRIBUTES | READ_CONTROL, old);
    // The read-only attribute holds for every user, administrators too.
    if (!looked || (old.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0) {
        return;
    }
    // Another program that holds the file open without sharing it for writing
    // keeps it as it is.
    const Handle writable(
        ::ReOpenFile(looked.Get(), GENERIC_WRITE, kShareAll, FILE_FLAG_OPEN_REPARSE_POINT));
    if (!writable) {
        return;
    }
    // A new file would split the names of a hard-linked one or take the old
    // file's owner away; one that another program holds without sharing it for
    // deletion cannot be replaced.
    if (old.nNumberOfLinks == 1 && OwnedByThisProcess(looked.Get()) &&
        Handle(::ReOpenFile(looked.Get(), DELETE, kShareAll, FILE_FLAG_OPEN_REPARSE_POINT))) {
        if (ReplaceWith(place, line, &old) != Replaced::SecurityCannotBeKept) {
            return;
        }
    }
    WriteInPlace(writable.Get(), line, SizeOf(old));
}

// ---- Reading -------------------------------------------------------------------------

// The first bytes of `file` up to its first CR, or its first kStateLineBound.
std::string ReadLine(HANDLE file)
{
    std::string bytes;
    std::string chunk(64 * 1024, '\0');
    while (bytes.size() < kStateLineBound) {
        OVERLAPPED at = {};
        at.Offset = static_cast<DWORD>(bytes.size());
        DWORD got = 0;
        const auto wanted =
            static_cast<DWORD>(std::min(chunk.size(), kStateLineBound - bytes.size()));
        if (!::ReadFile(file, chunk.data(), wanted, &got, &at) || got == 0) {
            break;
        }
        const std::string_view piece(chunk.data(), got);
        bytes += piece;
        if (piece.find('\r') != std::string_view::npos) {
            break;
        }
    }
    return bytes;
}

// Whether `file` ends in CR LF, as a temporary file does once its save has
// written the whole line; one that a kill cut short does not.
bool HoldsWholeLine(HANDLE file, const BY_HANDLE_FILE_INFORMATION& info)
{
    const std::uint64_t size = SizeOf(info);
    if (size < 2) {
        return false;
    }
    OVERLAPPED at = {};
    at.Offset = static_cast<DWORD>(size - 2);
    at.OffsetHigh = static_cast<DWORD>((size - 2) >> 32);
    char end[2] = {};
    DWORD got = 0;
    return ::ReadFile(file, end, sizeof end, &got, &at) && got == 2 && end[0] == '\r' &&
           end[1] == '\n';
}

// The line that the last save left in a temporary file where none is in
// place: a save killed, or a replace failed, between the renames that put
// the old file aside and the new one in leaves no file in place, the new line
// in the newest of this user's leftovers that holds a whole line, and
// perhaps the old one in an older. Nothing is moved: Open writes nothing, and
// the next save puts its own line in place.
std::string LineOfLeftovers(const Place& place)
{
    for (const Leftover& leftover : Leftovers(place)) {
        BY_HANDLE_FILE_INFORMATION info = {};
        const Handle handle = OpenPlainFile({place.folder, leftover.name}, GENERIC_READ, info);
        if (handle && OwnedByThisProcess(handle.Get()) && HoldsWholeLine(handle.Get(), info)) {
            return ReadLine(handle.Get());
        }
    }
    return {};
}

} // namespace

void SaveState(const fs::path& file, const StateTexts& texts)
{
    const Place place = Locate(file);
    if (!place) {
        return;
    }
    WriteLine(place, StateLine(texts));
    // Where no file is in place, a leftover holds the line saved last.
    if (Exists(place.File())) {
        RemoveLeftovers(place);
    }
}

std::vector<std::u16string> OpenState(const fs::path& file)
{
    const Place place = Locate(file);
    BY_HANDLE_FILE_INFORMATION info = {};
    if (const Handle handle = OpenPlainFile(place, GENERIC_READ, info)) {
        return StatePieces(ReadLine(handle.Get()));
    }
    return place && IsMissing(place.File()) ? StatePieces(LineOfLeftovers(place))
                                            : std::vector<std::u16string>{};
}
