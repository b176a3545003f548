// What the main window and the multiples window show of each rune kind beyond
// the catalogue of core/skill.h: one row per kind, in box order. The build
// stops while this table and the catalogue differ in length; what else a new
// kind takes is listed in docs/architecture.md ("Rune kinds").
#pragma once

#include "skill.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <iterator>

struct RuneKindDisplay {
    // From the top of the result box above to the top of its own (Air's: from
    // the top of the client area); the box stands beside its row of the rune sheet.
    int boxStepTwips;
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
    // box step sheet row  first colour       two runes
    {345,       360,       RuneColour::Blue,  11}, // Air
    {390,       420,       RuneColour::Black, 14}, // Mind
    {450,       420,       RuneColour::Black, 19}, // Water
    {420,       420,       RuneColour::Black, 26}, // Earth
    {420,       435,       RuneColour::Black, 35}, // Fire
    {420,       420,       RuneColour::Black, 46}, // Body
    {420,       405,       RuneColour::Black, 59}, // Cosmic
    {420,       435,       RuneColour::Black, 74}, // Chaos
    {420,       405,       RuneColour::Black, 91}, // Nature
    {420,       450,       RuneColour::Black, 0},  // Law
    {420,       405,       RuneColour::Black, 0},  // Death
    {420,       420,       RuneColour::Black, 0},  // Blood
    {420,       405,       RuneColour::Black, 0},  // Soul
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

// What the windows' sizes follow from, in twips: the rune sheet's rows below
// its heading, and the rows of the multiples window, one per kind with two
// runes at once.
inline constexpr int kRuneSheetRowsTwips = [] {
    int twips = 0;
    for (const RuneKindDisplay& kind : kRuneKindDisplays) {
        twips += kind.sheetRowTwips;
    }
    return twips;
}();
inline constexpr int kMultiplesRowCount = static_cast<int>(std::ranges::count_if(
    kRuneKindDisplays, [](const RuneKindDisplay& kind) { return kind.twoRunesLvl > 0; }));

inline constexpr int kGridLineTwips = 15;
inline constexpr int kSheetSpareTwips = 45; // by which a sheet's region exceeds what it shows

inline constexpr int kRuneSheetHeadingTwips = 360;
// The region of the rune sheet: its heading, the kinds' rows and the closing gridline.
inline constexpr int kRuneSheetHeightTwips =
    kRuneSheetHeadingTwips + kRuneSheetRowsTwips + kGridLineTwips + kSheetSpareTwips;

// The main window's client area leaves below the rune sheet's region what that
// region leaves below its grid.
inline constexpr int kClientWidthTwips = 8130;
inline constexpr int kClientHeightTwips = kRuneSheetHeightTwips + kSheetSpareTwips;

inline constexpr int kResultBoxHeightTwips = 450;
// The tops of the result boxes, in box order.
inline constexpr auto kResultBoxTopsTwips = [] {
    std::array<int, kRuneKindCount> tops{};
    int top = 0;
    for (std::size_t i = 0; i < kRuneKindCount; ++i) {
        top += kRuneKindDisplays[i].boxStepTwips;
        tops[i] = top;
    }
    return tops;
}();

// Each box stands level with its row of the sheet, so that the row names it:
// the row's middle lies 30 to 60 above the box's middle, as for every kind
// the window has always had.
static_assert(
    [] {
        int rowTop = kRuneSheetHeadingTwips;
        for (std::size_t i = 0; i < kRuneKindCount; ++i) {
            const int row = kRuneKindDisplays[i].sheetRowTwips;
            const int twiceApart = 2 * kResultBoxTopsTwips[i] + kResultBoxHeightTwips -
                                   (2 * rowTop + row); // twice the distance of the middles
            if (twiceApart < 2 * 30 || twiceApart > 2 * 60) {
                return false;
            }
            rowTop += row;
        }
        return true;
    }(),
    "every result box stands level with its row of the rune sheet");
static_assert(kResultBoxTopsTwips.back() + kResultBoxHeightTwips <= kClientHeightTwips,
              "the last result box ends inside the client area");

// The multiples window: its sheet's heading and rows, with the spare below,
// 120 above the sheet and 90 below it.
inline constexpr int kMultiplesRowTwips = 405;
inline constexpr int kMultiplesSheetHeightTwips =
    kMultiplesRowTwips * (kMultiplesRowCount + 1) + kSheetSpareTwips;
inline constexpr int kForm2WidthTwips = 8100;
inline constexpr int kForm2HeightTwips = 120 + kMultiplesSheetHeightTwips + 90;
