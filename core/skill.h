// The arithmetic of the Halvex skill: experience table, level search, rune
// catalogue, rune counts and availability colours. Pure functions over values;
// nothing here keeps state or knows of a user interface.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

inline constexpr int kMaxLevel = 99;

// Entry i is the total experience at which level i + 1 is reached.
using ExpTable = std::array<std::int32_t, kMaxLevel>;

// Total experience for `level` (1 to 99) by the skill's rule:
// floor(sum over l = 1 .. level-1 of floor(l + 300 * 2^(l/7)) / 4).
std::int32_t ExpTotalByRule(int level);

// The table text the rule gives: every total in decimal, each followed by CR LF.
std::string ExpTableTextByRule();

// Splits `text` at every CR LF and stores piece k in entry k (k <= 98). A piece
// that is not a 32-bit decimal whole number leaves its entry as it was. The load
// runs straight through: the window loads its table before it can deliver an
// event to any command, so no command can see a partly loaded table.
void LoadExpTable(std::string_view text, ExpTable& table);

// The first index whose total exceeds `exp`, or 99 when none does: the level
// reached with `exp` (0 for a negative experience). The search runs straight
// through, like the table load: at most 99 comparisons leave no time in which
// another command could usefully run.
std::int32_t LevelForExp(const ExpTable& table, std::int32_t exp);

// Experience still needed to reach `desiredLvl` (1 to 99) from `curExp`.
std::int32_t ExpNeeded(const ExpTable& table, std::int32_t desiredLvl, std::int32_t curExp);

// The smallest n with n * expEach >= expNeeded, counted in halves: exact for
// an expEach that is a positive whole multiple of one half, as every kind's is
// (the build checks the catalogue below), and wrong for any other.
std::int32_t RunesNeeded(std::int32_t expNeeded, double expEach);

enum class RuneColour { Black, Blue, Red };

struct Rgb {
    int red, green, blue;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

constexpr Rgb RgbOf(RuneColour colour)
{
    switch (colour) {
    case RuneColour::Blue:
        return {0, 0, 255};
    case RuneColour::Red:
        return {255, 0, 0};
    case RuneColour::Black:
        break;
    }
    return {0, 0, 0};
}

struct RuneKind {
    std::string_view name;
    std::string_view box; // objectName of the result box that shows its count
    std::int32_t unlockLvl;
    double expEach;
};

// Box order: the order of the result boxes from top to bottom. The user
// interface keeps what it shows of each kind in a table of its own, which the
// build checks against this one; what else a new kind takes is listed in
// docs/architecture.md ("Rune kinds").
inline constexpr auto kRuneKinds = std::to_array<RuneKind>({
    {"Air", "air", 1, 5.0},
    {"Mind", "mind", 2, 5.5},
    {"Water", "water", 5, 6.0},
    {"Earth", "earth", 9, 6.5},
    {"Fire", "fire", 14, 7.0},
    {"Body", "body", 20, 7.5},
    {"Cosmic", "cosmic", 27, 8.0},
    {"Chaos", "chaos", 35, 8.5},
    {"Nature", "nature", 44, 9.0},
    {"Law", "law", 54, 9.5},
    {"Death", "death", 65, 10.0},
    {"Blood", "blood", 77, 10.5},
    {"Soul", "soul", 90, 11.0},
});

inline constexpr int kRuneKindCount = static_cast<int>(kRuneKinds.size());

// A kind that unlocked beyond the last level could never be crafted, and every
// count of it would show red.
static_assert(std::ranges::all_of(kRuneKinds,
                                  [](const RuneKind& kind) {
                                      return kind.unlockLvl >= 1 && kind.unlockLvl <= kMaxLevel;
                                  }),
              "every rune kind unlocks at a level from 1 to kMaxLevel");

// RunesNeeded counts each kind's experience in whole halves: a value between
// two halves would give wrong counts (9.25 would count as 9.5).
static_assert(std::ranges::all_of(kRuneKinds,
                                  [](const RuneKind& kind) {
                                      const double halves = kind.expEach * 2;
                                      return halves >= 1 && halves <= 1e15 &&
                                             halves == static_cast<double>(
                                                           static_cast<std::int64_t>(halves));
                                  }),
              "every rune kind's expEach is a positive whole multiple of one half");

using RuneColours = std::array<RuneColour, kRuneKindCount>;

// Availability of every kind in box order; with `reset` all are Black.
RuneColours ColourRunes(std::int32_t curLvl, std::int32_t desiredLvl, bool reset);
