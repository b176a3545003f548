// Save and Open of info.dat in a small tree of files, folders and this user's
// own symbolic links, whose texts are any mix of names, ".", "..", empty
// components, absolute paths and trailing slashes: the link walker must reach
// what the kernel's own open reaches. Open must read the plain file that
// open(2) finds, or nothing where it finds none; Save must write the new line
// into that file (in place behind a link, by a new file for info.dat itself),
// create info.dat where there is no such name at all, and change nothing else.
#include "statefile.h"

#include <fcntl.h>
#include <fuzzer/FuzzedDataProvider.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

void Check(bool holds, const char* property)
{
    if (!holds) {
        std::fprintf(stderr, "Property broken: %s\n", property);
        std::abort();
    }
}

std::string gRoot;

void RemoveRoot()
{
    std::error_code ignored;
    fs::remove_all(gRoot, ignored);
}

// A folder of its own in $TMPDIR, removed when the fuzzer exits normally; the
// tree is made afresh in its subfolder "t" for every input.
std::string MakeRoot()
{
    const char* tmp = std::getenv("TMPDIR");
    gRoot = std::string(tmp && *tmp ? tmp : "/tmp") + "/fuzz_statelinks.XXXXXX";
    Check(mkdtemp(gRoot.data()) != nullptr, "a temporary folder can be made");
    std::atexit(RemoveRoot);
    return gRoot + "/t";
}

const std::string kTree = MakeRoot();
const std::string kFile = kTree + "/info.dat";

constexpr std::array<const char*, 10> kPaths{"info.dat", "a",   "b",   "d",     "d/info.dat",
                                             "d/a",      "d/b", "d/e", "d/e/a", "d/e/info.dat"};

// The components of a link's text, besides the tree's own absolute path.
constexpr std::array<const char*, 8> kComponents{"a", "b", "d", "e", "info.dat", "..", ".", ""};

std::string LinkText(FuzzedDataProvider& provider)
{
    std::string text = provider.ConsumeBool() ? "/" : "";
    if (provider.ConsumeBool()) {
        text = kTree + "/";
    }
    const int count = provider.ConsumeIntegralInRange(1, 5);
    for (int i = 0; i < count; ++i) {
        text +=
            kComponents[provider.ConsumeIntegralInRange<std::size_t>(0, kComponents.size() - 1)];
        if (i + 1 < count) {
            text += '/';
        }
    }
    if (provider.ConsumeBool()) {
        text += '/';
    }
    return text;
}

void BuildTree(FuzzedDataProvider& provider)
{
    std::error_code ignored;
    fs::remove_all(kTree, ignored);
    Check(mkdir(kTree.c_str(), 0755) == 0, "the tree's folder can be made");
    const int entries = provider.ConsumeIntegralInRange(0, 8);
    for (int i = 0; i < entries; ++i) {
        const std::string path =
            kTree + "/" +
            kPaths[provider.ConsumeIntegralInRange<std::size_t>(0, kPaths.size() - 1)];
        switch (provider.ConsumeIntegralInRange(0, 2)) {
        case 0: {
            std::ofstream out(path, std::ios::binary);
            out << "file " << i << "/" << path.size() << "/x\r\n";
            break;
        }
        case 1:
            mkdir(path.c_str(), 0755);
            break;
        default:
            symlink(LinkText(provider).c_str(), path.c_str());
            break;
        }
    }
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every plain file of the tree, by path, with what it holds.
std::map<std::string, std::string> PlainFiles()
{
    std::map<std::string, std::string> files;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(kTree)) {
        if (entry.symlink_status().type() == fs::file_type::regular) {
            files[entry.path().string()] = ReadFile(entry.path().string());
        }
    }
    return files;
}

// The plain file that the kernel opens for `path`, following every link.
bool KernelReaches(const std::string& path, struct stat& status)
{
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    const bool reached = fd >= 0 && fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
    if (fd >= 0) {
        close(fd);
    }
    return reached;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider provider(data, size);
    BuildTree(provider);

    struct stat target = {};
    const bool reached = KernelReaches(kFile, target);
    const std::vector<std::u16string> expected =
        reached ? StatePieces(ReadFile(kFile)) : std::vector<std::u16string>{};
    Check(OpenState(kFile) == expected, "Open reads the plain file the kernel reaches, or nothing");

    struct stat name = {};
    const bool exists = lstat(kFile.c_str(), &name) == 0;
    const std::map<std::string, std::string> before = PlainFiles();
    const auto isTarget = [&](const std::string& path) {
        struct stat status = {};
        return stat(path.c_str(), &status) == 0 && status.st_ino == target.st_ino &&
               status.st_dev == target.st_dev;
    };
    // Links that climb out of the tree reach the same files as the kernel, but
    // a save there could change a file of the system's.
    if (reached && std::none_of(before.begin(), before.end(),
                                [&](const auto& file) { return isTarget(file.first); })) {
        return 0;
    }
    SaveState(kFile, {u"1", u"2", u"3"});
    std::map<std::string, std::string> after = PlainFiles();

    const std::string line = "1/2/3\r\n";
    std::map<std::string, std::string> wanted = before;
    if (!exists) {
        wanted[kFile] = line;
    } else if (reached && !S_ISLNK(name.st_mode)) {
        wanted[kFile] = line;
    } else if (reached) {
        for (auto& [path, bytes] : wanted) {
            bytes = isTarget(path) ? line : bytes;
        }
    }
    Check(after == wanted, "Save writes the file the kernel reaches, and nothing else");
    return 0;
}
