// The skill arithmetic against its plain definitions, for any inputs in the
// ranges the commands use: RunesNeeded is the smallest whole n with
// n x expEach >= expNeeded, for every expNeeded, for every expEach that is a
// whole multiple of one half from 5 to 11 and for each kind's expEach exactly
// as the catalogue holds it, products taken without rounding; LevelForExp is the highest level
// whose total (by the rule) does not exceed the experience, 0 below 0;
// ExpNeeded is the desired level's total minus the experience; ColourRunes
// follows the colour table: red when the desired level is below the kind's
// unlock level, else blue when the current one is, else black; all black on reset.
#include "skill.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

void Check(bool holds, const char* property)
{
    if (!holds) {
        std::fprintf(stderr, "Property broken: %s\n", property);
        std::abort();
    }
}

ExpTable BuiltInTable()
{
    ExpTable table{};
    LoadExpTable(ExpTableTextByRule(), table);
    return table;
}

std::array<std::int64_t, kMaxLevel + 1> TotalsByRule()
{
    std::array<std::int64_t, kMaxLevel + 1> totals{};
    for (int level = 1; level <= kMaxLevel; ++level) {
        totals[level] = ExpTotalByRule(level);
    }
    return totals;
}

const ExpTable kTable = BuiltInTable();
const std::array<std::int64_t, kMaxLevel + 1> kTotals = TotalsByRule();

// Whether n x expEach >= expNeeded, without rounding: expEach is a whole
// mantissa times a power of two, and so both sides are whole numbers in units
// of that power, held exactly in 128 bits for an expEach from 1/2 to 64.
bool AtLeast(std::int64_t n, double expEach, std::int32_t expNeeded)
{
    int exponent = 0;
    const double fraction = std::frexp(expEach, &exponent);
    const auto mantissa = static_cast<__int128>(std::ldexp(fraction, 53));
    const int unit = exponent - 53; // expEach = mantissa x 2^unit
    __int128 product = n * mantissa;
    __int128 needed = expNeeded;
    if (unit >= 0) {
        product <<= unit;
    } else {
        needed <<= -unit;
    }
    return product >= needed;
}

void CheckRunes(std::int32_t expNeeded, double expEach)
{
    Check(expEach >= 0.5 && expEach < 64, "expEach within the range AtLeast is exact for");
    const std::int64_t n = RunesNeeded(expNeeded, expEach);
    Check(AtLeast(n, expEach, expNeeded), "n runes give at least expNeeded");
    Check(!AtLeast(n - 1, expEach, expNeeded), "n - 1 runes fall short");
}

void CheckLevel(std::int32_t exp)
{
    int level = 0;
    for (int l = 1; l <= kMaxLevel; ++l) {
        if (kTotals[l] <= exp) {
            level = l;
        }
    }
    Check(LevelForExp(kTable, exp) == level, "LevelForExp is the highest level reached");
}

RuneColour ColourByTable(std::int32_t cur, std::int32_t desired, std::int32_t unlock)
{
    if (desired < unlock) {
        return RuneColour::Red;
    }
    return cur < unlock ? RuneColour::Blue : RuneColour::Black;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider provider(data, size);
    const auto expNeeded = provider.ConsumeIntegral<std::int32_t>();
    CheckRunes(expNeeded, provider.ConsumeIntegralInRange(10, 22) / 2.0);
    for (const RuneKind& kind : kRuneKinds) {
        CheckRunes(expNeeded, kind.expEach);
    }

    const auto exp = provider.ConsumeIntegral<std::int32_t>();
    CheckLevel(exp);
    const auto curExp = provider.ConsumeIntegralInRange<std::int32_t>(0, INT32_MAX);
    const auto desiredLvl = provider.ConsumeIntegralInRange<std::int32_t>(1, kMaxLevel);
    Check(ExpNeeded(kTable, desiredLvl, curExp) == kTotals[desiredLvl] - curExp,
          "ExpNeeded is the desired level's total minus the experience");

    const auto cur = provider.ConsumeIntegral<std::int32_t>();
    const auto desired = provider.ConsumeIntegral<std::int32_t>();
    const bool reset = provider.ConsumeBool();
    const RuneColours colours = ColourRunes(cur, desired, reset);
    for (std::size_t i = 0; i < kRuneKinds.size(); ++i) {
        const RuneColour want =
            reset ? RuneColour::Black : ColourByTable(cur, desired, kRuneKinds[i].unlockLvl);
        Check(colours[i] == want, "ColourRunes follows the colour table");
    }
    return 0;
}
