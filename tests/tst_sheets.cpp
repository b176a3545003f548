// The two reference sheets as the user and a screen reader meet them: every
// cell, the fonts, the grid's sizes and lines, the rune rows beside their
// result boxes, and that nothing the user does changes a cell.
#include "form2.h"
#include "mainwindowtest.h"
#include "messagebox.h"
#include "sheetgrid.h"

#include <QAccessible>
#include <QApplication>
#include <QFontInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QTableWidget>
#include <QTest>

using Cells = QList<QStringList>;
using Sizes = QList<int>;

namespace {

constexpr int Px(int twips)
{
    return twips / 15;
}

// Each sheet: its headings, then its rows of cells.
const QStringList& RuneHeadings()
{
    static const QStringList headings{"Rune", "Required Lvl", "EXP Each"};
    return headings;
}

const Cells& RuneCells()
{
    static const Cells cells{
        {"Air", "1", "5"},     {"Mind", "2", "5.5"},   {"Water", "5", "6"},
        {"Earth", "9", "6.5"}, {"Fire", "14", "7"},    {"Body", "20", "7.5"},
        {"Cosmic", "27", "8"}, {"Chaos", "35", "8.5"}, {"Nature", "44", "9"},
        {"Law", "54", "9.5"},  {"Death", "65", "10"},  {"Blood", "77", "10.5"},
        {"Soul", "90", "11"},
    };
    return cells;
}

const QStringList& MultiplesHeadings()
{
    static const QStringList headings{"Rune", "1x", "2x", "3x", "4x", "5x",
                                      "6x",   "7x", "8x", "9x", "10x"};
    return headings;
}

const Cells& MultiplesCells()
{
    static const Cells cells{
        {"Air", "1", "11", "22", "33", "44", "55", "66", "77", "88", "99"},
        {"Mind", "2", "14", "28", "42", "56", "70", "84", "98", "", ""},
        {"Water", "5", "19", "38", "57", "76", "95", "", "", "", ""},
        {"Earth", "9", "26", "52", "78", "", "", "", "", "", ""},
        {"Fire", "14", "35", "70", "", "", "", "", "", "", ""},
        {"Body", "20", "46", "92", "", "", "", "", "", "", ""},
        {"Cosmic", "27", "59", "", "", "", "", "", "", "", ""},
        {"Chaos", "35", "74", "", "", "", "", "", "", "", ""},
        {"Nature", "44", "91", "", "", "", "", "", "", "", ""},
    };
    return cells;
}

// What a screen reader says for the cells shown: an empty cell says so.
Cells Spoken(Cells cells)
{
    for (QStringList& row : cells) {
        for (QString& text : row) {
            if (text.isEmpty()) {
                text = QStringLiteral("empty");
            }
        }
    }
    return cells;
}

Cells ShownCells(QTableWidget* sheet)
{
    Cells cells;
    for (int row = 0; row < sheet->rowCount(); ++row) {
        QStringList texts;
        for (int column = 0; column < sheet->columnCount(); ++column) {
            texts.append(sheet->item(row, column)->text());
        }
        cells.append(texts);
    }
    return cells;
}

// The headers a screen reader reads with each cell: the headings for the
// columns, the kinds of column 0 for the rows.
Cells AccessibleHeaders(QTableWidget* sheet)
{
    QAccessibleTableInterface* table =
        QAccessible::queryAccessibleInterface(sheet)->tableInterface();
    QStringList columns;
    for (int column = 0; column < table->columnCount(); ++column) {
        columns.append(table->columnDescription(column));
    }
    QStringList rows;
    for (int row = 0; row < table->rowCount(); ++row) {
        rows.append(table->rowDescription(row));
    }
    return {columns, rows};
}

// The cells as a screen reader reads them, row by row.
Cells AccessibleCells(QTableWidget* sheet)
{
    QAccessibleInterface* view = QAccessible::queryAccessibleInterface(sheet);
    if (!view || !view->tableInterface()) {
        return {};
    }
    QAccessibleTableInterface* table = view->tableInterface();
    Cells cells;
    for (int row = 0; row < table->rowCount(); ++row) {
        QStringList texts;
        for (int column = 0; column < table->columnCount(); ++column) {
            QAccessibleInterface* cell = table->cellAt(row, column);
            texts.append(cell ? cell->text(QAccessible::Name) : QStringLiteral("<no cell>"));
        }
        cells.append(texts);
    }
    return cells;
}

bool IsSilver(QRgb pixel)
{
    return pixel == qRgb(192, 192, 192);
}

} // namespace

class TestSheets : public MainWindowTest {
    Q_OBJECT

  private slots:
    void screenReaderReadsEveryCell_data();
    void screenReaderReadsEveryCell();
    void fontsAndAlignments_data();
    void fontsAndAlignments();
    void gridSizes_data();
    void gridSizes();
    void silverLinesOnEveryBoundary_data();
    void silverLinesOnEveryBoundary();
    void runeRowsStandLevelWithTheirBoxes();
    void runeSheetReadByKeyboard();
    void userActionsChangeNoCell_data();
    void userActionsChangeNoCell();

  private:
    QTableWidget* Sheet(const QString& name) const;
};

// "info" on the main window, or "OLE1" on the multiples window, which the
// main window has built after its first paint.
QTableWidget* TestSheets::Sheet(const QString& name) const
{
    if (name == QLatin1String("info")) {
        return form->findChild<QTableWidget*>(name);
    }
    Form2* form2 = form->multiplesWindow();
    return form2 ? form2->findChild<QTableWidget*>(name) : nullptr;
}

void TestSheets::screenReaderReadsEveryCell_data()
{
    QTest::addColumn<QString>("sheet");
    QTest::addColumn<QStringList>("headings");
    QTest::addColumn<Cells>("cells");
    QTest::newRow("rune sheet") << "info" << RuneHeadings() << RuneCells();
    QTest::newRow("multiples sheet") << "OLE1" << MultiplesHeadings() << MultiplesCells();
}

// The table a screen reader reads has the kinds as its rows, Air first: the
// headings name its columns and are no row of it.
void TestSheets::screenReaderReadsEveryCell()
{
    QFETCH(QString, sheet);
    QFETCH(QStringList, headings);
    QFETCH(Cells, cells);
    QTableWidget* table = Sheet(sheet);
    QVERIFY(table);
    QCOMPARE(AccessibleCells(table), Spoken(cells));
    QCOMPARE(ShownCells(table), cells);
    QStringList kinds;
    for (const QStringList& row : cells) {
        kinds.append(row[0]);
    }
    QCOMPARE(AccessibleHeaders(table), Cells({headings, kinds}));
}

void TestSheets::fontsAndAlignments_data()
{
    QTest::addColumn<QString>("sheet");
    QTest::addColumn<int>("points");
    QTest::addColumn<bool>("namesLeft");
    QTest::newRow("rune sheet") << "info" << 14 << true;
    QTest::newRow("multiples sheet") << "OLE1" << 16 << false;
}

void TestSheets::fontsAndAlignments()
{
    QFETCH(QString, sheet);
    QFETCH(int, points);
    QFETCH(bool, namesLeft);
    QTableWidget* table = Sheet(sheet);
    QVERIFY(table);
    QVERIFY(!table->wordWrap());
    QCOMPARE(table->textElideMode(), Qt::ElideNone);

    // Row -1 is the headings.
    for (int row = -1; row < table->rowCount(); ++row) {
        for (int column = 0; column < table->columnCount(); ++column) {
            const QByteArray where = QByteArray::number(row) + ',' + QByteArray::number(column);
            const bool header = row == -1;
            const QTableWidgetItem* item =
                header ? table->horizontalHeaderItem(column) : table->item(row, column);
            QVERIFY2(item, where);
            const QFontInfo shown(item->font());
            QVERIFY2(shown.family() == QLatin1String("Arial") ||
                         shown.family() == QLatin1String("Liberation Sans"),
                     where + ' ' + shown.family().toUtf8());
            QVERIFY2(shown.pointSize() == points, where);
            QVERIFY2(shown.bold() == header && shown.underline() == header, where);

            const auto alignment = Qt::Alignment(item->textAlignment());
            const Qt::Alignment horizontal =
                namesLeft && column == 0 && !header ? Qt::AlignLeft : Qt::AlignHCenter;
            QVERIFY2(alignment == (horizontal | Qt::AlignBottom), where);
        }
    }
}

void TestSheets::gridSizes_data()
{
    QTest::addColumn<QString>("sheet");
    QTest::addColumn<QRect>("region");
    QTest::addColumn<Sizes>("columnTwips");
    QTest::addColumn<Sizes>("rowTwips");
    QTest::addColumn<Sizes>("rowTopTwips");
    const Sizes runeRows = RuneSheetRowTwips();
    const Sizes multiplesRows = MultiplesSheetRowTwips();
    const int runeHeight = RuneSheetHeightTwips();
    const int multiplesHeight = MultiplesSheetHeightTwips();
    // clang-format off
    QTest::newRow("rune sheet")      << "info" << QRect(Px(1785), 0, Px(4605), Px(runeHeight))         << Sizes{1110, 1920, 1515}                                       << runeRows      << RowEdgesTwips(runeRows).sliced(0, runeRows.size());
    QTest::newRow("multiples sheet") << "OLE1" << QRect(Px(90), Px(120), Px(7935), Px(multiplesHeight)) << Sizes{1185, 735, 705, 690, 675, 675, 645, 630, 570, 615, 750} << multiplesRows << RowEdgesTwips(multiplesRows).sliced(0, multiplesRows.size());
    // clang-format on
}

void TestSheets::gridSizes()
{
    QFETCH(QString, sheet);
    QFETCH(QRect, region);
    QFETCH(Sizes, columnTwips);
    QFETCH(Sizes, rowTwips);
    QFETCH(Sizes, rowTopTwips);
    QTableWidget* table = Sheet(sheet);
    QVERIFY(table);
    QCOMPARE(table->geometry(), region);
    // The headings' row on top, the kinds' rows below it.
    const int headingHeight = Px(rowTwips.first());
    QHeaderView* headings = table->horizontalHeader();
    QVERIFY(!headings->isHidden());
    QCOMPARE(headings->geometry(), QRect(0, 0, region.width(), headingHeight));
    QCOMPARE(table->viewport()->geometry(),
             QRect(0, headingHeight, region.width(), region.height() - headingHeight));
    QVERIFY(table->verticalHeader()->isHidden());
    QVERIFY(!table->horizontalScrollBar()->isVisible());
    QVERIFY(!table->verticalScrollBar()->isVisible());

    Sizes widths, lefts;
    Sizes heights{headings->height()};
    Sizes tops{headings->y()};
    for (int column = 0; column < table->columnCount(); ++column) {
        widths.append(table->columnWidth(column));
        lefts.append(table->columnViewportPosition(column));
    }
    for (int row = 0; row < table->rowCount(); ++row) {
        heights.append(table->rowHeight(row));
        tops.append(table->viewport()->y() + table->rowViewportPosition(row));
    }
    QCOMPARE(widths, Pixels(columnTwips));
    QCOMPARE(heights, Pixels(rowTwips));
    QCOMPARE(tops, Pixels(rowTopTwips));
    QCOMPARE(lefts.first(), 0);
    // The grid with its closing lines fits the region whole.
    QVERIFY(lefts.last() + widths.last() + 1 <= region.width());
    QVERIFY(tops.last() + heights.last() + 1 <= region.height());
}

void TestSheets::silverLinesOnEveryBoundary_data()
{
    AddSheetGridRows();
}

void TestSheets::silverLinesOnEveryBoundary()
{
    QFETCH(QString, sheet);
    QFETCH(Sizes, lineXs);
    QFETCH(Sizes, lineYs);
    QTableWidget* table = Sheet(sheet);
    QVERIFY(table);
    const QImage image = table->grab().toImage();
    QCOMPARE(image.size(), table->size());
    const int right = lineXs.last();
    const int bottom = lineYs.last();

    for (int x : lineXs) {
        for (int y = 0; y <= bottom; ++y) {
            QVERIFY2(IsSilver(image.pixel(x, y)),
                     qPrintable(QStringLiteral("%1,%2").arg(x).arg(y)));
        }
    }
    for (int y : lineYs) {
        for (int x = 0; x <= right; ++x) {
            QVERIFY2(IsSilver(image.pixel(x, y)),
                     qPrintable(QStringLiteral("%1,%2").arg(x).arg(y)));
        }
    }
    // One pixel wide: inside all four corners of every cell, and all around
    // the grid up to the region's edge, the sheet is white.
    for (int i = 0; i + 1 < lineXs.size(); ++i) {
        for (int j = 0; j + 1 < lineYs.size(); ++j) {
            for (int x : {lineXs[i] + 1, lineXs[i + 1] - 1}) {
                for (int y : {lineYs[j] + 1, lineYs[j + 1] - 1}) {
                    QCOMPARE(image.pixel(x, y), qRgb(255, 255, 255));
                }
            }
        }
    }
    for (int x = right + 1; x < image.width(); ++x) {
        for (int y = 0; y < image.height(); ++y) {
            QCOMPARE(image.pixel(x, y), qRgb(255, 255, 255));
        }
    }
    for (int y = bottom + 1; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            QCOMPARE(image.pixel(x, y), qRgb(255, 255, 255));
        }
    }
    // The header text is black on white.
    QRgb darkest = qRgb(255, 255, 255);
    for (int x = lineXs[0] + 1; x < lineXs[1]; ++x) {
        for (int y = lineYs[0] + 1; y < lineYs[1]; ++y) {
            darkest = std::min(darkest, image.pixel(x, y));
        }
    }
    QCOMPARE(darkest, qRgb(0, 0, 0));
}

void TestSheets::runeRowsStandLevelWithTheirBoxes()
{
    QTableWidget* info = Sheet(QStringLiteral("info"));
    QVERIFY(info);
    const QWidget* client = info->parentWidget();
    const auto rowTop = [&](int row) {
        return info->viewport()->mapTo(client, QPoint(0, info->rowViewportPosition(row))).y();
    };

    const auto* heading = client->findChild<QLabel*>(QStringLiteral("Label3"));
    QVERIFY(heading);
    const QHeaderView* headings = info->horizontalHeader();
    QCOMPARE(headings->mapTo(client, QPoint(0, 0)).y(), heading->y());
    QCOMPARE(headings->height(), heading->height());

    const QStringList& boxes = kResultBoxNames;
    for (int i = 0; i < boxes.size(); ++i) {
        const auto* box = client->findChild<QLineEdit*>(boxes[i]);
        QVERIFY(box);
        QCOMPARE(info->item(i, 0)->text().toLower(), boxes[i]);
        const double rowMiddle = rowTop(i) + info->rowHeight(i) / 2.0;
        const double boxMiddle = box->y() + box->height() / 2.0;
        // 30 to 60 twips above the middle of the box.
        QVERIFY2(boxMiddle - rowMiddle >= Px(30) && boxMiddle - rowMiddle <= Px(60),
                 qPrintable(boxes[i]));
    }
}

// Tab stops in the rune sheet once, between Calculate and Next, where its
// place in the tab order stands; its arrow keys go cell by cell (a screen
// reader reads each with its kind and heading) and change none, and Tab
// leaves it. A click on it leaves the focus where the user types.
void TestSheets::runeSheetReadByKeyboard()
{
    QTableWidget* sheet = Sheet(QStringLiteral("info"));
    QVERIFY(sheet);
    QTRY_VERIFY(QApplication::focusWidget());
    QStringList visited{QApplication::focusWidget()->objectName()};
    for (int i = 0; i < 3; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        visited.append(QApplication::focusWidget()->objectName());
    }
    QCOMPARE(visited, (QStringList{"exp", "lvl", "calc", "info"}));
    QCOMPARE(sheet->currentRow(), 0);
    QCOMPARE(sheet->currentColumn(), 0);
    for (Qt::Key key : {Qt::Key_Down, Qt::Key_Right, Qt::Key_Return, Qt::Key_F2, Qt::Key_Delete}) {
        QTest::keyClick(QApplication::focusWidget(), key);
    }
    QCOMPARE(QApplication::focusWidget(), sheet);                // no cell editor took it
    QCOMPARE(sheet->currentItem()->text(), QStringLiteral("2")); // Mind's level, unchanged
    QTest::keyClick(sheet, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("next"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("exp"));

    QTest::mouseClick(sheet->viewport(), Qt::LeftButton, {},
                      sheet->visualItemRect(sheet->item(3, 1)).center());
    QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("exp"));
}

void TestSheets::userActionsChangeNoCell_data()
{
    QTest::addColumn<QString>("sheet");
    QTest::addColumn<Cells>("cells");
    QTest::newRow("rune sheet") << "info" << RuneCells();
    QTest::newRow("multiples sheet") << "OLE1" << MultiplesCells();
}

void TestSheets::userActionsChangeNoCell()
{
    QFETCH(QString, sheet);
    QFETCH(Cells, cells);

    // Calculate through its button, then every other command by its shortcut.
    // Should one find fault with the inputs, its message box is dismissed with OK.
    QLineEdit* exp = Box(QStringLiteral("exp"));
    QLineEdit* lvl = Box(QStringLiteral("lvl"));
    QTest::keyClicks(exp, QStringLiteral("1000"));
    QTest::keyClicks(lvl, QStringLiteral("20"));
    ExpectMessageBox([this] { ClickAsUser(Button(QStringLiteral("calc"))); });
    for (const Qt::Key key : {Qt::Key_N, Qt::Key_I, Qt::Key_D, Qt::Key_S, Qt::Key_O}) {
        ExpectMessageBox([lvl, key] { QTest::keyClick(lvl, key, Qt::ControlModifier); });
    }
    exp->setFocus();

    // The user clicks, double-clicks and types into a cell.
    if (sheet == QLatin1String("OLE1")) {
        QVERIFY2(OpenMultiplesWithAltU(5000), "Alt+U did not bring up the multiples window");
        QVERIFY(QTest::qWaitForWindowExposed(form->multiplesWindow()));
    }
    QTableWidget* table = Sheet(sheet);
    QVERIFY(table);
    const QPoint cell = table->visualRect(table->model()->index(1, 1)).center();
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell);
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, cell);
    const QPoint heading(table->columnWidth(0) + table->columnWidth(1) / 2, 5);
    QTest::mouseClick(table->horizontalHeader()->viewport(), Qt::LeftButton, {}, heading);
    QWidget* typedInto = QApplication::focusWidget();
    QVERIFY(typedInto);
    for (const Qt::Key key :
         {Qt::Key_F2, Qt::Key_Right, Qt::Key_Down, Qt::Key_X, Qt::Key_Delete, Qt::Key_Return}) {
        QTest::keyClick(typedInto, key);
    }
    QVERIFY(table->findChildren<QLineEdit*>().isEmpty()); // no cell editor opened
    QVERIFY(table->selectedItems().isEmpty());
    if (sheet == QLatin1String("info")) {
        QCOMPARE(typedInto, exp); // the rune sheet never takes the focus
    }

    QCOMPARE(AccessibleCells(table), Spoken(cells));
    QCOMPARE(ShownCells(table), cells);
}

QTEST_MAIN(TestSheets)
#include "tst_sheets.moc"
