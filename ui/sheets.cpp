#include "sheets.h"

#include "runekinddisplay.h"
#include "skill.h"
#include "twips.h"

#include <QFontDatabase>
#include <QHeaderView>
#include <QPainter>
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

// Arial where it is installed; Liberation Sans has the same metrics. Looked
// up once: each font asking for a family that is not installed would start
// a search of every font on the system for a stand-in.
const QString& SheetFamily()
{
    static const QString family =
        QFontDatabase::families().contains(QStringLiteral("Arial"), Qt::CaseInsensitive)
            ? QStringLiteral("Arial")
            : QStringLiteral("Liberation Sans");
    return family;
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

// A fixed grid of text cells: nothing in it can be selected or edited, and it
// draws at its natural size from its top-left corner, with a one-pixel line on
// every row and column boundary, the outer edges included.
class Sheet : public QTableWidget {
  public:
    Sheet(std::span<const int> columnTwips, std::span<const int> rowTwips, QWidget* parent)
        : QTableWidget(parent)
    {
        // Hidden before there are rows and columns: shown headers would size
        // every section from its bold caption, loading fonts nothing draws with.
        horizontalHeader()->hide();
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

    // The headings sit in row 0 and the kinds in column 0, drawn as cells; the
    // hidden headers carry them as well, so that a screen reader reads every
    // cell with its kind and its heading.
    void LabelHeaders()
    {
        for (int column = 0; column < columnCount(); ++column) {
            setHorizontalHeaderItem(column, new QTableWidgetItem(item(0, column)->text()));
        }
        setVerticalHeaderItem(0, new QTableWidgetItem(QString()));
        for (int row = 1; row < rowCount(); ++row) {
            setVerticalHeaderItem(row, new QTableWidgetItem(item(row, 0)->text()));
        }
    }

  protected:
    // Each line is one pixel at 96 dpi and the same whole number of device
    // pixels at every scale: a line in device-independent pixels would come
    // out 1 or 2 device pixels wide at a scale of 1.5, in no pattern.
    void DrawGridLines(QPainter& painter, int right, int bottom) const
    {
        const qreal ratio = painter.device()->devicePixelRatio();
        const int width = std::max(1, qRound(ratio));
        auto device = [ratio](int pixel) { return qFloor(pixel * ratio); };
        painter.scale(1 / ratio, 1 / ratio); // from here on, in device pixels

        const int gridWidth = device(right) + width;
        const int gridHeight = device(bottom) + width;
        for (int column = 0; column < columnCount(); ++column) {
            painter.fillRect(device(columnViewportPosition(column)), 0, width, gridHeight,
                             GridColour());
        }
        painter.fillRect(device(right), 0, width, gridHeight, GridColour());
        for (int row = 0; row < rowCount(); ++row) {
            painter.fillRect(0, device(rowViewportPosition(row)), gridWidth, width, GridColour());
        }
        painter.fillRect(0, device(bottom), gridWidth, width, GridColour());
    }

    void paintEvent(QPaintEvent* event) override
    {
        QTableWidget::paintEvent(event);

        const int lastColumn = columnCount() - 1;
        const int lastRow = rowCount() - 1;
        const int right = columnViewportPosition(lastColumn) + columnWidth(lastColumn);
        const int bottom = rowViewportPosition(lastRow) + rowHeight(lastRow);

        QPainter painter(viewport());
        DrawGridLines(painter, right, bottom);
    }
};

} // namespace

QTableWidget* MakeRuneSheet(QWidget* parent)
{
    static constexpr std::array kColumnTwips{1110, 1920, 1515};
    // The headings, then each kind's row, level with its result box.
    static constexpr auto kRowTwips = [] {
        std::array<int, kRuneKindCount + 1> rows{360};
        for (std::size_t i = 0; i < kRuneKindCount; ++i) {
            rows[i + 1] = kRuneKindDisplays[i].sheetRowTwips;
        }
        return rows;
    }();

    auto* sheet = new Sheet(kColumnTwips, kRowTwips, parent);
    sheet->setAccessibleName(QStringLiteral("Rune reference"));
    // A reference to look at: clicking it leaves the focus in the box being typed in.
    sheet->setFocusPolicy(Qt::NoFocus);

    const QFont header = SheetFont(14, true);
    const QFont body = SheetFont(14, false);
    sheet->setFont(body);
    const std::array headings{QStringLiteral("Rune"), QStringLiteral("Required Lvl"),
                              QStringLiteral("EXP Each")};
    for (int column = 0; column < 3; ++column) {
        sheet->SetCell(0, column, headings[static_cast<std::size_t>(column)], header,
                       Qt::AlignHCenter);
    }
    int row = 1;
    for (const RuneKind& kind : kRuneKinds) {
        const QString name = QString::fromUtf8(kind.name.data(), std::ssize(kind.name));
        sheet->SetCell(row, 0, name, body, Qt::AlignLeft);
        sheet->SetCell(row, 1, NumberCell(kind.unlockLvl), body, Qt::AlignHCenter);
        sheet->SetCell(row, 2, NumberCell(kind.expEach), body, Qt::AlignHCenter);
        ++row;
    }
    sheet->LabelHeaders();
    return sheet;
}

QTableWidget* MakeMultiplesSheet(QWidget* parent)
{
    static constexpr std::array kColumnTwips{1185, 735, 705, 690, 675, 675,
                                             645,  630, 570, 615, 750};
    // The headings, then a row for each kind that makes two runes at once
    // from some level on; N runes come at N - 1 times that level, up to 99.
    static constexpr auto kRowTwips = [] {
        constexpr auto rows = 1 + std::ranges::count_if(kRuneKindDisplays, [](const auto& kind) {
                                  return kind.twoRunesLvl > 0;
                              });
        std::array<int, rows> twips{};
        twips.fill(405);
        return twips;
    }();
    constexpr int kMostRunes = 10;

    auto* sheet = new Sheet(kColumnTwips, kRowTwips, parent);
    sheet->setAccessibleName(QStringLiteral("Multiples"));

    const QFont header = SheetFont(16, true);
    const QFont body = SheetFont(16, false);
    sheet->setFont(body);
    sheet->SetCell(0, 0, QStringLiteral("Rune"), header, Qt::AlignHCenter);
    for (int runes = 1; runes <= kMostRunes; ++runes) {
        sheet->SetCell(0, runes, QStringLiteral("%1x").arg(runes), header, Qt::AlignHCenter);
    }
    int row = 1;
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
    sheet->LabelHeaders();
    return sheet;
}
