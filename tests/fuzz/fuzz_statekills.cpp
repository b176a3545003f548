// An in-place save (info.dat has a second name) of any three texts over any
// old file, as a kill at any call that changes the file, or at any page
// boundary inside a write, leaves it (RunDeadAt of tests/killpoints.h): Open
// must then read the old line or the new one, and the save left alone must
// write the new line. Old files and texts
// are built from short runs repeated, so that a small input stands for a file
// or a line on either side of 4 KiB, 128 KiB and kStateLineBound.
#include "../killpoints.h"
#include "statefile.h"

#include <fcntl.h>
#include <fuzzer/FuzzedDataProvider.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

void Check(bool holds, const char* property)
{
    if (!holds) {
        std::fprintf(stderr, "Property broken: %s\n", property);
        std::abort();
    }
}

// Whether files in `folder` can drop their start in one call, which a long
// line over a long file needs to survive a kill inside a write.
bool CanCollapseARange(const std::string& folder)
{
    const std::string probe = folder + "/probe";
    {
        std::ofstream out(probe, std::ios::binary);
        out << std::string(3 * 65536, 'p');
    }
    const int fd = open(probe.c_str(), O_WRONLY | O_CLOEXEC);
    const bool collapsed = fd >= 0 && fallocate(fd, FALLOC_FL_COLLAPSE_RANGE, 0, 65536) == 0;
    if (fd >= 0) {
        close(fd);
    }
    unlink(probe.c_str());
    return collapsed;
}

struct Place {
    std::string folder;
    bool collapses = false;
};

std::string gFolder;

void RemoveFolder()
{
    std::error_code ignored;
    std::filesystem::remove_all(gFolder, ignored);
}

// A folder of its own in $TMPDIR, which tools/run-fuzzers.sh puts on a memory
// file system where there is one, as every save flushes to the disk; removed
// when the fuzzer exits normally. (tst_statefile_kills runs the same kills on
// a disk, whose file system can collapse a range.)
Place MakePlace()
{
    const char* tmp = std::getenv("TMPDIR");
    Place place;
    place.folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/fuzz_statekills.XXXXXX";
    Check(mkdtemp(place.folder.data()) != nullptr, "a temporary folder can be made");
    gFolder = place.folder;
    std::atexit(RemoveFolder);
    place.collapses = CanCollapseARange(place.folder);
    return place;
}

const Place kPlace = MakePlace();
const std::string kFile = kPlace.folder + "/info.dat";
const std::string kSecondName = kPlace.folder + "/second name";

void WriteFile(const std::string& bytes)
{
    std::ofstream out(kFile, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string ReadFile()
{
    std::ifstream in(kFile, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A short run of bytes, repeated up to `most` bytes in all, or up to a tenth
// or a hundredth of it, so that most files stay small.
std::string Runs(FuzzedDataProvider& provider, std::size_t most)
{
    const std::string run = provider.ConsumeRandomLengthString(16);
    std::string bytes;
    if (run.empty()) {
        return bytes;
    }
    for (int scale = provider.ConsumeIntegralInRange(0, 2); scale > 0; --scale) {
        most /= 10;
    }
    const std::size_t times = provider.ConsumeIntegralInRange<std::size_t>(0, most / run.size());
    for (std::size_t i = 0; i < times; ++i) {
        bytes += run;
    }
    return bytes + provider.ConsumeRandomLengthString(16);
}

std::u16string Text(FuzzedDataProvider& provider)
{
    const std::string bytes = Runs(provider, kPieceLimit + 64);
    return {bytes.begin(), bytes.end()};
}

std::vector<std::u16string> PiecesRead(const std::string& bytes)
{
    return StatePieces(std::string_view(bytes).substr(0, kStateLineBound));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider provider(data, size);
    KillPoint point;
    point.call = provider.ConsumeIntegralInRange(1, 4);
    // Half the kills between calls, the others inside a write.
    point.pages = provider.ConsumeBool() ? 0 : provider.ConsumeIntegralInRange(1, 60);
    const std::string old = Runs(provider, kStateLineBound + kPieceLimit);
    StateTexts texts;
    texts.exp = Text(provider);
    texts.lvl = Text(provider);
    texts.clvl = Text(provider);
    const std::string line = StateLine(texts);

    WriteFile(old);
    unlink(kSecondName.c_str());
    Check(link(kFile.c_str(), kSecondName.c_str()) == 0, "the file can have a second name");
    SaveState(kFile, texts);
    Check(ReadFile() == line, "the save writes the new line in place");

    WriteFile(old);
    if (RunDeadAt(point, [&] { SaveState(kFile, texts); }) != KillOutcome::Killed) {
        return 0;
    }
    const std::vector<std::u16string> opened = OpenState(kFile);
    // Elsewhere a long line over a long file goes in one write that a kill may cut.
    const bool wholeOrNothing =
        kPlace.collapses || old.size() < 4096 || line.size() <= 4096 || point.pages == 0;
    Check(!wholeOrNothing || opened == PiecesRead(old) || opened == PiecesRead(line),
          "a killed save leaves the old line or the new one");
    return 0;
}
