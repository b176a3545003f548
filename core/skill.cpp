/*
 * Turns the experience rule into table text, reads such text into a table, and answers level,
 * experience and rune questions from plain values. ExpTableTextByRule writes the CR LF format that
 * LoadExpTable splits, so the two must change together. LevelForExp and ExpNeeded read a table the
 * caller has already filled, and ExpNeeded's result is the kind of amount RunesNeeded divides.
 */
#include "skill.h"

#include <charconv>
#include <cmath>
#include <cstdint>

std::int32_t ExpTotalByRule(int level)
{
    // Double precision is exact here: multiples of 7 give whole terms and every
    // other term lies more than 0.005 from a whole number.
    double sum = 0;
    // Level 1 skips the loop and gives 0; level 2 adds floor(332.2) = 332, and 332 / 4 gives 83.
    for (int l = 1; l < level; ++l) {
        sum += std::floor(l + 300.0 * std::pow(2.0, l / 7.0));
    }
    return static_cast<std::int32_t>(std::floor(sum / 4));
}

std::string ExpTableTextByRule()
{
    std::string text;
    for (int level = 1; level <= kMaxLevel; ++level) {
        text += std::to_string(ExpTotalByRule(level));
        text += "\r\n";
    }
    return text;
}

namespace {

void StorePiece(std::string_view piece, std::int32_t& entry)
{
    std::int32_t value = 0;
    const char* end = piece.data() + piece.size();
    auto [ptr, ec] = std::from_chars(piece.data(), end, value);
    // Requiring ptr == end refuses "83x", whose leading digits alone would parse.
    if (ec == std::errc{} && ptr == end && !piece.empty()) {
        entry = value;
    }
}

} // namespace

void LoadExpTable(std::string_view text, ExpTable& table)
{
    constexpr std::string_view separator = "\r\n";
    std::size_t k = 0;
    for (;;) {
        const std::size_t end = text.find(separator);
        const std::string_view piece = text.substr(0, end);
        // Text ending in CR LF yields a last empty piece; after 99 lines its k is 99, outside the
        // table.
        if (k < table.size()) {
            StorePiece(piece, table[k]);
        }
        if (end == std::string_view::npos) {
            break;
        }
        text.remove_prefix(end + separator.size());
        ++k;
    }
}

std::int32_t LevelForExp(const ExpTable& table, std::int32_t exp)
{
    for (std::size_t i = 0; i < table.size(); ++i) {
        if (table[i] > exp) {
            return static_cast<std::int32_t>(i);
        }
    }
    return kMaxLevel;
}

std::int32_t ExpNeeded(const ExpTable& table, std::int32_t desiredLvl, std::int32_t curExp)
{
    // A level outside 1 to 99 makes at() throw; 0 wraps to a huge index.
    return table.at(static_cast<std::size_t>(desiredLvl - 1)) - curExp;
}

std::int32_t RunesNeeded(std::int32_t expNeeded, double expEach)
{
    // In halves both operands are whole, so the ceiling is exact integer arithmetic.
    const std::int64_t halvesNeeded = 2 * static_cast<std::int64_t>(expNeeded);
    const std::int64_t halvesEach = std::llround(expEach * 2);
    std::int64_t runes = halvesNeeded / halvesEach;
    // For 83 at 5.5 each, 166 / 11 leaves a remainder, so 15 becomes 16. A negative quotient
    // already truncates upwards.
    if (halvesNeeded % halvesEach != 0 && halvesNeeded > 0) {
        ++runes;
    }
    return static_cast<std::int32_t>(runes);
}

RuneColours ColourRunes(std::int32_t curLvl, std::int32_t desiredLvl, bool reset)
{
    RuneColours colours{};
    for (std::size_t i = 0; i < kRuneKinds.size(); ++i) {
        const std::int32_t unlock = kRuneKinds[i].unlockLvl;
        RuneColour colour = RuneColour::Black;
        if (!reset) {
            // The later of the three passes wins: Black, then Blue, then Red.
            if (curLvl < unlock && desiredLvl >= unlock) {
                colour = RuneColour::Blue;
            }
            // The current level plays no part: going from 30 to 10 shows a kind unlocked at 14 as
            // Red.
            if (desiredLvl < unlock) {
                colour = RuneColour::Red;
            }
        }
        colours[i] = colour;
    }
    return colours;
}
