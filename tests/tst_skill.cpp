// The skill arithmetic: experience table, level search, counts and colours.
#include "perkind.h"
#include "skill.h"

#include <QFile>
#include <QTest>

#include <string>

// Checks the skill arithmetic without any window, against fixed numbers. The table text made by
// rule is compared with the resource file and loaded into a table, which the level search, the
// experience still needed and the rune counts then work from; colours depend on levels alone. The
// worked examples run that whole chain: experience to level, level and experience to need, need to
// counts, levels to colours. The metatype declaration stands at global scope because Qt Test
// carries RuneColours through its data columns.
Q_DECLARE_METATYPE(RuneColours)

namespace {

// Starts from zeros, so an entry the loader left unset would show up as 0 against the expected
// totals.
ExpTable BuiltInTable()
{
    ExpTable table{};
    LoadExpTable(ExpTableTextByRule(), table);
    return table;
}

// Opened without the Text flag, so the CR LF pairs arrive untranslated on every platform. A file
// that does not open gives an empty array, which the size check then reports as 0 against 733.
QByteArray ResourceText()
{
    QFile file(QStringLiteral(HALVEX_SOURCE_DIR "/resources/exptable.txt"));
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return file.readAll();
}

// One letter for each kind, in the order of the rune sheet: K is black, B is blue and any other
// letter counts as red.
RuneColours Colours(KindLetters letters)
{
    RuneColours colours{};
    for (std::size_t i = 0; i < colours.size(); ++i) {
        colours[i] = letters[i] == 'K'   ? RuneColour::Black
                     : letters[i] == 'B' ? RuneColour::Blue
                                         : RuneColour::Red;
    }
    return colours;
}

} // namespace

class TestSkill : public QObject {
    Q_OBJECT

  private slots:
    void resourceIsTheRuleByteForByte()
    {
        const QByteArray text = ResourceText();
        QCOMPARE(text.size(), 733);
        QCOMPARE(text.toStdString(), ExpTableTextByRule());
        // Literal ends pin the text to known totals, so the rule and the resource cannot drift
        // together unnoticed here.
        QVERIFY(text.startsWith("0\r\n83\r\n174\r\n"));
        QVERIFY(text.endsWith("11805606\r\n13034431\r\n"));
    }

    // The level search depends on this: were two neighbouring totals equal, one amount of
    // experience would fit two levels.
    void totalsRiseStrictly()
    {
        for (int level = 2; level <= kMaxLevel; ++level) {
            QVERIFY2(ExpTotalByRule(level) > ExpTotalByRule(level - 1),
                     qPrintable(QString::number(level)));
        }
    }

    void tellingRows_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<int>("total");
        const std::pair<int, int> rows[] = {
            {1, 0},        {2, 83},       {3, 174},      {10, 1154},     {20, 4470},
            {30, 13363},   {40, 37224},   {50, 101333},  {60, 273742},   {70, 737627},
            {80, 1986068}, {90, 5346332}, {92, 6517253}, {98, 11805606}, {99, 13034431},
        };
        for (auto [level, total] : rows) {
            QTest::addRow("level %d", level) << level << total;
        }
    }
    void tellingRows()
    {
        QFETCH(int, level);
        QFETCH(int, total);
        QCOMPARE(ExpTotalByRule(level), total);
        // Level n sits at index n - 1, so level 99 is entry 98.
        QCOMPARE(BuiltInTable()[static_cast<std::size_t>(level - 1)], total);
    }

    void loadExpTable_data()
    {
        QTest::addColumn<QByteArray>("text");
        // An entry may keep its 7 in two ways: its piece did not convert, or the text ended before
        // it.
        QTest::addColumn<QList<int>>("expected"); // first entries; the rest must stay 7
        // clang-format off
        QTest::newRow("empty text")                              << QByteArray()                                     << QList<int>{};
        QTest::newRow("not a number keeps its entry")            << QByteArray("5\r\nx\r\n9\r\n")                    << QList<int>{5, 7, 9};
        QTest::newRow("empty line shifts later values")          << QByteArray("5\r\n\r\n9")                         << QList<int>{5, 7, 9};
        // Only CR LF separates pieces. This text gives three, "5\n6", "8\r9" and "10", and the
        // first two are no numbers.
        QTest::newRow("lone CR or LF stays in its piece")        << QByteArray("5\n6\r\n8\r9\r\n10")                 << QList<int>{7, 7, 10};
        // The lowest int is written as a subtraction because 2147483648 by itself does not fit an
        // int.
        QTest::newRow("outside 32 bits")                         << QByteArray("2147483648\r\n-2147483648\r\n")      << QList<int>{7, -2147483647 - 1};
        QTest::newRow("signs, blanks and points do not convert") << QByteArray("+5\r\n 5\r\n5 \r\n5.0\r\n0x5\r\n-3") << QList<int>{7, 7, 7, 7, 7, -3};
        // clang-format on
    }
    void loadExpTable()
    {
        QFETCH(QByteArray, text);
        QFETCH(QList<int>, expected);
        ExpTable table;
        // The filler 7 tells an entry left alone from one set to 0.
        table.fill(7);
        LoadExpTable(text.toStdString(), table);
        for (std::size_t i = 0; i < table.size(); ++i) {
            const int want = i < static_cast<std::size_t>(expected.size()) ? expected[i] : 7;
            QCOMPARE(table[i], want);
        }
    }

    // The rule's text already fills the table, so the two extra lines would land past its end;
    // they must be dropped without disturbing an entry.
    void loadIgnoresValuesAfterEntry98()
    {
        std::string text = ExpTableTextByRule() + "42\r\n43\r\n";
        ExpTable table{};
        LoadExpTable(text, table);
        QCOMPARE(table, BuiltInTable());
    }

    // The level is the highest one whose total does not exceed the experience: 1000 lies between
    // 174 and the 1154 of level 10, and gives 9. Below zero not even level 1's total of 0 is
    // reached, hence level 0.
    void levelForExp_data()
    {
        QTest::addColumn<int>("exp");
        QTest::addColumn<int>("level");
        QTest::newRow("0") << 0 << 1;
        QTest::newRow("82") << 82 << 1;
        QTest::newRow("83") << 83 << 2;
        QTest::newRow("1000") << 1000 << 9;
        QTest::newRow("4469") << 4469 << 19;
        QTest::newRow("4470") << 4470 << 20;
        QTest::newRow("13034430") << 13034430 << 98;
        QTest::newRow("13034431") << 13034431 << 99;
        QTest::newRow("999999999") << 999999999 << 99;
        QTest::newRow("INT32_MAX") << 2147483647 << 99;
        QTest::newRow("-1") << -1 << 0;
    }
    void levelForExp()
    {
        QFETCH(int, exp);
        QFETCH(int, level);
        QCOMPARE(LevelForExp(BuiltInTable(), exp), level);
    }

    // With all totals 0, experience of 0 or more reaches every level, so the search must end at
    // the top one.
    void levelForExpOnEmptyTableIs99()
    {
        const ExpTable zeros{};
        for (int exp : {0, 1, 83, 13034431}) {
            QCOMPARE(LevelForExp(zeros, exp), 99);
        }
    }

    void everyLevelTotalAndItsNeighbours()
    {
        const ExpTable table = BuiltInTable();
        for (int level = 1; level <= kMaxLevel; ++level) {
            const int total = table[static_cast<std::size_t>(level - 1)];
            QCOMPARE(LevelForExp(table, total), level);
            if (level > 1) {
                // Level 1 is left out because one below its total is -1, which levelForExp covers.
                QCOMPARE(LevelForExp(table, total - 1), level - 1);
            }
        }
    }

    void expNeeded()
    {
        const ExpTable table = BuiltInTable();
        QCOMPARE(ExpNeeded(table, 2, 0), 83);
        QCOMPARE(ExpNeeded(table, 99, 0), 13034431);
        // Level 20 starts at 4470, so 4470 - 1000 leaves 3470.
        QCOMPARE(ExpNeeded(table, 20, 1000), 3470);
        QCOMPARE(ExpNeeded(table, 99, 13034430), 1);
    }

    // A part of a rune counts as a whole one: 83 / 5 = 16.6 gives 17. An exact multiple must not
    // gain one: 110 / 5.5 gives 20, while 111 gives 21.
    void runesNeeded_data()
    {
        QTest::addColumn<int>("expNeeded");
        QTest::addColumn<double>("expEach");
        QTest::addColumn<int>("runes");
        QTest::newRow("83 at 5") << 83 << 5.0 << 17;
        QTest::newRow("110 at 5.5, exact multiple") << 110 << 5.5 << 20;
        QTest::newRow("111 at 5.5") << 111 << 5.5 << 21;
        QTest::newRow("11 at 5.5") << 11 << 5.5 << 2;
        QTest::newRow("1 at 11") << 1 << 11.0 << 1;
        QTest::newRow("0") << 0 << 5.0 << 0;
        QTest::newRow("largest need at 5") << 13034431 << 5.0 << 2606887;
        QTest::newRow("largest need at 10.5") << 13034431 << 10.5 << 1241375;
    }
    void runesNeeded()
    {
        QFETCH(int, expNeeded);
        QFETCH(double, expEach);
        QFETCH(int, runes);
        QCOMPARE(RunesNeeded(expNeeded, expEach), runes);
    }

    // For "1000 to 20" the current level is 9 and the need 3470, so Air takes 3470 / 5 = 694 and
    // Soul 3470 / 11, rounded up to 316. Four kinds are open by level 9, Fire and Body open by 20,
    // and the rest stay red.
    void countsForTheWorkedExamples_data()
    {
        QTest::addColumn<int>("curExp");
        QTest::addColumn<int>("desiredLvl");
        QTest::addColumn<QList<int>>("counts");
        QTest::addColumn<RuneColours>("colours");
        struct Row {
            const char* name;
            int curExp;
            int desiredLvl;
            KindCounts counts;
            KindLetters colours;
        };
        // clang-format off
        static constexpr Row rows[] = {
            {"0 to 2",       0,        2,  {17, 16, 14, 13, 12, 12, 11, 10, 10, 9, 9, 8, 8},                  "KBRRRRRRRRRRR"},
            {"1000 to 20",   1000,     20, {694, 631, 579, 534, 496, 463, 434, 409, 386, 366, 347, 331, 316}, "KKKKBBRRRRRRR"},
            {"one below 99", 13034430, 99, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1},                           "KKKKKKKKKKKKK"},
        };
        // clang-format on
        for (const Row& row : rows) {
            QTest::newRow(row.name)
                << row.curExp << row.desiredLvl << row.counts.List() << Colours(row.colours);
        }
    }
    void countsForTheWorkedExamples()
    {
        QFETCH(int, curExp);
        QFETCH(int, desiredLvl);
        QFETCH(QList<int>, counts);
        QFETCH(RuneColours, colours);
        const ExpTable table = BuiltInTable();
        const int curLvl = LevelForExp(table, curExp);
        const int needed = ExpNeeded(table, desiredLvl, curExp);
        for (std::size_t i = 0; i < kRuneKinds.size(); ++i) {
            QCOMPARE(RunesNeeded(needed, kRuneKinds[i].expEach), counts[i]);
        }
        QCOMPARE(ColourRunes(curLvl, desiredLvl, false), colours);
    }

    // A kind whose level lies above the desired one is red, even when the current level has
    // reached it: from 30 to 10, Fire at 14 is red. Of the others, those within the current level
    // are black and those still to be reached are blue. Both limits include the unlock level
    // itself.
    void colourRunes_data()
    {
        QTest::addColumn<int>("curLvl");
        QTest::addColumn<int>("desiredLvl");
        QTest::addColumn<RuneColours>("colours");
        QTest::newRow("89 to 90") << 89 << 90 << Colours("KKKKKKKKKKKKB");
        QTest::newRow("90 to 99") << 90 << 99 << Colours("KKKKKKKKKKKKK");
        QTest::newRow("1 to 99") << 1 << 99 << Colours("KBBBBBBBBBBBB");
        QTest::newRow("desired at an unlock level") << 8 << 9 << Colours("KKKBRRRRRRRRR");
        QTest::newRow("current at an unlock level") << 9 << 10 << Colours("KKKKRRRRRRRRR");
        QTest::newRow("desired below current") << 30 << 10 << Colours("KKKKRRRRRRRRR");
    }
    void colourRunes()
    {
        QFETCH(int, curLvl);
        QFETCH(int, desiredLvl);
        QFETCH(RuneColours, colours);
        QCOMPARE(ColourRunes(curLvl, desiredLvl, false), colours);
    }

    void resetIsAllBlackWhateverTheLevels()
    {
        // The pairs include a falling one and levels outside 1 to 99, as the reset flag must
        // override them all. Only the first pair names its type; the loop takes the others as the
        // same.
        for (auto [cur, desired] : {std::pair{1, 99}, {99, 1}, {-5, 500}}) {
            QCOMPARE(ColourRunes(cur, desired, true), Colours("KKKKKKKKKKKKK"));
        }
    }
};

// No application object is created, since none of these cases needs an event loop or a window.
QTEST_APPLESS_MAIN(TestSkill)
#include "tst_skill.moc"
