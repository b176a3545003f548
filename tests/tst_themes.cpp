// The counts and the current level stay readable under any theme: after a
// real Calculate under a dark application palette, the pixels each box shows
// carry its exact black, blue or red on a base that reads them well.
#include "mainwindowtest.h"
#include "messagebox.h"

#include <QApplication>
#include <QHash>
#include <QLineEdit>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>
#include <QTest>

#include <cmath>

namespace {

// Relative luminance of an sRGB colour, as contrast ratios are defined on it.
double Luminance(QRgb colour)
{
    auto linear = [](int channel) {
        const double c = channel / 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(qRed(colour)) + 0.7152 * linear(qGreen(colour)) +
           0.0722 * linear(qBlue(colour));
}

double Contrast(QRgb a, QRgb b)
{
    const double la = Luminance(a);
    const double lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The colours of KDE's Breeze Dark.
QPalette BreezeDark()
{
    const QColor window(0x31, 0x36, 0x3b);
    const QColor base(0x23, 0x26, 0x29);
    const QColor text(0xef, 0xf0, 0xf1);
    QPalette palette(window);
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, base);
    palette.setColor(QPalette::AlternateBase, window);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Button, window);
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::Highlight, QColor(0x3d, 0xae, 0xe9));
    palette.setColor(QPalette::HighlightedText, text);
    palette.setColor(QPalette::ToolTipBase, window);
    palette.setColor(QPalette::ToolTipText, text);
    return palette;
}

// The dark palette commonly given to Qt's Fusion style.
QPalette FusionDark()
{
    const QColor window(53, 53, 53);
    QPalette palette(window);
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, Qt::white);
    palette.setColor(QPalette::Base, QColor(25, 25, 25));
    palette.setColor(QPalette::AlternateBase, window);
    palette.setColor(QPalette::Text, Qt::white);
    palette.setColor(QPalette::Button, window);
    palette.setColor(QPalette::ButtonText, Qt::white);
    palette.setColor(QPalette::BrightText, Qt::red);
    palette.setColor(QPalette::Highlight, QColor(42, 130, 218));
    palette.setColor(QPalette::HighlightedText, Qt::black);
    palette.setColor(QPalette::ToolTipBase, Qt::white);
    palette.setColor(QPalette::ToolTipText, Qt::white);
    return palette;
}

// What a box shows: its most frequent colour inside the frame is its base,
// and its text is the pixel that stands out most from that base.
struct Shown {
    QRgb base = 0;
    QRgb ink = 0;
};

Shown ShownIn(QLineEdit* box)
{
    const QImage image = box->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRect inside(QPoint(4, 4), image.size() - QSize(8, 8)); // clear of the frame
    QHash<QRgb, int> counts;
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            ++counts[image.pixel(x, y)];
        }
    }
    Shown shown;
    int most = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > most) {
            most = it.value();
            shown.base = it.key();
        }
    }
    shown.ink = shown.base;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (Contrast(it.key(), shown.base) > Contrast(shown.ink, shown.base)) {
            shown.ink = it.key();
        }
    }
    return shown;
}

} // namespace

class TestThemes : public MainWindowTest {
    Q_OBJECT

  private slots:
    void cleanup()
    {
        MainWindowTest::cleanup();
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        QApplication::setPalette(QApplication::style()->standardPalette());
    }

    void countsReadableUnderTheTheme_data()
    {
        QTest::addColumn<QString>("style");
        QTest::addColumn<QPalette>("palette");
        QTest::addColumn<bool>("dark");
        const QString fusion = QStringLiteral("Fusion");
        const QString windows = QStringLiteral("Windows");
        QTest::newRow("Fusion, light") << fusion << QPalette() << false;
        QTest::newRow("Fusion, Breeze Dark colours") << fusion << BreezeDark() << true;
        QTest::newRow("Fusion, its dark palette") << fusion << FusionDark() << true;
        QTest::newRow("Windows style, Breeze Dark colours") << windows << BreezeDark() << true;
    }

    void countsReadableUnderTheTheme()
    {
        QFETCH(QString, style);
        QFETCH(QPalette, palette);
        QFETCH(bool, dark);
        QApplication::setStyle(QStyleFactory::create(style));
        QApplication::setPalette(dark ? palette : QApplication::style()->standardPalette());
        OpenWindow();

        QLineEdit* exp = Box(QStringLiteral("exp"));
        QLineEdit* lvl = Box(QStringLiteral("lvl"));
        exp->setFocus();
        QTest::keyClicks(exp, QStringLiteral("1000"));
        lvl->setFocus();
        QTest::keyClicks(lvl, QStringLiteral("20"));
        QCOMPARE(ExpectMessageBox([this] { ClickAsUser(Button(QStringLiteral("calc"))); }).count,
                 0);
        QCOMPARE(Box(QStringLiteral("soul"))->text(), QStringLiteral("316"));

        // 1000 experience towards level 20: level 9, so Air to Earth can be
        // crafted now, Fire and Body unlock on the way, the rest stay out of reach.
        // The colours are tst_skill's to check; here, that a theme keeps them.
        const QRgb black = qRgb(0, 0, 0);
        const QRgb blue = qRgb(0, 0, 255);
        const QRgb red = qRgb(255, 0, 0);
        const RuneColours colours = ColourRunes(9, 20, false);
        QList<std::pair<QString, QRgb>> boxes{{QStringLiteral("clvl"), black}};
        for (std::size_t i = 0; i < kRuneKindCount; ++i) {
            boxes.append({kResultBoxNames[qsizetype(i)], colours[i] == RuneColour::Black  ? black
                                                         : colours[i] == RuneColour::Blue ? blue
                                                                                          : red});
        }
        for (const auto& [name, colour] : boxes) {
            QLineEdit* box = Box(name);
            QVERIFY(box);
            QVERIFY(!box->text().isEmpty());
            const Shown shown = ShownIn(box);
            const double contrast = Contrast(shown.ink, shown.base);
            const QString seen = QStringLiteral("%1: text #%2 on #%3, %4:1")
                                     .arg(name)
                                     .arg(shown.ink & 0xffffff, 6, 16, QLatin1Char('0'))
                                     .arg(shown.base & 0xffffff, 6, 16, QLatin1Char('0'))
                                     .arg(contrast, 0, 'f', 2);
            QVERIFY2(shown.ink == colour, qPrintable(seen));
            // Exact red is 4:1 on white (3.998), the most that a base which
            // also carries black and blue at 7:1 can give it.
            QVERIFY2(contrast >= (colour == red ? 3.99 : 7.0), qPrintable(seen));
        }

        // The rest of the window follows the theme, the input boxes included.
        if (dark) {
            const Shown input = ShownIn(exp);
            QCOMPARE(input.base, palette.color(QPalette::Base).rgb());
        }
    }
};

QTEST_MAIN(TestThemes)
#include "tst_themes.moc"
