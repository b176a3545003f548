// The main window: its controls, menus and shortcuts, the keyboard, start-up
// and shut-down, what a screen reader hears, and the layout at any scale.
// CTest runs it at scale 1 and again with QT_SCALE_FACTOR=1.25, 1.5 and 2.
#include "form2.h"
#include "mainwindowtest.h"
#include "messagebox.h"
#include "sheetgrid.h"
#include "threadwork.h"

#include <QAccessible>
#include <QAction>
#include <QClipboard>
#include <QFile>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QStyleOption>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <climits>
#include <memory>
#include <optional>
#include <utility>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace {

QRect Twips(int left, int top, int width, int height)
{
    return {left / 15, top / 15, width / 15, height / 15};
}

// The menu font of the system's settings, which every program's menus show:
// its family and its height in pixels. Windows' only.
std::optional<std::pair<QString, int>> SystemMenuFont()
{
#ifdef Q_OS_WIN
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, metrics.cbSize, &metrics, 0)) {
        const LOGFONTW& font = metrics.lfMenuFont;
        return std::pair{QString::fromWCharArray(font.lfFaceName), qAbs(int(font.lfHeight))};
    }
#endif
    return std::nullopt;
}

QSize ClientSize()
{
    return Twips(0, 0, 8130, RuneSheetHeightTwips() + 45).size();
}

QByteArray TableText()
{
    QFile file(QStringLiteral(HALVEX_SOURCE_DIR "/resources/exptable.txt"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Where the widget draws its caption or text, in its own coordinates, and the
// area it may draw it in.
struct TextPlace {
    QRect text;
    QRect area;
};

TextPlace PlaceOfText(QWidget* widget)
{
    const QFontMetrics fm = widget->fontMetrics();
    if (auto* label = qobject_cast<QLabel*>(widget)) {
        const QRect area = label->contentsRect();
        return {
            label->style()->itemTextRect(fm, area, int(label->alignment()), true, label->text()),
            area};
    }
    if (auto* button = qobject_cast<QPushButton*>(widget)) {
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        const QRect area =
            button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
        const QSize size(fm.horizontalAdvance(button->text()), fm.height());
        return {QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size, area), area};
    }
    auto* box = qobject_cast<QLineEdit*>(widget);
    Q_ASSERT(box);
    QStyleOptionFrame option;
    option.initFrom(box);
    option.lineWidth = box->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, box);
    // QLineEdit keeps 2 pixels clear on either side of its text.
    const QRect area = box->style()
                           ->subElementRect(QStyle::SE_LineEditContents, &option, box)
                           .marginsRemoved(box->textMargins())
                           .adjusted(2, 0, -2, 0);
    const QSize size(fm.horizontalAdvance(box->text()), fm.height());
    return {QStyle::alignedRect(Qt::LeftToRight, box->alignment(), size, area), area};
}

// The family the window must show, never Qt's guess for a missing family:
// MS Sans Serif where it is scalable; else Microsoft Sans Serif, its scalable
// successor, which every Windows has; else Liberation Sans (Linux; Wine, whose
// MS Sans Serif is a bitmap font as Windows' own is, and which has no
// Microsoft Sans Serif). Empty where none of them is installed.
QString WindowFamilyHere()
{
    const QStringList installed = QFontDatabase::families();
    const auto has = [&installed](const QString& family) {
        return installed.contains(family, Qt::CaseInsensitive);
    };
    const QString msSansSerif = QStringLiteral("MS Sans Serif");
    if (has(msSansSerif) && QFontDatabase::isSmoothlyScalable(msSansSerif)) {
        return msSansSerif;
    }
    for (const QString& family :
         {QStringLiteral("Microsoft Sans Serif"), QStringLiteral("Liberation Sans")}) {
        if (has(family)) {
            return family;
        }
    }
    return {};
}

// The sheets' family: Arial, else Liberation Sans, of the same metrics.
QString SheetFamilyHere()
{
    return QFontDatabase::families().contains(QStringLiteral("Arial"), Qt::CaseInsensitive)
               ? QStringLiteral("Arial")
               : QStringLiteral("Liberation Sans");
}

double Scale()
{
    return qEnvironmentVariable("QT_SCALE_FACTOR", QStringLiteral("1")).toDouble();
}

QImage Rgb32(const QImage& image)
{
    return image.convertToFormat(QImage::Format_RGB32);
}

// Runs of device pixels that are silver all along the grid: the columns (or,
// with `rows`, the rows) of the gridlines, as first pixel and width.
QList<QPair<int, int>> GridLineRuns(const QImage& image, bool rows)
{
    const QRgb silver = qRgb(192, 192, 192);
    auto at = [&](int along, int across) {
        return rows ? image.pixel(across, along) : image.pixel(along, across);
    };
    const int length = rows ? image.height() : image.width();
    const int breadth = rows ? image.width() : image.height();
    // The first line runs along the grid's whole extent from its corner.
    int extent = 0;
    while (extent < breadth && at(0, extent) == silver) {
        ++extent;
    }
    QList<QPair<int, int>> runs;
    for (int i = 0; i < length; ++i) {
        bool line = extent > 0;
        for (int j = 0; j < extent && line; ++j) {
            line = at(i, j) == silver;
        }
        if (!line) {
            continue;
        }
        if (!runs.isEmpty() && runs.last().first + runs.last().second == i) {
            ++runs.last().second;
        } else {
            runs.append({i, 1});
        }
    }
    return runs;
}

} // namespace

class TestForm1 : public MainWindowTest {
    Q_OBJECT

  private:
    // Runs the event loop until something ends it; -1 if nothing did within 5 s.
    static int RunEventLoopAfter(const std::function<void()>& step)
    {
        QTimer::singleShot(0, step);
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(-1); });
        guard.start(5000);
        return QApplication::exec();
    }

  private slots:
    void initTestCase()
    {
        // Only the window itself may end the event loop.
        QApplication::setQuitOnLastWindowClosed(false);
        qInfo("The window's font here: %s, the sheets' %s, in the %s style",
              qPrintable(WindowFamilyHere()), qPrintable(SheetFamilyHere()),
              qPrintable(QApplication::style()->name()));
    }

    void window()
    {
        QCOMPARE(form->objectName(), QStringLiteral("Form1"));
        QCOMPARE(form->windowTitle(), QStringLiteral("Zelvorn's Halvex Calculator v1.1"));

        // A top-level window of its own, so it has a taskbar button; it can be
        // minimised and closed but not maximised.
        QCOMPARE(form->parentWidget(), nullptr);
        QCOMPARE(form->windowType(), Qt::Window);
        const Qt::WindowFlags flags = form->windowFlags();
        QVERIFY(flags.testFlag(Qt::WindowTitleHint));
        QVERIFY(flags.testFlag(Qt::WindowSystemMenuHint));
        QVERIFY(flags.testFlag(Qt::WindowMinimizeButtonHint));
        QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
        QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));

        // The client area below the menu bar is 8130 twips wide and reaches 45
        // below the rune sheet's region.
        QWidget* client = form->centralWidget();
        QCOMPARE(client->size(), ClientSize());
        QCOMPARE(client->y(), form->menuBar()->geometry().bottom() + 1);
        QCOMPARE(form->size(), QSize(542, form->menuBar()->height() + ClientSize().height()));

        // Fixed single border: the size cannot change.
        QCOMPARE(form->minimumSize(), form->size());
        QCOMPARE(form->maximumSize(), form->size());
        const QSize fixed = form->size();
        form->resize(800, 600);
        QCOMPARE(form->size(), fixed);

        const QPoint offCentre =
            form->frameGeometry().center() - form->screen()->availableGeometry().center();
        QVERIFY2(qAbs(offCentre.x()) <= 1 && qAbs(offCentre.y()) <= 1,
                 qPrintable(QStringLiteral("off by %1, %2").arg(offCentre.x()).arg(offCentre.y())));
    }

    // Built from only the images Qt shows of the icon file: the same sizes,
    // the same pixels.
    void windowIconIsTheIconFiles()
    {
        const QIcon file(QStringLiteral(":/halvex.ico"));
        const QIcon shown = form->windowIcon();
        QCOMPARE(shown.availableSizes(), file.availableSizes());
        QCOMPARE(shown.availableSizes().size(), 4);
        for (const QSize& size : file.availableSizes()) {
            QCOMPARE(shown.pixmap(size).toImage(), file.pixmap(size).toImage());
        }
    }

    // Where each control lives, its font and, for a text box, how it takes
    // input. Their places and sizes are drawn in docs/screenshot*.png, which
    // tst_pictures pins pixel for pixel; extentsNoPictureShows has the rest.
    void controls_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("parent");
        QTest::addColumn<double>("points");
        QTest::addColumn<bool>("bold");

        const QString window; // the client area below the menu bar has no name
        const QString frame = QStringLiteral("Frame1");
        auto row = [](const char* name) -> QTestData& { return QTest::newRow(name) << name; };
        row("Picture1") << window << 8.0 << false;
        row("Frame1") << window << 8.0 << false;
        row("Label1") << frame << 8.0 << false;
        row("exp") << frame << 12.0 << false;
        row("Label2") << frame << 8.0 << false;
        row("dec") << frame << 9.75 << false;
        row("lvl") << frame << 12.0 << false;
        row("inc") << frame << 9.75 << false;
        row("next") << frame << 8.0 << false;
        row("calc") << window << 8.0 << false;
        row("Label4") << window << 13.5 << true;
        row("clvl") << window << 13.5 << false;
        row("info") << window << 14.0 << false; // its own font
        row("Label3") << window << 13.5 << true;
        for (const QString& name : kResultBoxNames) {
            QTest::newRow(qPrintable(name)) << name << window << 13.5 << false;
        }
        row("txtData") << window << 8.0 << false;
    }
    void controls()
    {
        QFETCH(QString, name);
        QFETCH(QString, parent);
        QFETCH(double, points);
        QFETCH(bool, bold);

        QWidget* control = Find(name);
        QVERIFY(control);
        QCOMPARE(control->parentWidget()->objectName(), parent);

        const QFont font = control->font();
        QCOMPARE(font.pointSizeF(), points);
        QCOMPARE(font.bold(), bold);
        const QString family =
            name == QLatin1String("info") ? SheetFamilyHere() : WindowFamilyHere();
        QVERIFY2(!family.isEmpty(), "none of MS Sans Serif, Microsoft Sans Serif and Liberation "
                                    "Sans is installed");
        QCOMPARE(QFontInfo(font).family(), family);
        QCOMPARE(QFontInfo(font).bold(), bold);

        if (auto* box = qobject_cast<QLineEdit*>(control)) {
            QCOMPARE(box->alignment(), Qt::AlignCenter);
            QCOMPARE(box->text(), QString());
            const bool input = name == QLatin1String("exp") || name == QLatin1String("lvl");
            QCOMPARE(box->isReadOnly(), !input);
            // The read-only boxes can be clicked into but Tab passes them by.
            QCOMPARE(box->focusPolicy(), input ? Qt::StrongFocus : Qt::ClickFocus);
        }
    }

    // The places and sizes that no picture shows: the borderless frame, the
    // edges of a label that its text does not reach (the text stands at the
    // top, at the left edge in Label1 and Label2, and the box below covers the
    // label's lower part), and the hidden table box. A screen reader still
    // reports them as the controls' bounds.
    void extentsNoPictureShows_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("place"); // in the parent, from twips
        QTest::newRow("Frame1") << "Frame1" << Twips(0, 1680, 1695, 2325);
        QTest::newRow("Label1") << "Label1" << Twips(105, 945, 1485, 330);
        QTest::newRow("Label2") << "Label2" << Twips(105, 1575, 1275, 225);
        QTest::newRow("Label4") << "Label4" << Twips(0, 5040, 1695, 360);
        QTest::newRow("txtData") << "txtData" << Twips(6405, 2100, 1590, 2280);
    }
    void extentsNoPictureShows()
    {
        QFETCH(QString, name);
        QFETCH(QRect, place);
        QWidget* control = Find(name);
        QVERIFY(control);
        QCOMPARE(control->geometry(), place);
    }

    void initialLook()
    {
        // Air starts blue, every other box black.
        for (const QString& name : kResultBoxNames) {
            const QColor expected =
                name == QLatin1String("air") ? QColor(0, 0, 255) : QColor(0, 0, 0);
            QCOMPARE(Box(name)->palette().color(QPalette::Text), expected);
        }
        QCOMPARE(Box(QStringLiteral("clvl"))->palette().color(QPalette::Text), QColor(0, 0, 0));

        QCOMPARE(Find<QLabel>(QStringLiteral("Label1"))->text(),
                 QStringLiteral("Current Experience:"));
        QCOMPARE(Find<QLabel>(QStringLiteral("Label2"))->text(), QStringLiteral("Desired Level:"));
        QCOMPARE(Find<QLabel>(QStringLiteral("Label3"))->text(), QStringLiteral("# Required"));
        QCOMPARE(Find<QLabel>(QStringLiteral("Label4"))->text(), QStringLiteral("Current Lvl"));
        QCOMPARE(Find<QPushButton>(QStringLiteral("dec"))->text(), QStringLiteral("-"));
        QCOMPARE(Find<QPushButton>(QStringLiteral("inc"))->text(), QStringLiteral("+"));
        QCOMPARE(Find<QPushButton>(QStringLiteral("next"))->text(), QStringLiteral("Next"));
        QCOMPARE(Find<QPushButton>(QStringLiteral("calc"))->text(), QStringLiteral("Calculate"));
        QVERIFY(Find(QStringLiteral("Frame1"))->isVisible());
    }

    // The hidden box carries the experience table text, CR LF line ends and all.
    void txtDataCarriesTheTable()
    {
        auto* data = Find<QPlainTextEdit>(QStringLiteral("txtData"));
        QVERIFY(!data->isVisible());
        QVERIFY(data->isReadOnly());
        QCOMPARE(data->focusPolicy(), Qt::NoFocus);
        QCOMPARE(data->document()->blockCount(), 100); // 99 lines and the empty one after
        const QByteArray text = TableText();
        QCOMPARE(text.size(), 733);
        QCOMPARE(data->toPlainText().replace(u'\n', QStringLiteral("\r\n")).toLatin1(), text);
    }

    void tabOrder()
    {
        QCOMPARE(Focused(), Box(QStringLiteral("exp")));
        const QStringList forward{QStringLiteral("lvl"), QStringLiteral("calc"),
                                  QStringLiteral("info"), QStringLiteral("next"),
                                  QStringLiteral("exp")};
        for (const QString& name : forward) {
            QTest::keyClick(Focused(), Qt::Key_Tab);
            QCOMPARE(Focused(), Find(name));
        }
        const QStringList backward{QStringLiteral("next"), QStringLiteral("info"),
                                   QStringLiteral("calc"), QStringLiteral("lvl"),
                                   QStringLiteral("exp")};
        for (const QString& name : backward) {
            QTest::keyClick(Focused(), Qt::Key_Backtab, Qt::ShiftModifier);
            QCOMPARE(Focused(), Find(name));
        }
    }

    // Enter and Esc press no button: the window has no default or cancel button.
    void enterAndEscPressNothing()
    {
        QList<std::shared_ptr<QSignalSpy>> spies;
        for (QAction* action : form->findChildren<QAction*>()) {
            spies << std::make_shared<QSignalSpy>(action, &QAction::triggered);
        }
        for (QPushButton* button : form->findChildren<QPushButton*>()) {
            spies << std::make_shared<QSignalSpy>(button, &QPushButton::clicked);
        }
        for (const char* name : {"exp", "lvl"}) {
            Box(QLatin1String(name))->setFocus();
            const SeenMessageBox seen = ExpectMessageBox([] {
                for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
                    QTest::keyClick(Focused(), key);
                }
            });
            QCOMPARE(seen.count, 0);
        }
        for (const auto& spy : spies) {
            QCOMPARE(spy->count(), 0);
        }
        QVERIFY(form->isVisible());
    }

    void menus()
    {
        QStringList bar;
        for (QAction* entry : form->menuBar()->actions()) {
            const QString name = entry->menu() ? entry->menu()->objectName() : entry->objectName();
            bar << name + u'|' + entry->text();
            if (QMenu* menu = entry->menu()) {
                for (QAction* item : menu->actions()) {
                    QVERIFY(!item->isSeparator());
                    bar << QStringLiteral("  %1|%2|%3")
                               .arg(item->objectName(), item->text(),
                                    item->shortcut().toString(QKeySequence::PortableText));
                }
            }
        }
        const QStringList expected{
            QStringLiteral("Main|&Main"),
            QStringLiteral("  mnuSave|Save|Ctrl+S"),
            QStringLiteral("  mnuOpen|Open|Ctrl+O"),
            QStringLiteral("  mnuExit|Exit|"),
            QStringLiteral("mnuHot|&Hotkeys"),
            QStringLiteral("  mnuCalc|Calculate|Ctrl+C"),
            QStringLiteral("  mnuNext|Next|Ctrl+N"),
            QStringLiteral("  mnuDec|Decrease|Ctrl+D"),
            QStringLiteral("  mnuInc|Increase|Ctrl+I"),
            QStringLiteral("mnuMultiple|M&ultiple"),
        };
        QCOMPARE(bar, expected);
        QVERIFY(!Action(QStringLiteral("mnuMultiple"))->menu());
    }

    // On Windows the menu bar shows the font of its menus, the system's menu
    // font, as every program's menu bar does. What the font system draws for
    // that font is its own affair (Qt 6.8's DirectWrite under Wine 10 draws
    // the C059 it finds for Tahoma).
    void menuBarInTheSystemMenuFont()
    {
        if (QGuiApplication::platformName() != QLatin1String("windows")) {
            QSKIP("only Qt's windows platform has the system's menu font");
        }
        Box(QStringLiteral("exp"))->setFocus();
        QTest::keyClick(Focused(), Qt::Key_M, Qt::AltModifier);
        QWidget* popup = QApplication::activePopupWidget();
        QVERIFY(popup);
        const QFontInfo menu(popup->font());
        QTest::keyClick(popup, Qt::Key_Escape);
        const QFontInfo bar(form->menuBar()->font());
        QCOMPARE(bar.family(), menu.family());
        QCOMPARE(bar.pixelSize(), menu.pixelSize());
        QCOMPARE(bar.bold(), menu.bold());
        const auto system = SystemMenuFont();
        QVERIFY(system);
        QCOMPARE(form->menuBar()->font().family(), system->first);
        QCOMPARE(bar.pixelSize(), system->second);
    }

    void accessKeys_data()
    {
        QTest::addColumn<QString>("focus");
        QTest::newRow("in exp") << "exp";
        QTest::newRow("in lvl") << "lvl";
    }
    void accessKeys()
    {
        QFETCH(QString, focus);
        for (auto [key, menu] : {std::pair{Qt::Key_M, "Main"}, std::pair{Qt::Key_H, "mnuHot"}}) {
            Box(focus)->setFocus();
            QTest::keyClick(Focused(), key, Qt::AltModifier);
            QWidget* popup = QApplication::activePopupWidget();
            QVERIFY2(popup, menu);
            QCOMPARE(popup->objectName(), QLatin1String(menu));
            QTest::keyClick(popup, Qt::Key_Escape);
            QTRY_COMPARE(QApplication::activePopupWidget(), nullptr);
        }
        Box(focus)->setFocus();
        QSignalSpy multiple(Action(QStringLiteral("mnuMultiple")), &QAction::triggered);
        QTest::keyClick(Focused(), Qt::Key_U, Qt::AltModifier);
        QCOMPARE(multiple.count(), 1);
    }

    // Each Ctrl shortcut runs its command wherever the focus is, even where a
    // box would keep the key for itself (Ctrl+C is Copy in a line edit).
    void shortcuts_data()
    {
        QTest::addColumn<QString>("focus");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("action");
        const std::pair<Qt::Key, const char*> keys[] = {
            {Qt::Key_C, "mnuCalc"}, {Qt::Key_N, "mnuNext"}, {Qt::Key_D, "mnuDec"},
            {Qt::Key_I, "mnuInc"},  {Qt::Key_S, "mnuSave"}, {Qt::Key_O, "mnuOpen"},
        };
        for (const char* focus : {"exp", "lvl", "clvl", "soul", "info", "calc"}) {
            for (auto [key, action] : keys) {
                QTest::addRow("Ctrl+%c in %s", char(key), focus) << focus << int(key) << action;
            }
        }
    }
    void shortcuts()
    {
        QFETCH(QString, focus);
        QFETCH(int, key);
        QFETCH(QString, action);

        Box(QStringLiteral("exp"))->setText(QStringLiteral("1000"));
        Box(QStringLiteral("lvl"))->setText(QStringLiteral("20"));
        Find(focus)->setFocus();
        QCOMPARE(Focused(), Find(focus));

        QList<std::shared_ptr<QSignalSpy>> spies;
        for (QAction* a : form->findChildren<QAction*>()) {
            spies << std::make_shared<QSignalSpy>(a, &QAction::triggered);
        }
        QSignalSpy triggered(Action(action), &QAction::triggered);
        ExpectMessageBox([&] { QTest::keyClick(Focused(), Qt::Key(key), Qt::ControlModifier); });
        QCOMPARE(triggered.count(), 1);
        int all = 0;
        for (const auto& spy : spies) {
            all += int(spy->count());
        }
        QCOMPARE(all, 1); // and nothing else
    }

    // A menu item added later needs no second edit: its shortcut works from
    // every control too, even one that has a use for the key (Ctrl+A selects
    // the text of a line edit).
    void aNewItemsShortcutWorksEverywhere_data()
    {
        QTest::addColumn<QString>("menu");
        QTest::addColumn<QString>("focus");
        for (const char* focus : {"exp", "lvl", "clvl", "soul", "info", "calc"}) {
            QTest::addRow("Hotkeys item, in %s", focus) << "mnuHot" << focus;
        }
        QTest::newRow("item of a new menu, in exp") << ""
                                                    << "exp";
    }
    void aNewItemsShortcutWorksEverywhere()
    {
        QFETCH(QString, menu);
        QFETCH(QString, focus);
        QMenu* into =
            menu.isEmpty() ? form->menuBar()->addMenu(QStringLiteral("&Extra")) : Find<QMenu>(menu);
        QAction* item = into->addAction(QStringLiteral("Select"));
        item->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_A));
        Box(QStringLiteral("exp"))->setText(QStringLiteral("1000"));
        Find(focus)->setFocus();
        QCOMPARE(Focused(), Find(focus));

        QSignalSpy triggered(item, &QAction::triggered);
        QTest::keyClick(Focused(), Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(triggered.count(), 1);
        QCOMPARE(Box(QStringLiteral("exp"))->selectedText(), QString());
    }

    // The shortcut filter leaves every other key to the boxes.
    void editingKeys_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("exp") << "exp";
        QTest::newRow("lvl") << "lvl";
    }
    void editingKeys()
    {
        QFETCH(QString, name);
        QLineEdit* box = Box(name);
        box->setFocus();
        QTest::keyClicks(box, QStringLiteral("12"));
        QCOMPARE(box->text(), QStringLiteral("12"));
        QTest::keyClick(box, Qt::Key_Backspace);
        QCOMPARE(box->text(), QStringLiteral("1"));
        QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(box->selectedText(), QStringLiteral("1"));
        QTest::keyClicks(box, QStringLiteral("3"));
        QCOMPARE(box->text(), QStringLiteral("3"));

        QApplication::clipboard()->setText(QStringLiteral("45"));
        QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(box->text(), QStringLiteral("45"));
        QTest::keyClick(box, Qt::Key_Left);
        QTest::keyClick(box, Qt::Key_Delete);
        QCOMPARE(box->text(), QStringLiteral("4"));

        // Ctrl+C is Calculate here, not Copy: the clipboard keeps what it had.
        QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
        ExpectMessageBox([box] { QTest::keyClick(box, Qt::Key_C, Qt::ControlModifier); });
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("45"));
    }

    // A button and its Hotkeys item run the same command with the same effect
    // (Calculate's two entries are tested with Calculate).
    void buttonsAndTheirItemsAgree_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("key");
        QTest::newRow("next, Ctrl+N") << "next" << int(Qt::Key_N);
        QTest::newRow("dec, Ctrl+D") << "dec" << int(Qt::Key_D);
        QTest::newRow("inc, Ctrl+I") << "inc" << int(Qt::Key_I);
    }
    void buttonsAndTheirItemsAgree()
    {
        QFETCH(QString, button);
        QFETCH(int, key);
        const QStringList boxes =
            QStringList{QStringLiteral("exp"), QStringLiteral("lvl"), QStringLiteral("clvl")} +
            kResultBoxNames;
        auto run = [&](const std::function<void()>& entry) {
            for (const QString& name : boxes) {
                Box(name)->clear();
            }
            Box(QStringLiteral("exp"))->setText(QStringLiteral("1000"));
            Box(QStringLiteral("lvl"))->setText(QStringLiteral("20"));
            Box(QStringLiteral("lvl"))->setFocus();
            const SeenMessageBox seen = ExpectMessageBox(entry);
            QStringList texts{seen.text};
            for (const QString& name : boxes) {
                texts << Box(name)->text();
            }
            return texts;
        };
        const QStringList byButton = run([&] { ClickAsUser(Find(button)); });
        const QStringList byKey =
            run([&] { QTest::keyClick(Focused(), Qt::Key(key), Qt::ControlModifier); });
        QCOMPARE(byKey, byButton);
    }

    void accessibility_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("spoken");
        QTest::addColumn<QString>("label"); // the label that names it, if any
        QTest::addColumn<int>("role");
        const int edit = QAccessible::EditableText;
        const int button = QAccessible::Button;
        const int graphic = QAccessible::Graphic;
        const int grouping = QAccessible::Grouping;
        // clang-format off
        QTest::newRow("exp")      << "exp"      << "Current Experience"     << "Label1" << edit;
        QTest::newRow("lvl")      << "lvl"      << "Desired Level"          << "Label2" << edit;
        QTest::newRow("clvl")     << "clvl"     << "Current Lvl"            << "Label4" << edit;
        QTest::newRow("dec")      << "dec"      << "Decrease desired level" << ""       << button;
        QTest::newRow("inc")      << "inc"      << "Increase desired level" << ""       << button;
        QTest::newRow("next")     << "next"     << "Next"                   << ""       << button;
        QTest::newRow("calc")     << "calc"     << "Calculate"              << ""       << button;
        QTest::newRow("Picture1") << "Picture1" << "Halvex Calculator logo" << ""       << graphic;
        QTest::newRow("Frame1")   << "Frame1"   << "Data"                   << ""       << grouping;
        // clang-format on
        for (const QString& kind : kRuneKindNames) {
            QTest::newRow(qPrintable(kind.toLower()))
                << kind.toLower() << kind + QStringLiteral(" runes required") << "" << edit;
        }
    }
    void accessibility()
    {
        QFETCH(QString, name);
        QFETCH(QString, spoken);
        QFETCH(QString, label);
        QFETCH(int, role);

        QAccessibleInterface* control = QAccessible::queryAccessibleInterface(Find(name));
        QVERIFY(control);
        QCOMPARE(control->text(QAccessible::Name), spoken);
        QCOMPARE(int(control->role()), role);
        if (role == QAccessible::EditableText) {
            QCOMPARE(control->state().readOnly,
                     name != QLatin1String("exp") && name != QLatin1String("lvl"));
            // The result boxes have no label on screen: their description says what they hold.
            const QString description = control->text(QAccessible::Description);
            QVERIFY(!description.isEmpty());
            if (kResultBoxNames.contains(name)) {
                QVERIFY2(description.startsWith(spoken.section(u' ', 0, 0) +
                                                QStringLiteral(" runes to craft")),
                         qPrintable(description));
            }
            // What a screen reader reads out as the box's value is its text.
            Box(name)->setText(QStringLiteral("694"));
            QCOMPARE(control->text(QAccessible::Value), QStringLiteral("694"));
        }
        if (!label.isEmpty()) {
            // Named by its label's words, with no relation between the two: Orca
            // 51's flat review leaves out a label tied to a box that holds text.
            const QLabel* shown = Find<QLabel>(label);
            QVERIFY(shown);
            QCOMPARE(shown->text().remove(u':'), spoken);
            QVERIFY(control->relations(QAccessible::Label).isEmpty());
        }
    }

    void scaling()
    {
        const double scale = Scale();
        QCOMPARE(form->devicePixelRatioF(), scale);
        // The window keeps its size in device-independent pixels and draws at scale.
        QCOMPARE(form->grab().size(), form->size() * scale);
        QCOMPARE(form->centralWidget()->size(), ClientSize());
    }

    // The logo sits unscaled in the corner inside its 2-pixel border (whose
    // sunken look tst_pictures pins), as sharp as the text: the bitmap itself
    // at scale 1, the logo drawn at twice the size at scale 2, and that one
    // brought to the device pixels in between, where nothing may resample it
    // again or shift it by a device pixel.
    void logoAtTheScale()
    {
        auto* logo = Find<QLabel>(QStringLiteral("Picture1"));
        QCOMPARE(logo->contentsRect(), QRect(2, 2, 85, 101));
        QCOMPARE(logo->alignment(), Qt::AlignLeft | Qt::AlignTop);
        QVERIFY(!logo->hasScaledContents());
        const QPixmap shown = logo->pixmap();
        const double scale = Scale();
        QCOMPARE(shown.devicePixelRatio(), scale);
        QCOMPARE(shown.size(), (QSizeF(85, 101) * scale).toSize());
        if (scale != 1 && scale != 2) {
            return;
        }
        const QImage artwork(scale == 1
                                 ? QStringLiteral(HALVEX_SOURCE_DIR "/resources/logo.bmp")
                                 : QStringLiteral(HALVEX_SOURCE_DIR "/resources/logo@2x.png"));
        QCOMPARE(artwork.size(), QSize(85, 101) * scale);
        const QImage grabbed = Rgb32(logo->grab().toImage());
        QCOMPARE(grabbed.size(), QSize(89, 105) * scale);
        const int border = int(2 * scale);
        QCOMPARE(grabbed.copy(QRect(QPoint(border, border), artwork.size())), Rgb32(artwork));
    }

    // Every gridline of both sheets is the same whole number of device pixels
    // wide at every scale, one pixel at 96 dpi, and stands where its boundary is
    // (tst_sheets looks at the same lines at 96 dpi, pixel by pixel).
    void gridLinesOnDevicePixels_data() { AddSheetGridRows(); }
    void gridLinesOnDevicePixels()
    {
        QFETCH(QString, sheet);
        QFETCH(QList<int>, lineXs);
        QFETCH(QList<int>, lineYs);
        QWidget* table = sheet == QLatin1String("info")
                             ? Find(sheet)
                             : form->multiplesWindow()->findChild<QTableWidget*>(sheet);
        QVERIFY(table);
        const double scale = Scale();
        const QImage image = Rgb32(table->grab().toImage());
        QCOMPARE(image.size(), (QSizeF(table->size()) * scale).toSize());

        const int width = std::max(1, qRound(scale));
        for (bool rows : {false, true}) {
            const QList<int>& lines = rows ? lineYs : lineXs;
            const QList<QPair<int, int>> runs = GridLineRuns(image, rows);
            QStringList found;
            for (auto [start, size] : runs) {
                found << QStringLiteral("%1+%2").arg(start).arg(size);
            }
            const QString what = found.join(u' ');
            QVERIFY2(runs.size() == lines.size(), qPrintable(what));
            for (qsizetype i = 0; i < runs.size(); ++i) {
                QVERIFY2(runs[i].second == width, qPrintable(what));
                QVERIFY2(qAbs(runs[i].first - lines[i] * scale) < 1, qPrintable(what));
            }
        }
    }

    // No caption or text is cut off by its control's edges or hidden under a
    // control that overlaps it (the result boxes overlap, and so do dec, lvl and inc).
    void textFits_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("text"); // for text boxes: the widest text they show
        for (const char* name :
             {"Label1", "Label2", "Label3", "Label4", "dec", "inc", "next", "calc"}) {
            QTest::newRow(name) << name << "";
        }
        // clang-format off
        QTest::newRow("exp")  << "exp"  << "999999999";
        QTest::newRow("lvl")  << "lvl"  << "99";
        QTest::newRow("clvl") << "clvl" << "99";
        // clang-format on
        for (const QString& name : kResultBoxNames) {
            QTest::newRow(qPrintable(name)) << name << "2606887"; // the largest count
        }
    }
    void textFits()
    {
        QFETCH(QString, name);
        QFETCH(QString, text);
        QWidget* control = Find(name);
        if (!text.isEmpty()) {
            Box(name)->setText(text);
        }
        const TextPlace place = PlaceOfText(control);
        QVERIFY2(place.area.contains(place.text),
                 qPrintable(QStringLiteral("text %1,%2 %3x%4 outside %5,%6 %7x%8")
                                .arg(place.text.x())
                                .arg(place.text.y())
                                .arg(place.text.width())
                                .arg(place.text.height())
                                .arg(place.area.x())
                                .arg(place.area.y())
                                .arg(place.area.width())
                                .arg(place.area.height())));

        // Siblings created later are drawn on top.
        const QRect inParent = place.text.translated(control->pos());
        QWidget* parent = control->parentWidget();
        QVERIFY(parent->rect().contains(inParent));
        const QObjectList siblings = parent->children();
        for (qsizetype i = siblings.indexOf(control) + 1; i < siblings.size(); ++i) {
            auto* above = qobject_cast<QWidget*>(siblings[i]);
            if (above && above->isVisible()) {
                QVERIFY2(!above->geometry().intersects(inParent),
                         qPrintable(above->objectName() + QStringLiteral(" covers the text")));
            }
        }
    }

    // The hidden table box is no part of what a screen reader reads; the
    // multiples window is a dialog named by its caption.
    void screenReaderTree()
    {
        QAccessibleInterface* client = QAccessible::queryAccessibleInterface(form->centralWidget());
        QList<QObject*> read;
        for (int i = 0; i < client->childCount(); ++i) {
            read << client->child(i)->object();
            QCOMPARE(client->indexOfChild(client->child(i)), i);
        }
        QVERIFY(!read.contains(Find(QStringLiteral("txtData"))));
        QCOMPARE(read.size(), form->centralWidget()->children().size() - 1);

        Form2* multiplesWindow = OpenMultiplesWithAltU(5000);
        QVERIFY2(multiplesWindow, "Alt+U did not bring up the multiples window");
        QAccessibleInterface* multiples = QAccessible::queryAccessibleInterface(multiplesWindow);
        QVERIFY(multiples);
        QCOMPARE(multiples->role(), QAccessible::Dialog);
        QCOMPARE(multiples->text(QAccessible::Name), QStringLiteral("Mutiple Table"));
    }

    // Offsets come from another process (any AT-SPI client) and may be
    // anything: each stands for the nearer end of the text, before any
    // arithmetic on it could overflow.
    void textOffsetsFromOutsideTheText()
    {
        QLineEdit* exp = Box(QStringLiteral("exp"));
        exp->setText(QStringLiteral("1000"));
        QAccessibleInterface* box = QAccessible::queryAccessibleInterface(exp);
        QAccessibleTextInterface* text = box ? box->textInterface() : nullptr;
        QVERIFY(text);
        int start = -1;
        int end = -1;

        QCOMPARE(text->text(-1, INT_MAX), QStringLiteral("1000"));
        QCOMPARE(text->text(INT_MIN, -1), QString());
        QCOMPARE(text->text(INT_MAX, INT_MIN), QString());
        QCOMPARE(text->text(1, 3), QStringLiteral("00"));
        text->setSelection(0, 100000, INT_MIN);
        text->selection(0, &start, &end);
        QCOMPARE(std::pair(start, end), std::pair(0, 4));
        QCOMPARE(exp->cursorPosition(), 0); // the selection runs backwards
        text->setSelection(0, INT_MIN, INT_MAX);
        text->selection(0, &start, &end);
        QCOMPARE(std::pair(start, end), std::pair(0, 4));
        text->addSelection(INT_MAX, INT_MAX);
        QCOMPARE(text->selectionCount(), 0);
        text->setCursorPosition(INT_MAX);
        QCOMPARE(text->cursorPosition(), 4);
        text->scrollToSubstring(INT_MIN, INT_MAX);
        QCOMPARE(text->cursorPosition(), 0);
        QCOMPARE(text->characterRect(INT_MIN), QRect());
        QCOMPARE(text->characterRect(INT_MAX), QRect());
        QCOMPARE(text->characterRect(4), QRect());
        for (const int offset : {INT_MIN, INT_MAX}) {
            for (const auto boundary : {QAccessible::CharBoundary, QAccessible::LineBoundary}) {
                QCOMPARE(text->textAtOffset(offset, boundary, &start, &end), QString());
                QCOMPARE(text->textBeforeOffset(offset, boundary, &start, &end), QString());
                QCOMPARE(text->textAfterOffset(offset, boundary, &start, &end), QString());
            }
        }
        box->editableTextInterface()->replaceText(INT_MAX, INT_MIN, QStringLiteral("5"));
        QCOMPARE(exp->text(), QStringLiteral("10005"));
        box->editableTextInterface()->deleteText(INT_MIN, INT_MAX);
        QCOMPARE(exp->text(), QString());
    }

    // A screen reader asks for the extents of a range character by character.
    // Open puts up to 64 Ki characters into a box: each character's place must
    // cost a look-up, not a layout of the whole text.
    void characterPlacesOfALongText()
    {
        QLineEdit* lvl = Box(QStringLiteral("lvl"));
        lvl->setText(QStringLiteral("1000"));
        QAccessibleTextInterface* text =
            QAccessible::queryAccessibleInterface(lvl)->textInterface();
        const QRect drawn = PlaceOfText(lvl).text.translated(lvl->mapToGlobal(QPoint()));
        const QRect first = text->characterRect(0);
        QVERIFY2(qAbs(first.left() - drawn.left()) <= 1 && qAbs(first.top() - drawn.top()) <= 1 &&
                     first.height() == drawn.height(),
                 qPrintable(QStringLiteral("the first character at %1,%2, the text drawn at %3,%4")
                                .arg(first.left())
                                .arg(first.top())
                                .arg(drawn.left())
                                .arg(drawn.top())));
        QVERIFY(qAbs(text->characterRect(3).right() - drawn.right()) <= 1);

        lvl->setText(QString(65536, u'2'));
        QList<QRect> places;
        const qint64 cpuMs = threadwork::CpuMs([&] {
            for (int offset = 0; offset < 1000; ++offset) {
                places << text->characterRect(offset);
            }
        });

        QVERIFY2(cpuMs < 1000, qPrintable(QStringLiteral("took %1 ms of CPU time").arg(cpuMs)));
        for (int offset = 1; offset < 1000; ++offset) {
            QCOMPARE(places[offset].left(), places[offset - 1].right() + 1);
            QCOMPARE(places[offset].top(), places[0].top());
            QVERIFY(places[offset].width() > 0);
        }
        qInfo("the places of 1000 characters of 65536: %lld ms of CPU time", cpuMs);
    }

    void focusAfterLoadIsInExp() { QCOMPARE(Focused(), Box(QStringLiteral("exp"))); }

    // Every way of closing saves the boxes and ends the event loop with 0.
    void closing_data()
    {
        QTest::addColumn<int>("way");
        QTest::newRow("close()") << 0;
        QTest::newRow("close box") << 1;
        QTest::newRow("Exit item by keys") << 2;
        QTest::newRow("Exit item triggered") << 3;
    }
    void closing()
    {
        QFETCH(int, way);
        Box(QStringLiteral("exp"))->setText(QStringLiteral("1000"));
        Box(QStringLiteral("lvl"))->setText(QStringLiteral("20"));

        const int code = RunEventLoopAfter([&] {
            switch (way) {
            case 0:
                form->close();
                break;
            case 1: // what the window manager does for the close box and Alt+F4
                form->windowHandle()->close();
                break;
            case 2: {
                QTest::keyClick(Focused(), Qt::Key_M, Qt::AltModifier);
                QWidget* menu = QApplication::activePopupWidget();
                QVERIFY(menu);
                for (int i = 0; i < 3 && Find<QMenu>(QStringLiteral("Main"))->activeAction() !=
                                             Action(QStringLiteral("mnuExit"));
                     ++i) {
                    QTest::keyClick(menu, Qt::Key_Down);
                }
                QCOMPARE(Find<QMenu>(QStringLiteral("Main"))->activeAction(),
                         Action(QStringLiteral("mnuExit")));
                QTest::keyClick(menu, Qt::Key_Return);
                break;
            }
            case 3:
                Action(QStringLiteral("mnuExit"))->trigger();
                break;
            }
        });
        QCOMPARE(code, 0);
        QVERIFY(!form->isVisible());

        QFile saved(QStringLiteral("info.dat"));
        QVERIFY2(saved.open(QIODevice::ReadOnly), "closing did not save the boxes");
        QCOMPARE(saved.readAll(), QByteArray("1000/20/\r\n"));
    }
};

QTEST_MAIN(TestForm1)
#include "tst_form1.moc"
