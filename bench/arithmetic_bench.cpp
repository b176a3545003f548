// The arithmetic of one Calculate without any widget: the colour reset, the
// level search, the availability colours, the experience still needed and the
// counts; beside a floor computing the same results the shortest
// way, and the number routines that read the two inputs and write the results.
#include "numbers.h"
#include "skill.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

struct Case {
    std::int32_t exp;
    std::int32_t lvl;
};

const ExpTable& Table()
{
    static const ExpTable table = [] {
        ExpTable t{};
        LoadExpTable(ExpTableTextByRule(), t);
        return t;
    }();
    return table;
}

// Any experience below the level-99 total, any desired level above the level
// it reaches: inputs for which Calculate produces results.
const std::vector<Case>& RandomCases()
{
    static const std::vector<Case> cases = [] {
        std::mt19937 random(20240607);
        std::uniform_int_distribution<std::int32_t> anyExp(0, Table().back() - 1);
        std::vector<Case> c(1024);
        for (Case& one : c) {
            one.exp = anyExp(random);
            std::uniform_int_distribution<std::int32_t> above(LevelForExp(Table(), one.exp) + 1,
                                                              kMaxLevel);
            one.lvl = above(random);
        }
        return c;
    }();
    return cases;
}

void Arithmetic(const Case& in)
{
    benchmark::DoNotOptimize(ColourRunes(1, kMaxLevel, true));
    const std::int32_t curLvl = LevelForExp(Table(), in.exp);
    benchmark::DoNotOptimize(ColourRunes(curLvl, in.lvl, false));
    const std::int32_t needed = ExpNeeded(Table(), in.lvl, in.exp);
    for (const RuneKind& kind : kRuneKinds) {
        benchmark::DoNotOptimize(RunesNeeded(needed, kind.expEach));
    }
}

// The same results with a binary search and inline integer ceilings.
void FloorArithmetic(const Case& in)
{
    const ExpTable& table = Table();
    const auto curLvl = static_cast<std::int32_t>(
        std::upper_bound(table.begin(), table.end(), in.exp) - table.begin());
    const std::int64_t halves = 2 * static_cast<std::int64_t>(table[in.lvl - 1] - in.exp);
    for (std::int64_t each = 10; each <= 22; ++each) { // 5 to 11 experience, in halves
        benchmark::DoNotOptimize((halves + each - 1) / each);
    }
    for (const RuneKind& kind : kRuneKinds) {
        benchmark::DoNotOptimize(in.lvl < kind.unlockLvl ? 2 : curLvl < kind.unlockLvl ? 1 : 0);
    }
}

// What Calculate asks of the number routines: test and convert both inputs,
// write the level and the counts.
void NumberRoutines(const std::string& exp, const std::string& lvl, std::int32_t curLvl)
{
    benchmark::DoNotOptimize(IsValidNumber(lvl));
    benchmark::DoNotOptimize(IsValidNumber(exp));
    benchmark::DoNotOptimize(RoundToInt(LeadingNumber(exp)));
    benchmark::DoNotOptimize(RoundToInt(LeadingNumber(lvl)));
    benchmark::DoNotOptimize(NumberText(curLvl));
    for (std::int32_t count = 694; count > 681; --count) {
        benchmark::DoNotOptimize(NumberText(count));
    }
}

void BM_Arithmetic_Default(benchmark::State& state)
{
    Case in{1000, 20};
    for (auto _ : state) {
        benchmark::DoNotOptimize(in);
        Arithmetic(in);
    }
}

void BM_Arithmetic_Random(benchmark::State& state)
{
    const std::vector<Case>& cases = RandomCases();
    std::size_t i = 0;
    for (auto _ : state) {
        Arithmetic(cases[i++ & 1023]);
    }
}

void BM_Floor_Default(benchmark::State& state)
{
    Case in{1000, 20};
    for (auto _ : state) {
        benchmark::DoNotOptimize(in);
        FloorArithmetic(in);
    }
}

void BM_Floor_Random(benchmark::State& state)
{
    const std::vector<Case>& cases = RandomCases();
    std::size_t i = 0;
    for (auto _ : state) {
        FloorArithmetic(cases[i++ & 1023]);
    }
}

void BM_NumberRoutines_Default(benchmark::State& state)
{
    const std::string exp = "1000";
    const std::string lvl = "20";
    for (auto _ : state) {
        NumberRoutines(exp, lvl, 9);
    }
}

} // namespace

BENCHMARK(BM_Arithmetic_Default);
BENCHMARK(BM_Arithmetic_Random);
BENCHMARK(BM_Floor_Default);
BENCHMARK(BM_Floor_Random);
BENCHMARK(BM_NumberRoutines_Default);

BENCHMARK_MAIN();
