// Where the rows and gridlines of the two sheets stand, for the tests that look
// at the sizes and the lines themselves. The rune sheet's rows are the kinds'
// rows of ui/runekinddisplay.h, below a heading of 360 twips; the multiples
// sheet has a row of 405 for its heading and for each kind with two runes at once.
#pragma once

#include "runekinddisplay.h"

#include <QList>
#include <QTest>

inline QList<int> RuneSheetRowTwips()
{
    QList<int> rows{360};
    for (const RuneKindDisplay& kind : kRuneKindDisplays) {
        rows.append(kind.sheetRowTwips);
    }
    return rows;
}

inline QList<int> MultiplesSheetRowTwips()
{
    return QList<int>(kMultiplesRowCount + 1, 405);
}

// The top of every row, from the top of the grid, and the bottom of the last.
inline QList<int> RowEdgesTwips(const QList<int>& rowTwips)
{
    QList<int> edges{0};
    for (int row : rowTwips) {
        edges.append(edges.last() + row);
    }
    return edges;
}

// The heights of the sheets' regions: 45 more than the rows, and the rune
// sheet's 15 more, for its closing gridline.
inline int RuneSheetHeightTwips()
{
    return RowEdgesTwips(RuneSheetRowTwips()).last() + 15 + 45;
}

inline int MultiplesSheetHeightTwips()
{
    return RowEdgesTwips(MultiplesSheetRowTwips()).last() + 45;
}

// Twips to pixels at 96 dpi.
inline QList<int> Pixels(const QList<int>& twips)
{
    QList<int> pixels;
    for (int t : twips) {
        pixels.append(t / 15);
    }
    return pixels;
}

// Adds the columns "sheet" (the table's object name), "lineXs" and "lineYs",
// the pixels from the sheet's top-left corner at 96 dpi, and a row for each sheet.
inline void AddSheetGridRows()
{
    QTest::addColumn<QString>("sheet");
    QTest::addColumn<QList<int>>("lineXs");
    QTest::addColumn<QList<int>>("lineYs");
    // clang-format off
    QTest::newRow("rune sheet")      << "info" << QList<int>{0, 74, 202, 303}                                         << Pixels(RowEdgesTwips(RuneSheetRowTwips()));
    QTest::newRow("multiples sheet") << "OLE1" << QList<int>{0, 79, 128, 175, 221, 266, 311, 354, 396, 434, 475, 525} << Pixels(RowEdgesTwips(MultiplesSheetRowTwips()));
    // clang-format on
}
