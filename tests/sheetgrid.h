// Where the gridlines of the two sheets stand, for the tests that look at the
// lines themselves: the pixels from the sheet's top-left corner, at 96 dpi.
#pragma once

#include <QList>
#include <QTest>

// Adds the columns "sheet" (the table's object name), "lineXs" and "lineYs",
// and a row for each sheet.
inline void AddSheetGridRows()
{
    QTest::addColumn<QString>("sheet");
    QTest::addColumn<QList<int>>("lineXs");
    QTest::addColumn<QList<int>>("lineYs");
    // clang-format off
    QTest::newRow("rune sheet")      << "info" << QList<int>{0, 74, 202, 303}                                         << QList<int>{0, 24, 48, 76, 104, 132, 161, 189, 216, 245, 272, 302, 329, 357, 384};
    QTest::newRow("multiples sheet") << "OLE1" << QList<int>{0, 79, 128, 175, 221, 266, 311, 354, 396, 434, 475, 525} << QList<int>{0, 27, 54, 81, 108, 135, 162, 189, 216, 243, 270};
    // clang-format on
}
