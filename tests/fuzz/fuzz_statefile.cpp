// Any bytes as info.dat, and the same bytes as three UTF-16 texts to save,
// against a small model of the format: Open sees the first kStateLineBound
// bytes; the first line ends at the first CR or at their end; it is cut at
// every "/" into at most three pieces, each kept up to kPieceLimit characters
// (the rest of a longer one skipped); bytes and characters map through
// Windows-1252 as glibc's iconv has it, its five undefined bytes as the C1
// controls of their own number, and anything else saves as "?". Opening must
// give the model's pieces, saving them the model's bytes, and opening that
// again the same pieces. A small input can stand for a file past the bound
// (Repeated), and tools/run-fuzzers.sh lets inputs grow past it as well.
#include "statefile.h"

#include <fuzzer/FuzzedDataProvider.h>
#include <iconv.h>
#include <stdlib.h>

#include <algorithm>
#include <array>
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

// The character of every byte, from iconv.
std::array<char16_t, 256> CodePage()
{
    std::array<char16_t, 256> chars{};
    const iconv_t convert = iconv_open("UTF-16LE", "WINDOWS-1252");
    Check(convert != reinterpret_cast<iconv_t>(-1), "iconv knows WINDOWS-1252");
    for (int b = 0; b < 256; ++b) {
        char in = static_cast<char>(b);
        unsigned char out[4] = {};
        char* inp = &in;
        char* outp = reinterpret_cast<char*>(out);
        std::size_t inLeft = 1, outLeft = sizeof out;
        const bool defined = iconv(convert, &inp, &inLeft, &outp, &outLeft) != std::size_t(-1);
        chars[b] = defined ? static_cast<char16_t>(out[0] | out[1] << 8) : static_cast<char16_t>(b);
    }
    iconv_close(convert);
    return chars;
}

const std::array<char16_t, 256> kCodePage = CodePage();

// The byte of every character the code page has, "?" for the others.
std::vector<char> ByteOfEveryCharacter()
{
    std::vector<char> bytes(0x10000, '?');
    for (int b = 0; b < 256; ++b) {
        bytes[kCodePage[b]] = static_cast<char>(b);
    }
    return bytes;
}

const std::vector<char> kByteOf = ByteOfEveryCharacter();

std::vector<std::u16string> ModelPieces(std::string_view bytes)
{
    bytes = bytes.substr(0, kStateLineBound);
    const std::string_view line = bytes.substr(0, bytes.find('\r'));
    std::vector<std::u16string> pieces;
    if (line.empty()) {
        return pieces;
    }
    std::u16string piece;
    for (std::size_t i = 0; i <= line.size() && pieces.size() < 3; ++i) {
        if (i == line.size() || line[i] == '/') {
            piece.resize(std::min(piece.size(), kPieceLimit));
            pieces.push_back(piece);
            piece.clear();
        } else {
            piece += kCodePage[static_cast<unsigned char>(line[i])];
        }
    }
    return pieces;
}

std::string ModelBytes(const std::u16string& text)
{
    std::string bytes;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            ++i; // one character, one "?"
            bytes += '?';
            continue;
        }
        bytes += kByteOf[c];
    }
    return bytes;
}

std::string ModelLine(const StateTexts& texts)
{
    return ModelBytes(texts.exp) + "/" + ModelBytes(texts.lvl) + "/" + ModelBytes(texts.clvl) +
           "\r\n";
}

// A folder of its own in $TMPDIR, which tools/run-fuzzers.sh puts on a memory
// file system where there is one, as every save flushes to the disk. Removed
// when the fuzzer exits normally; the script removes $TMPDIR in any case.
std::string gFolder;

void RemoveFolder()
{
    std::error_code ignored;
    std::filesystem::remove_all(gFolder, ignored);
}

std::string FilePath()
{
    const char* tmp = std::getenv("TMPDIR");
    gFolder = std::string(tmp && *tmp ? tmp : "/tmp") + "/fuzz_statefile.XXXXXX";
    Check(mkdtemp(gFolder.data()) != nullptr, "a temporary folder can be made");
    std::atexit(RemoveFolder);
    return gFolder + "/info.dat";
}

const std::string kFile = FilePath();

void WriteFile(std::string_view bytes)
{
    std::ofstream out(kFile, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string ReadFile()
{
    std::ifstream in(kFile, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

StateTexts Padded(const std::vector<std::u16string>& pieces)
{
    StateTexts texts;
    texts.exp = !pieces.empty() ? pieces[0] : u"";
    texts.lvl = pieces.size() > 1 ? pieces[1] : u"";
    texts.clvl = pieces.size() > 2 ? pieces[2] : u"";
    return texts;
}

void SaveAndOpenAgain(const StateTexts& texts)
{
    SaveState(kFile, texts);
    const std::string line = ModelLine(texts);
    Check(ReadFile() == line, "SaveState writes the model's line");
    Check(OpenState(kFile) == ModelPieces(line), "the saved line opens as the model's pieces");
}

// The input as it is, or, where its last byte is 0xF0 or more, its first half
// repeated until it covers that byte's sixteenth (1 to 16) of kStateLineBound
// and more, then its second half: a small input stands for a file whose end
// lies on either side of the bound.
std::string Repeated(std::string_view input)
{
    const auto last = input.empty() ? 0 : static_cast<unsigned char>(input.back());
    if (last < 0xF0 || input.size() < 2) {
        return std::string(input);
    }
    const std::string_view run = input.substr(0, input.size() / 2);
    const std::size_t times = (last - 0xEF) * (kStateLineBound / run.size() + 1) / 16;
    std::string bytes;
    bytes.reserve(times * run.size() + input.size());
    for (std::size_t i = 0; i < times; ++i) {
        bytes += run;
    }
    bytes += input.substr(run.size());
    return bytes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string bytes = Repeated({reinterpret_cast<const char*>(data), size});
    WriteFile(bytes);
    const std::vector<std::u16string> pieces = OpenState(kFile);
    Check(pieces == ModelPieces(bytes), "OpenState gives the model's pieces");
    Check(StatePieces(std::string_view(bytes).substr(0, kStateLineBound)) == pieces,
          "StatePieces of the bytes within the bound gives the same");

    // What a box got from Open is saved and read back unchanged.
    const StateTexts boxes = Padded(pieces);
    SaveAndOpenAgain(boxes);
    Check(OpenState(kFile) == std::vector<std::u16string>{boxes.exp, boxes.lvl, boxes.clvl},
          "opened pieces, saved and opened again, come back unchanged");

    // The same bytes as three texts of any UTF-16 code units.
    FuzzedDataProvider provider(data, size);
    StateTexts texts;
    for (std::u16string* text : {&texts.exp, &texts.lvl, &texts.clvl}) {
        const std::size_t units = provider.ConsumeIntegralInRange<std::size_t>(0, 16);
        for (std::size_t i = 0; i < units && provider.remaining_bytes() >= 2; ++i) {
            *text += provider.ConsumeIntegral<char16_t>();
        }
    }
    SaveAndOpenAgain(texts);
    return 0;
}
