// What the main window and the multiples window show of each rune kind beyond
// the catalogue of core/skill.h: one row per kind, in box order. The build
// stops while this table and the catalogue differ in length; what else a new
// kind takes is listed in docs/architecture.md ("Rune kinds").
#pragma once

#include "skill.h"

#include <algorithm>
#include <iterator>

struct RuneKindDisplay {
    int boxTopTwips;        // the top of its result box, beside its row of the rune sheet
    int sheetRowTwips;      // the height of that row, so that it stands level with the box
    RuneColour firstColour; // its count's colour until the first Calculate
    // The level from which one craft makes two runes of the kind: its cell under
    // "2x" in the multiples window, whose cell under "Nx" is N - 1 times it, up
    // to kMaxLevel. 0: the kind never makes several at once and has no row there.
    int twoRunesLvl;
};

// Air starts blue, as the window has always first shown it; the first Calculate
// resets it to black with the rest.
// clang-format off
inline constexpr RuneKindDisplay kRuneKindDisplays[] = {
    // box top  sheet row  first colour       two runes
    {345,       360,       RuneColour::Blue,  11}, // Air
    {735,       420,       RuneColour::Black, 14}, // Mind
    {1185,      420,       RuneColour::Black, 19}, // Water
    {1605,      420,       RuneColour::Black, 26}, // Earth
    {2025,      435,       RuneColour::Black, 35}, // Fire
    {2445,      420,       RuneColour::Black, 46}, // Body
    {2865,      405,       RuneColour::Black, 59}, // Cosmic
    {3285,      435,       RuneColour::Black, 74}, // Chaos
    {3705,      405,       RuneColour::Black, 91}, // Nature
    {4125,      450,       RuneColour::Black, 0},  // Law
    {4545,      405,       RuneColour::Black, 0},  // Death
    {4965,      420,       RuneColour::Black, 0},  // Blood
    {5385,      405,       RuneColour::Black, 0},  // Soul
};
// clang-format on
static_assert(std::size(kRuneKindDisplays) == kRuneKindCount,
              "one row per rune kind of the catalogue in core/skill.h");
static_assert(
    [] {
        for (std::size_t i = 0; i < kRuneKindCount; ++i) {
            const int two = kRuneKindDisplays[i].twoRunesLvl;
            if (two != 0 && (two <= kRuneKinds[i].unlockLvl || two > kMaxLevel)) {
                return false;
            }
        }
        return true;
    }(),
    "two runes at once come after a kind's unlock level, and at most at kMaxLevel");

// What the sheets' sizes follow from: the rune sheet's rows below its heading,
// and the rows of the multiples window, one per kind with two runes at once.
inline constexpr int kRuneSheetRowsTwips = [] {
    int twips = 0;
    for (const RuneKindDisplay& kind : kRuneKindDisplays) {
        twips += kind.sheetRowTwips;
    }
    return twips;
}();
inline constexpr int kMultiplesRowCount = static_cast<int>(std::ranges::count_if(
    kRuneKindDisplays, [](const RuneKindDisplay& kind) { return kind.twoRunesLvl > 0; }));
