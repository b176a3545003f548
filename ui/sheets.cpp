#include "sheets.h"

#include "fonts.h"
#include "runekinddisplay.h"
#include "skill.h"
#include "twips.h"

#include <QHeaderView>
#include <QPainter>
#include <QStyleOptionViewItem>
#include <QTableWidget>
#include <QtMath>

#include <algorithm>
#include <array>
#include <span>

namespace {

QColor GridColour()
{
    return {192, 192, 192};
}

QFont SheetFont(int points, bool header)
{
    QFont font(SheetFamily());
    font.setStyleHint(QFont::SansSerif);
    font.setPointSize(points);
    font.setBold(header);
    font.setUnderline(header);
    return font;
}

// Numbers in their shortest form: "14", "5.5".
QString NumberCell(double value)
{
    return QString::number(value);
}

// Each line is one pixel at 96 dpi and the same whole number of device pixels
// at every scale: a line in device-independent pixels would come out 1 or 2
// device pixels wide at a scale of 1.5, in no pattern. Lines stand at each of
// `xs` and `ys`; the upright ones reach down to `bottom`.
void DrawGridLines(QPainter& painter, const QList<int>& xs, const QList<int>& ys, int bottom)
{
    const qreal ratio = painter.device()->devicePixelRatio();
    const int width = std::max(1, qRound(ratio));
    auto device = [ratio](int pixel) { return qFloor(pixel * ratio); };
    painter.scale(1 / ratio, 1 / ratio); // from here on, in device pixels

    const int gridWidth = device(xs.last()) + width;
    const int gridHeight = device(bottom) + width;
    for (int x : xs) {
        painter.fillRect(device(x), 0, width, gridHeight, GridColour());
    }
    for (int y : ys) {
        painter.fillRect(0, device(y), gridWidth, width, GridColour());
    }
}

class Sheet;

// The row of headings above the kinds, drawn as the cells below it are drawn.
// Being the table's header, it is no row of the table a screen reader reads:
// there, the headings name the columns and the kinds are rows 1 to n.
class SheetHeadings : public QHeaderView {
  public:
    SheetHeadings(Sheet* sheet, int height);

    QSize sizeHint() const override { return {length(), rowHeight}; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    Sheet* sheet;
    int rowHeight;
};

// A fixed grid of text cells under a row of headings: nothing in it can be
// selected or edited, and it draws at its natural size from its top-left
// corner, with a one-pixel line on every row and column boundary, the outer
// edges included.
class Sheet : public QTableWidget {
  public:
    Sheet(std::span<const int> columnTwips, int headingTwips, std::span<const int> rowTwips,
          QWidget* parent)
        : QTableWidget(parent)
    {
        // The kinds' header stays hidden: the kinds are drawn as cells. Both
        // headers get their sizes before there are rows and columns, so that
        // no section is ever sized from a caption, loading fonts for nothing.
        setHorizontalHeader(new SheetHeadings(this, Px(headingTwips)));
        verticalHeader()->hide();
        horizontalHeader()->setMinimumSectionSize(1);
        verticalHeader()->setMinimumSectionSize(1);
        setRowCount(static_cast<int>(rowTwips.size()));
        setColumnCount(static_cast<int>(columnTwips.size()));
        for (int column = 0; column < columnCount(); ++column) {
            setColumnWidth(column, Px(columnTwips[static_cast<std::size_t>(column)]));
        }
        for (int row = 0; row < rowCount(); ++row) {
            setRowHeight(row, Px(rowTwips[static_cast<std::size_t>(row)]));
        }

        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setShowGrid(false); // Qt's grid has no outer edges; paintEvent draws the lines
        setWordWrap(false);
        setTextElideMode(Qt::ElideNone);
        setEditTriggers(QAbstractItemView::NoEditTriggers);
        setSelectionMode(QAbstractItemView::NoSelection);

        QPalette colours = palette();
        colours.setColor(QPalette::Base, Qt::white);
        colours.setColor(QPalette::Text, Qt::black);
        setPalette(colours);
        horizontalHeader()->setPalette(colours);
    }

    void SetHeading(int column, const QString& text, const QFont& font)
    {
        auto* heading = new QTableWidgetItem(text);
        heading->setFont(font);
        heading->setTextAlignment(Qt::AlignHCenter | Qt::AlignBottom);
        setHorizontalHeaderItem(column, heading);
    }

    // Fills one cell; every cell gets an item so that empty ones are as fixed
    // as the rest.
    void SetCell(int row, int column, const QString& text, const QFont& font,
                 Qt::Alignment horizontal)
    {
        auto* cell = new QTableWidgetItem(text);
        if (text.isEmpty()) {
            cell->setData(Qt::AccessibleTextRole, QStringLiteral("empty"));
        }
        cell->setFlags(Qt::ItemIsEnabled);
        cell->setFont(font);
        cell->setTextAlignment(horizontal | Qt::AlignBottom);
        setItem(row, column, cell);
    }

    // The kinds in column 0 name the rows as well, in the hidden header, so
    // that a screen reader reads every cell with its kind and its heading.
    void NameRowsByKind()
    {
        for (int row = 0; row < rowCount(); ++row) {
            setVerticalHeaderItem(row, new QTableWidgetItem(item(row, 0)->text()));
        }
    }

    // The left edges of the columns and the right edge of the last one.
    QList<int> ColumnEdges() const
    {
        QList<int> edges;
        for (int column = 0; column < columnCount(); ++column) {
            edges.append(columnViewportPosition(column));
        }
        edges.append(edges.last() + columnWidth(columnCount() - 1));
        return edges;
    }

    // A heading as a cell of its column would show it.
    void PaintHeading(QPainter& painter, const QRect& rect, int column) const
    {
        const QTableWidgetItem* heading = horizontalHeaderItem(column);
        QStyleOptionViewItem option;
        initViewItemOption(&option);
        option.state &= ~QStyle::State_HasFocus;
        option.rect = rect;
        option.font = heading->font();
        option.fontMetrics = QFontMetrics(option.font);
        option.displayAlignment = Qt::Alignment(heading->textAlignment());
        option.text = heading->text();
        option.features |= QStyleOptionViewItem::HasDisplay;
        style()->drawControl(QStyle::CE_ItemViewItem, &option, &painter, this);
    }

  protected:
    void paintEvent(QPaintEvent* event) override
    {
        QTableWidget::paintEvent(event);

        QList<int> rowEdges;
        for (int row = 0; row < rowCount(); ++row) {
            rowEdges.append(rowViewportPosition(row));
        }
        rowEdges.append(rowEdges.last() + rowHeight(rowCount() - 1));

        QPainter painter(viewport());
        DrawGridLines(painter, ColumnEdges(), rowEdges, rowEdges.last());
    }
};

SheetHeadings::SheetHeadings(Sheet* sheet, int height)
    : QHeaderView(Qt::Horizontal, sheet), sheet(sheet), rowHeight(height)
{
    setSectionResizeMode(QHeaderView::Fixed);
    setSectionsClickable(false);
    setHighlightSections(false);
    viewport()->setBackgroundRole(QPalette::Base);
}

void SheetHeadings::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(viewport());
    for (int column = 0; column < count(); ++column) {
        const QRect rect(sectionViewportPosition(column), 0, sectionSize(column), height());
        sheet->PaintHeading(painter, rect, column);
    }
    // The line above the kinds' first row is the table's own top line.
    DrawGridLines(painter, sheet->ColumnEdges(), {0}, height());
}

} // namespace

QTableWidget* MakeRuneSheet(QWidget* parent)
{
    static constexpr std::array kColumnTwips{1110, 1920, 1515};
    // Each kind's row stands level with its result box.
    static constexpr auto kRowTwips = [] {
        std::array<int, kRuneKindCount> rows{};
        for (std::size_t i = 0; i < kRuneKindCount; ++i) {
            rows[i] = kRuneKindDisplays[i].sheetRowTwips;
        }
        return rows;
    }();

    auto* sheet = new Sheet(kColumnTwips, kRuneSheetHeadingTwips, kRowTwips, parent);
    sheet->setAccessibleName(QStringLiteral("Rune reference"));
    // Reached by Tab between Calculate and Next, where its place in the tab
    // order stands, so that the keyboard can read it cell by cell with the
    // arrow keys, as a screen reader follows them; Tab leaves it again. A
    // reference to look at: clicking it leaves the focus in the box being
    // typed in.
    sheet->setFocusPolicy(Qt::TabFocus);
    sheet->setTabKeyNavigation(false);

    const QFont header = SheetFont(14, true);
    const QFont body = SheetFont(14, false);
    sheet->setFont(body);
    const std::array headings{QStringLiteral("Rune"), QStringLiteral("Required Lvl"),
                              QStringLiteral("EXP Each")};
    for (int column = 0; column < 3; ++column) {
        sheet->SetHeading(column, headings[static_cast<std::size_t>(column)], header);
    }
    int row = 0;
    for (const RuneKind& kind : kRuneKinds) {
        const QString name = QString::fromUtf8(kind.name.data(), std::ssize(kind.name));
        sheet->SetCell(row, 0, name, body, Qt::AlignLeft);
        sheet->SetCell(row, 1, NumberCell(kind.unlockLvl), body, Qt::AlignHCenter);
        sheet->SetCell(row, 2, NumberCell(kind.expEach), body, Qt::AlignHCenter);
        ++row;
    }
    sheet->NameRowsByKind();
    return sheet;
}

QTableWidget* MakeMultiplesSheet(QWidget* parent)
{
    static constexpr std::array kColumnTwips{1185, 735, 705, 690, 675, 675,
                                             645,  630, 570, 615, 750};
    // A row for each kind that makes two runes at once from some level on;
    // N runes come at N - 1 times that level, up to kMaxLevel.
    static constexpr auto kRowTwips = [] {
        std::array<int, kMultiplesRowCount> twips{};
        twips.fill(kMultiplesRowTwips);
        return twips;
    }();
    constexpr int kMostRunes = 10;

    auto* sheet = new Sheet(kColumnTwips, kMultiplesRowTwips, kRowTwips, parent);
    sheet->setAccessibleName(QStringLiteral("Multiples"));

    const QFont header = SheetFont(16, true);
    const QFont body = SheetFont(16, false);
    sheet->setFont(body);
    sheet->SetHeading(0, QStringLiteral("Rune"), header);
    for (int runes = 1; runes <= kMostRunes; ++runes) {
        sheet->SetHeading(runes, QStringLiteral("%1x").arg(runes), header);
    }
    int row = 0;
    for (std::size_t i = 0; i < kRuneKindCount; ++i) {
        const int twoRunesLvl = kRuneKindDisplays[i].twoRunesLvl;
        if (twoRunesLvl == 0) {
            continue;
        }
        const std::string_view name = kRuneKinds[i].name;
        sheet->SetCell(row, 0, QString::fromUtf8(name.data(), std::ssize(name)), body,
                       Qt::AlignHCenter);
        sheet->SetCell(row, 1, NumberCell(kRuneKinds[i].unlockLvl), body, Qt::AlignHCenter);
        for (int runes = 2; runes <= kMostRunes; ++runes) {
            const int level = (runes - 1) * twoRunesLvl;
            sheet->SetCell(row, runes, level <= kMaxLevel ? NumberCell(level) : QString(), body,
                           Qt::AlignHCenter);
        }
        ++row;
    }
    sheet->NameRowsByKind();
    return sheet;
}
