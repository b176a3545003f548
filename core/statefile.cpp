#include "statefile.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <fstream>
#include <random>
#include <string_view>
#include <system_error>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace {

// ---- Windows-1252 ---------------------------------------------------------

// What the bytes 0x80 to 0x9F stand for; every other byte is the Latin-1
// character of the same number. The five bytes the code page leaves undefined
// stand for the C1 controls of their own number, as Windows reads them, so
// every byte of a file reads back into the byte it was.
constexpr std::array<char16_t, 32> kHighBytes{
    u'\u20AC', u'\u0081', u'\u201A', u'\u0192', u'\u201E', u'\u2026', u'\u2020', u'\u2021',
    u'\u02C6', u'\u2030', u'\u0160', u'\u2039', u'\u0152', u'\u008D', u'\u017D', u'\u008F',
    u'\u0090', u'\u2018', u'\u2019', u'\u201C', u'\u201D', u'\u2022', u'\u2013', u'\u2014',
    u'\u02DC', u'\u2122', u'\u0161', u'\u203A', u'\u0153', u'\u009D', u'\u017E', u'\u0178',
};

std::u16string Decode(std::string_view bytes)
{
    std::u16string text(bytes.size(), u'\0');
    std::transform(bytes.begin(), bytes.end(), text.begin(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte >= 0x80 && byte < 0xA0 ? kHighBytes[byte - 0x80] : char16_t{byte};
    });
    return text;
}

char Encode(char16_t c)
{
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
        return static_cast<char>(c);
    }
    const auto* found = std::find(kHighBytes.begin(), kHighBytes.end(), c);
    return found != kHighBytes.end() ? static_cast<char>(0x80 + (found - kHighBytes.begin())) : '?';
}

void AppendEncoded(std::u16string_view text, std::string& bytes)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A character beyond U+FFFF takes two code units but is one "?".
        const bool pair = text[i] >= 0xD800 && text[i] <= 0xDBFF && i + 1 < text.size() &&
                          text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF;
        bytes += Encode(text[i]);
        i += pair ? 1 : 0;
    }
}

std::string LineOf(const StateTexts& texts)
{
    std::string line;
    AppendEncoded(texts.exp, line);
    line += '/';
    AppendEncoded(texts.lvl, line);
    line += '/';
    AppendEncoded(texts.clvl, line);
    line += "\r\n";
    return line;
}

// ---- Writing ---------------------------------------------------------------

// The few file calls that the standard library lacks: an exclusive create, and
// a flush that reaches the disk.
#ifdef _WIN32
int CreateNew(const fs::path& path)
{
    return _wopen(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
}
long WriteSome(int fd, const char* data, std::size_t size)
{
    return _write(fd, data, static_cast<unsigned>(std::min<std::size_t>(size, 1u << 30)));
}
bool SyncToDisk(int fd)
{
    return _commit(fd) == 0;
}
bool CloseFile(int fd)
{
    return _close(fd) == 0;
}
#else
int CreateNew(const fs::path& path)
{
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
}
long WriteSome(int fd, const char* data, std::size_t size)
{
    return static_cast<long>(::write(fd, data, size));
}
bool SyncToDisk(int fd)
{
    return ::fsync(fd) == 0;
}
bool CloseFile(int fd)
{
    return ::close(fd) == 0;
}
#endif

// A new file beside the one it is to replace, removed again unless it has taken
// that file's place.
class TempFile {
  public:
    explicit TempFile(const fs::path& target)
    {
        std::random_device entropy;
        for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
            path = target;
            path += "." + std::to_string(entropy() % 100000000) + ".tmp";
            fd = CreateNew(path);
            if (fd < 0 && errno != EEXIST) {
                break;
            }
        }
        created = fd >= 0;
    }

    ~TempFile()
    {
        if (fd >= 0) {
            CloseFile(fd);
        }
        if (created && !moved) {
            std::error_code ignored;
            fs::remove(path, ignored);
        }
    }

    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    bool Write(std::string_view bytes)
    {
        while (fd >= 0 && !bytes.empty()) {
            const long written = WriteSome(fd, bytes.data(), bytes.size());
            if (written < 0 && errno == EINTR) {
                continue;
            }
            if (written <= 0) {
                return false;
            }
            bytes.remove_prefix(static_cast<std::size_t>(written));
        }
        return fd >= 0;
    }

    // Flushes the content to the disk and closes the file.
    bool Commit()
    {
        const bool synced = SyncToDisk(fd);
        const bool closed = CloseFile(fd);
        fd = -1;
        return synced && closed;
    }

    void MoveTo(const fs::path& target)
    {
        std::error_code ec;
        // A replaced file keeps who may read and write it.
        const fs::file_status old = fs::status(target, ec);
        if (fs::is_regular_file(old)) {
            fs::permissions(path, old.permissions(), ec);
        }
        fs::rename(path, target, ec);
        moved = !ec;
    }

  private:
    fs::path path;
    int fd = -1;
    bool created = false;
    bool moved = false;
};

// A symbolic link keeps pointing where it did: the file it leads to is replaced.
fs::path FollowLinks(fs::path path)
{
    std::error_code ec;
    for (int hops = 0; hops < 40 && fs::is_symlink(fs::symlink_status(path, ec)); ++hops) {
        const fs::path link = fs::read_symlink(path, ec);
        if (ec) {
            break;
        }
        path = link.is_absolute() ? link : path.parent_path() / link;
    }
    return path;
}

// A file that this process may not write keeps its content even where the
// folder would let it be replaced; so do folders, devices and the like.
bool MayReplace(const fs::path& target)
{
    std::error_code ec;
    switch (fs::status(target, ec).type()) {
    case fs::file_type::not_found:
        return true;
    case fs::file_type::regular:
        // Appending nothing leaves the file as it is.
        return std::ofstream(target, std::ios::app | std::ios::binary).is_open();
    default:
        return false;
    }
}

// ---- Reading ---------------------------------------------------------------

constexpr std::size_t kChunkSize = 64 * 1024;
constexpr std::size_t kPieceCount = 3;

std::string ReadFirstLine(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::string line;
    std::string chunk(kChunkSize, '\0');
    while (in.read(chunk.data(), static_cast<std::streamsize>(chunk.size())) || in.gcount() > 0) {
        const std::string_view got(chunk.data(), static_cast<std::size_t>(in.gcount()));
        const std::size_t cr = got.find('\r');
        line += got.substr(0, cr);
        if (cr != std::string_view::npos) {
            break;
        }
    }
    return line;
}

std::vector<std::u16string> FirstPieces(std::string_view line)
{
    std::vector<std::u16string> pieces;
    std::size_t start = 0;
    while (!line.empty() && pieces.size() < kPieceCount) {
        const std::size_t slash = line.find('/', start);
        pieces.push_back(Decode(line.substr(start, slash - start)));
        if (slash == std::string_view::npos) {
            break;
        }
        start = slash + 1;
    }
    return pieces;
}

} // namespace

void SaveState(const fs::path& file, const StateTexts& texts)
{
    const fs::path target = FollowLinks(file);
    if (!MayReplace(target)) {
        return;
    }
    TempFile temp(target);
    if (temp.Write(LineOf(texts)) && temp.Commit()) {
        temp.MoveTo(target);
    }
}

std::vector<std::u16string> OpenState(const fs::path& file)
{
    return FirstPieces(ReadFirstLine(file));
}
