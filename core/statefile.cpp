// The state file's format: the line, its pieces and the code page, in standard
// C++ only.
#include "statefile.h"

#include <algorithm>
#include <array>

namespace {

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

constexpr std::size_t kPieceCount = 3;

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

} // namespace

std::string StateLine(const StateTexts& texts)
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

std::vector<std::u16string> StatePieces(std::string_view bytes)
{
    std::string_view line = bytes.substr(0, bytes.find('\r'));
    std::vector<std::u16string> pieces;
    if (line.empty()) {
        return pieces;
    }
    for (;;) {
        const std::size_t slash = line.find('/');
        const std::string_view piece = line.substr(0, slash);
        // The rest of a longer piece is skipped; the next one still counts.
        pieces.push_back(Decode(piece.substr(0, kPieceLimit)));
        if (slash == std::string_view::npos || pieces.size() == kPieceCount) {
            return pieces;
        }
        line.remove_prefix(slash + 1);
    }
}
