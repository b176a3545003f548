// Calculate through the real window: a click on "Calculate" or Ctrl+C, the
// validation of both boxes with its messages, and the counts and colours.
#include "mainwindowtest.h"
#include "messagebox.h"
#include "perkind.h"

#include <QAccessible>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <array>
#include <utility>

#include <private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>

namespace {

// Turns a letter of the tables into the colour the window should use. K has no case of its own and
// falls to black with every other letter, so callers pass K, B or R.
QColor ColourOf(char letter)
{
    switch (letter) {
    case 'B':
        return QColor(0, 0, 255);
    case 'R':
        return QColor(255, 0, 0);
    default:
        return QColor(0, 0, 0);
    }
}

// The counts as the decimal texts the boxes show, without separators: 2606887 becomes "2606887".
// Results can then be compared as text, and Announcement() takes the same list.
QStringList Texts(const KindCounts& counts)
{
    QStringList texts;
    for (const int count : counts) {
        texts << QString::number(count);
    }
    return texts;
}

// What a screen reader is told once the boxes hold `counts`: the level, then
// the kinds with their counts in box order, grouped by availability.
QString Announcement(const QString& level, KindLetters colours, const QStringList& counts)
{
    // The order here is the order of the spoken groups: black, blue, red. Within a group the kinds
    // keep their box order, because the loop below goes through them by index.
    const std::pair<char, QLatin1String> kGroups[] = {
        {'K', QLatin1String("Can be crafted now")},
        {'B', QLatin1String("Unlocks on the way to the desired level")},
        {'R', QLatin1String("Out of reach at the desired level")},
    };
    // Traced for level 9 and "KKKKBBRRRRRRR": this opening, then a sentence with the first four
    // kinds, one with the next two and one with the last seven. `counts` must hold one text per
    // kind, since it is read at the same index as the letters.
    QString text = QStringLiteral("Current level %1. Runes required.").arg(level);
    for (const auto& [letter, heading] : kGroups) {
        QStringList group;
        for (std::size_t i = 0; i < kRuneKindCount; ++i) {
            if (colours[i] == letter) {
                group << kRuneKindNames[qsizetype(i)] + u' ' + counts[qsizetype(i)];
            }
        }
        // A group without kinds gets no heading at all. With all letters K, as from level 98 to
        // 99, the text ends after the first group.
        if (!group.isEmpty()) {
            text += u' ' + heading + QStringLiteral(": ") + group.join(QStringLiteral(", ")) + u'.';
        }
    }
    return text;
}

// The ways a user can start the command, which Enter() carries out and entries() runs through one
// by one.
enum class Entry { Click, CtrlC, HotkeysMenu };

} // namespace

// Lets an Entry be stored in a column of the QTest data table. The macro specialises a Qt
// template, so it has to stand at global scope, outside the unnamed namespace above.
Q_DECLARE_METATYPE(Entry)

class TestCalculate : public MainWindowTest {
    Q_OBJECT

  private:
    // These four look their widget up by object name at each call, so no test function holds on to
    // a pointer from another.
    QLineEdit* exp() const { return Box(QStringLiteral("exp")); }
    QLineEdit* lvl() const { return Box(QStringLiteral("lvl")); }
    QLineEdit* clvl() const { return Box(QStringLiteral("clvl")); }
    QPushButton* calc() const { return Button(QStringLiteral("calc")); }

    // The texts of the result boxes, top to bottom.
    QStringList Counts() const
    {
        // The texts follow the order of kResultBoxNames, so an index here means the same kind as
        // in the expected lists. An emptied box still adds an empty text, and the length stays the
        // same.
        QStringList counts;
        for (const QString& name : kResultBoxNames) {
            counts << Box(name)->text();
        }
        return counts;
    }

    // The text colours of the result boxes as letters: K black, B blue, R red,
    // ? anything else; active and inactive window alike.
    QString Colours() const
    {
        // One letter per box in the order of kResultBoxNames, so the result compares directly with
        // a KindLetters text and a mismatch shows at the position of its box.
        QString letters;
        for (const QString& name : kResultBoxNames) {
            const QPalette palette = Box(name)->palette();
            const QColor colour = palette.color(QPalette::Active, QPalette::Text);
            // Stays ? unless a candidate matches in both colour groups. A box that is blue in the
            // active window but grey in an inactive one gives ?, and the comparison with the
            // expected letters fails.
            QChar letter = u'?';
            for (char candidate : {'K', 'B', 'R'}) {
                if (colour == ColourOf(candidate) &&
                    palette.color(QPalette::Inactive, QPalette::Text) == colour) {
                    letter = QLatin1Char(candidate);
                }
            }
            letters += letter;
        }
        return letters;
    }

    // What a screen reader says of each result box's availability, as the same
    // letters; - where its description tells none.
    QString SpokenAvailability() const
    {
        // Each sentence starts with a space, so it counts only where it follows other text in the
        // description. The three endings differ, so at most one of them can match a box.
        const std::pair<char16_t, QLatin1String> kSentences[] = {
            {u'K', QLatin1String(" Can be crafted now.")},
            {u'B', QLatin1String(" Unlocks on the way to the desired level.")},
            {u'R', QLatin1String(" Out of reach at the desired level.")},
        };
        QString letters;
        for (const QString& name : kResultBoxNames) {
            QAccessibleInterface* box = QAccessible::queryAccessibleInterface(Box(name));
            // A box without an accessible interface counts as one with an empty description and
            // gives -, instead of a null pointer being followed.
            const QString description = box ? box->text(QAccessible::Description) : QString();
            QChar letter = u'-';
            for (const auto& [candidate, sentence] : kSentences) {
                if (description.endsWith(sentence)) {
                    letter = candidate;
                }
            }
            letters += letter;
        }
        return letters;
    }

    // What a screen reader last heard announced, once: from Qt 6.8 on an
    // announcement event on its way to the platform, before it the
    // notification among the children of the window's client area.
    QString Announced() const
    {
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
        // Reading empties the record, so a second call without a new announcement returns an empty
        // text. The record is static, which is why a const method may change it.
        return std::exchange(lastAnnouncement, QString());
#else
        // Looks through the direct children of the central widget and returns the name of the
        // first one with the notification role. Nothing is cleared here, so a repeated call gives
        // the same text until the window changes it; without such a child the result is empty.
        QAccessibleInterface* client = QAccessible::queryAccessibleInterface(form->centralWidget());
        for (int i = 0; i < client->childCount(); ++i) {
            QAccessibleInterface* child = client->child(i);
            if (child->role() == QAccessible::Notification) {
                return child->text(QAccessible::Name);
            }
        }
        return {};
#endif
    }

#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    // Static because the update handler is a plain function pointer and gets no test object to
    // write to.
    static inline QString lastAnnouncement;

    // An installed update handler takes the place of Qt's own delivery, so this one passes every
    // event on to the platform after looking at it. Without that call the platform would hear of
    // no accessibility change while the tests run.
    static void RecordAnnouncement(QAccessibleEvent* event)
    {
        if (event->type() == QAccessible::Announcement) {
            // The type check above is what makes the cast valid: the message belongs to the
            // announcement event class alone. A later announcement overwrites an earlier one that
            // was not read.
            lastAnnouncement = static_cast<QAccessibleAnnouncementEvent*>(event)->message();
        }
        QGuiApplicationPrivate::platformIntegration()->accessibility()->notifyAccessibilityUpdate(
            event);
    }
#endif

    // Runs the command the way a user would. The two key routes send to the focused widget, so a
    // focus must be set before the call. A failed check in here marks the test as failed but
    // returns from this helper only; the caller goes on.
    void Enter(Entry entry)
    {
        switch (entry) {
        case Entry::Click:
            ClickAsUser(calc());
            break;
        case Entry::CtrlC:
            // Sent to the focused control and not to the window, because a line edit has its own
            // meaning for Ctrl+C, copying, and the command has to win over it.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_C, Qt::ControlModifier);
            break;
        case Entry::HotkeysMenu: {
            // Alt+H opens the menu on its first item, Calculate.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_H, Qt::AltModifier);
            // Null when no popup opened or the popup is not a menu; the check below then stops
            // before the pointer is used.
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            QVERIFY(menu);
            QCOMPARE(menu->objectName(), QStringLiteral("mnuHot"));
            // Where the menu opens with no item active, one Down key activates the first. Return
            // would otherwise have no item to trigger.
            if (!menu->activeAction()) {
                QTest::keyClick(menu, Qt::Key_Down);
            }
            QCOMPARE(menu->activeAction()->objectName(), QStringLiteral("mnuCalc"));
            QTest::keyClick(menu, Qt::Key_Return);
            break;
        }
        }
    }

    // Ctrl+C in the focused control, with the message box (if any) dismissed by a click.
    SeenMessageBox PressCtrlC(Dismiss how = Dismiss::ClickOk)
    {
        // The count in the result tells how the command ended: 0 when it accepted the input, 1
        // when it refused with a message.
        return ExpectMessageBox([this] { Enter(Entry::CtrlC); }, how);
    }

  private slots:
    // As if a screen reader had attached, which Qt learns from the platform:
    // until then nothing is announced.
    void initTestCase()
    {
        QPlatformAccessibility* accessibility =
            QGuiApplicationPrivate::platformIntegration()->accessibility();
        // A failure in initTestCase keeps QTest from running the test functions, so none of them
        // runs on a platform without accessibility support, where the checks of announcements
        // would mean nothing.
        QVERIFY(accessibility);
        accessibility->setActive(true);
        QVERIFY(QAccessible::isActive());
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
        QAccessible::installUpdateHandler(RecordAnnouncement);
#endif
    }

    // The rows also pin which complaint wins when several apply: an empty exp before an empty lvl,
    // an empty lvl before an exp that is no number, lvl before exp when neither is a number, and a
    // negative exp before a level of 0.
    void failures_data()
    {
        QTest::addColumn<QString>("expText");
        QTest::addColumn<QString>("lvlText");
        QTest::addColumn<QString>("startFocus");
        QTest::addColumn<QString>("focus");    // where the focus is behind the box
        QTest::addColumn<QString>("selected"); // the selected text of that box
        // A refusal can also correct the input: a negative experience is emptied, a level of 0, -1
        // or 0.5 becomes 1, and 100 becomes 99. Texts that are not numbers stay, selected for
        // retyping.
        QTest::addColumn<QString>("expAfter");
        QTest::addColumn<QString>("lvlAfter");
        // Empty unless the refusal comes from the comparison with the current level, which has to
        // be worked out first: 1000 experience is level 9, so a desired level of 5 leaves 9 here.
        QTest::addColumn<QString>("clvlAfter");
        QTest::addColumn<QString>("message");

        struct Row {
            const char* name;
            const char* exp;
            const char* lvl;
            const char* startFocus;
            const char* focus;
            const char* selected;
            const char* expAfter;
            const char* lvlAfter;
            const char* clvlAfter;
            QString message;
        };
        using namespace message;
        // The messages quote the text of the box, not the value read from it, so the rows pass the
        // same text they type: 5.5 is reported as 5.5.
        const auto notANumber = [](const char* text) { return NotANumber(QLatin1String(text)); };
        const auto notAbove = [](const char* desired, const char* current) {
            return NotAboveCurrent(QLatin1String(desired), QLatin1String(current));
        };
        const QString& enterExp = kEnterExperience;
        const QString& enterLvl = kEnterLevel;
        const QString& positive = kPositive;
        const QString& above0 = kAbove0;
        const QString& upTo99 = kUpTo99;
        // In the order of the command's tests. The focus starts in lvl where a
        // key in exp would clean its text up first. Which texts are numbers is
        // tst_numbers' table; here each box shows both ways to refuse one: a
        // text that fails the number test, and a canonical number that does not
        // fit 32 bits.
        // clang-format off
        const Row rows[] = {
            // name                                      exp           lvl      start  focus  selected       exp after     lvl after  clvl   message
            {"both empty: focus stays",                  "",           "",      "lvl", "lvl", "",           "",           "",       "",   enterExp},
            {"exp empty, lvl set",                       "",           "20",    "lvl", "lvl", "",           "",           "20",     "",   enterExp},
            {"lvl empty",                                "1000",       "",      "exp", "lvl", "",           "1000",       "",       "",   enterLvl},
            {"lvl empty comes before a bad exp",         "abc",        "",      "lvl", "lvl", "",           "abc",        "",       "",   enterLvl},
            {"both not numbers: lvl first",              "abc",        "ab",    "lvl", "lvl", "ab",         "abc",        "ab",     "",   notANumber("ab")},
            {"exp 12a not a number",                     "12a",        "20",    "lvl", "exp", "12a",        "12a",        "20",     "",   notANumber("12a")},
            {"exp 1E+15 beyond 32 bits",                 "1E+15",      "20",    "lvl", "exp", "1E+15",      "1E+15",      "20",     "",   notANumber("1E+15")},
            {"lvl 1E+15 beyond 32 bits",                 "1000",       "1E+15", "exp", "lvl", "1E+15",      "1000",       "1E+15",  "",   notANumber("1E+15")},
            {"exp negative",                             "-5",         "20",    "lvl", "exp", "",           "",           "20",     "",   positive},
            {"exp negative comes before a bad level",    "-5",         "0",     "lvl", "exp", "",           "",           "0",      "",   positive},
            {"lvl 0",                                    "1000",       "0",     "exp", "lvl", "",           "1000",       "1",      "",   above0},
            {"lvl -1",                                   "1000",       "-1",    "exp", "lvl", "",           "1000",       "1",      "",   above0},
            {"lvl 0.5 rounds to 0",                      "1000",       "0.5",   "exp", "lvl", "",           "1000",       "1",      "",   above0},
            {"lvl 100",                                  "1000",       "100",   "exp", "lvl", "",           "1000",       "99",     "",   upTo99},
            {"lvl 5 below level 9",                      "1000",       "5",     "exp", "lvl", "5",          "1000",       "5",      "9",  notAbove("5", "9")},
            {"lvl 1 at level 1",                         "0",          "1",     "exp", "lvl", "1",          "0",          "1",      "1",  notAbove("1", "1")},
            {"lvl 5.5 names the text as typed",          "1000",       "5.5",   "exp", "lvl", "5.5",        "1000",       "5.5",    "9",  notAbove("5.5", "9")},
            {"level 99 reached",                         "13034431",   "99",    "exp", "lvl", "99",         "13034431",   "99",     "99", notAbove("99", "99")},
            {"largest 32-bit experience",                "2147483647", "99",    "exp", "lvl", "99",         "2147483647", "99",     "99", notAbove("99", "99")},
        };
        // clang-format on
        for (const Row& row : rows) {
            // Streaming a const char* into a test row stores a QString, which matches the QString
            // columns declared above; QTest insists that each value has the type of its column.
            QTest::newRow(row.name)
                << row.exp << row.lvl << row.startFocus << row.focus << row.selected << row.expAfter
                << row.lvlAfter << row.clvlAfter << row.message;
        }
    }
    // Enters the two texts, runs the command by Ctrl+C and checks three stages: the message box
    // itself, focus and selection while it is open, and the window after it has closed.
    void failures()
    {
        QFETCH(QString, expText);
        QFETCH(QString, lvlText);
        QFETCH(QString, startFocus);
        QFETCH(QString, focus);
        QFETCH(QString, selected);
        QFETCH(QString, expAfter);
        QFETCH(QString, lvlAfter);
        QFETCH(QString, clvlAfter);
        QFETCH(QString, message);

        exp()->setText(expText);
        lvl()->setText(lvlText);
        // Decides which box receives the Ctrl+C, and lets a row show whether the refusal moves the
        // focus or leaves it.
        Box(startFocus)->setFocus();

        // While the box is open the window behind it takes no input.
        QSignalSpy clicks(calc(), &QPushButton::clicked);
        // The last argument runs while the message box is open and tries to click Calculate behind
        // it.
        const SeenMessageBox seen =
            ExpectMessageBox([this] { Enter(Entry::CtrlC); }, Dismiss::ClickOk,
                             [this](QMessageBox*) { ClickAsUser(calc()); });
        // The spy covers the whole call, so it also shows that Ctrl+C reaches the command without
        // a click signal from the button.
        QCOMPARE(clicks.count(), 0);

        QCOMPARE(seen.count, 1);
        QVERIFY(seen.dismissed);
        QVERIFY(seen.ownerActiveAfter);
        QCOMPARE(seen.text, message);
        QCOMPARE(seen.title, QStringLiteral("Error"));
        QCOMPARE(seen.buttons, QStringList{QStringLiteral("OK")});
        QCOMPARE(seen.standardButtons, QMessageBox::Ok);
        QCOMPARE(seen.icon, QMessageBox::NoIcon);
        QCOMPARE(seen.textFormat, Qt::PlainText);
        // Window modal and application modal both pass; what matters is that the box blocks its
        // owner.
        QVERIFY(seen.modality != Qt::NonModal);
        QCOMPARE(seen.parent, form.get());

        // Focus and selection are set before the box opens and are still there after it.
        QCOMPARE(seen.focusBehind, Box(focus));
        QCOMPARE(seen.selectedBehind, selected);
        // A line edit without a selection reports its start as -1, so the start is checked for a
        // selected text alone. Start 0 together with the expected text means that the whole
        // content is selected.
        if (!selected.isEmpty()) {
            QCOMPARE(seen.selectionStartBehind, 0);
        }
        QCOMPARE(QApplication::focusWidget(), Box(focus));
        QCOMPARE(Box(focus)->selectedText(), selected);

        QCOMPARE(exp()->text(), expAfter);
        QCOMPARE(lvl()->text(), lvlAfter);
        QCOMPARE(clvl()->text(), clvlAfter);
        // A null QString compares equal to an empty text, so this list stands for all result boxes
        // empty.
        QCOMPARE(Counts(), QStringList(kRuneKindCount, QString()));
        QCOMPARE(Colours(), Letters("KKKKKKKKKKKKK"));
    }

    void dismissedByEnterOrEscape_data()
    {
        QTest::addColumn<Dismiss>("how");
        QTest::newRow("Enter") << Dismiss::PressEnter;
        QTest::newRow("Esc") << Dismiss::PressEscape;
    }
    // Enter and Esc must end the box just as a click on OK does: the window is active again and
    // the refused text is still selected, ready to be typed over.
    void dismissedByEnterOrEscape()
    {
        QFETCH(Dismiss, how);
        exp()->setText(QStringLiteral("1000"));
        lvl()->setText(QStringLiteral("ab"));
        const SeenMessageBox seen = PressCtrlC(how);
        QCOMPARE(seen.count, 1);
        QVERIFY(seen.dismissed);
        QVERIFY(seen.ownerActiveAfter);
        // No modal window may be left over, or the main window would go on refusing input.
        QCOMPARE(QApplication::activeModalWidget(), nullptr);
        QCOMPARE(QApplication::focusWidget(), lvl());
        QCOMPARE(lvl()->selectedText(), QStringLiteral("ab"));
    }

    void results_data()
    {
        // Fractions in the rows pin the rounding, where a half goes to the even neighbour: -0.5
        // counts as 0, 1000.5 as 1000 and 1001.5 as 1002. The last shows in the counts, where the
        // third is 578 instead of 579.
        QTest::addColumn<QString>("expText");
        QTest::addColumn<QString>("lvlText");
        QTest::addColumn<QString>("level");
        QTest::addColumn<QStringList>("counts");
        QTest::addColumn<QString>("colours");
        QTest::addColumn<QString>("announced"); // what a screen reader then says

        struct Row {
            const char* name;
            const char* exp;
            const char* lvl;
            const char* level;
            // Black is for kinds the current level allows, blue for those the desired level adds,
            // red for the rest. From level 9 to 20 that is four black, two blue and seven red.
            KindLetters colours;
            KindCounts counts;
        };
        // clang-format off
        static constexpr Row rows[] = {
            // name, exp, lvl, level, colours, counts: Air to Soul
            {"0 to 2",                     "0",         "2",   "1",   "KBRRRRRRRRRRR", {17, 16, 14, 13, 12, 12, 11, 10, 10, 9, 9, 8, 8}},
            {"-0.5 counts as 0",           "-0.5",      "2",   "1",   "KBRRRRRRRRRRR", {17, 16, 14, 13, 12, 12, 11, 10, 10, 9, 9, 8, 8}},
            {"1000 to 20",                 "1000",      "20",  "9",   "KKKKBBRRRRRRR", {694, 631, 579, 534, 496, 463, 434, 409, 386, 366, 347, 331, 316}},
            {"1000.5 counts as 1000",      "1000.5",    "20",  "9",   "KKKKBBRRRRRRR", {694, 631, 579, 534, 496, 463, 434, 409, 386, 366, 347, 331, 316}},
            {"1001.5 counts as 1002",      "1001.5",    "20",  "9",   "KKKKBBRRRRRRR", {694, 631, 578, 534, 496, 463, 434, 408, 386, 366, 347, 331, 316}},
            {"83 reaches level 2",         "83",        "3",   "2",   "KKRRRRRRRRRRR", {19, 17, 16, 14, 13, 13, 12, 11, 11, 10, 10, 9, 9}},
            {"one below level 99",         "13034430",  "99",  "98",  "KKKKKKKKKKKKK", {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
            {"0 to 99: largest counts",    "0",         "99",  "1",   "KBBBBBBBBBBBB", {2606887, 2369897, 2172406, 2005298, 1862062, 1737925, 1629304, 1533463, 1448271, 1372046, 1303444, 1241375, 1184949}},
            {"level 89 to 90: Soul blue",  "4842295",   "90",  "89",  "KKKKKKKKKKKKB", {100808, 91644, 84007, 77545, 72006, 67205, 63005, 59299, 56005, 53057, 50404, 48004, 45822}},
        };
        // clang-format on
        for (const Row& row : rows) {
            const QString level = QString::fromLatin1(row.level);
            const QStringList counts = Texts(row.counts);
            // The expected announcement is built from the same level, letters and counts as the
            // visible results, so a row cannot ask for one thing on screen and another in speech.
            // The letters go in as text, the type that Colours() returns.
            QTest::newRow(row.name) << row.exp << row.lvl << level << counts << row.colours.Text()
                                    << Announcement(level, row.colours, counts);
        }
    }
    // No focus is set here: Ctrl+C goes to the box that has the focus when the window opens, and
    // the check near the end expects that to be exp.
    void results()
    {
        QFETCH(QString, expText);
        QFETCH(QString, lvlText);
        QFETCH(QString, level);
        QFETCH(QStringList, counts);
        QFETCH(QString, colours);
        QFETCH(QString, announced);

        exp()->setText(expText);
        lvl()->setText(lvlText);
        // Puts the caret inside the longer texts, where a rewrite of the box would move it; a text
        // set anew leaves the caret at its end.
        exp()->setCursorPosition(1);
        const SeenMessageBox seen = PressCtrlC();
        QCOMPARE(seen.count, 0);

        QCOMPARE(clvl()->text(), level);
        QCOMPARE(Counts(), counts);
        QCOMPARE(Colours(), colours);
        // Compared with the same letters as the colours, so what is seen and what is spoken must
        // agree box by box.
        QCOMPARE(SpokenAvailability(), colours);
        QCOMPARE(Announced(), announced);
        // Inputs, focus and caret are left as they were.
        QCOMPARE(exp()->text(), expText);
        // The boxes keep what was typed even where the command counted with a rounded value, such
        // as 1000.5.
        QCOMPARE(lvl()->text(), lvlText);
        QCOMPARE(QApplication::focusWidget(), exp());
        QCOMPARE(exp()->cursorPosition(), 1);
        QVERIFY(!exp()->hasSelectedText());
    }

    // A refused Calculate empties the results of the one before it first:
    // behind its open message box they are already empty, black and described
    // without availability; only a level that is too low keeps the current one.
    void refusalEmptiesResultsFirst_data()
    {
        QTest::addColumn<QString>("expText");
        QTest::addColumn<QString>("lvlText");
        QTest::addColumn<QString>("clvlBehind");
        // clang-format off
        QTest::newRow("exp empty")                  << ""     << "20"  << "";
        QTest::newRow("lvl empty")                  << "1000" << ""    << "";
        QTest::newRow("lvl not a number")           << "1000" << "ab"  << "";
        QTest::newRow("exp not a number")           << "x"    << "20"  << "";
        QTest::newRow("exp negative")               << "-5"   << "20"  << "";
        QTest::newRow("lvl 0")                      << "1000" << "0"   << "";
        QTest::newRow("lvl 100")                    << "1000" << "100" << "";
        QTest::newRow("lvl not above current level") << "1000" << "5"   << "9";
        // clang-format on
    }

    // Fills the results with a valid run, then makes a second run fail and looks at the window
    // from inside the open message box, before anything after the box could tidy up.
    void refusalEmptiesResultsFirst()
    {
        QFETCH(QString, expText);
        QFETCH(QString, lvlText);
        QFETCH(QString, clvlBehind);
        exp()->setText(QStringLiteral("5000000"));
        lvl()->setText(QStringLiteral("95"));
        QCOMPARE(PressCtrlC().count, 0);
        // Every count must be filled at this point, or finding them empty later would prove
        // nothing.
        QVERIFY(!Counts().contains(QString()));

        exp()->setText(expText);
        lvl()->setText(lvlText);
        lvl()->setFocus(); // the keys in exp would make its text a number
        // Filled by the callback while the box is open and compared after it has closed. A failing
        // QCOMPARE inside the lambda would return from the lambda only, and the test would go on.
        QStringList counts;
        QString colours;
        QString spoken;
        QString level;
        const SeenMessageBox seen =
            ExpectMessageBox([this] { Enter(Entry::CtrlC); }, Dismiss::ClickOk,
                             [&](QMessageBox*) {
                                 counts = Counts();
                                 colours = Colours();
                                 spoken = SpokenAvailability();
                                 level = clvl()->text();
                             });
        // Checked first because the callback runs only when a box opens; without one the variables
        // would still hold their initial empty values.
        QCOMPARE(seen.count, 1);
        QCOMPARE(counts, QStringList(kRuneKindCount, QString()));
        QCOMPARE(colours, Letters("KKKKKKKKKKKKK"));
        QCOMPARE(spoken, QString(kRuneKindCount, u'-'));
        // For 1000 experience and a desired level of 5 the 9 is the new current level, not a
        // leftover: the valid run before had 5000000 experience.
        QCOMPARE(level, clvlBehind);
    }

    // Results written anew drop a selection the user made in their box and
    // leave the cursor after the text, also where they come out the same.
    void sameResultsDropASelection_data()
    {
        QTest::addColumn<QString>("box");
        QTest::newRow("a count") << "air";
        QTest::newRow("the current level") << "clvl";
    }

    // Runs the same calculation twice with a selection made in between, so that the new text
    // equals the old one and a box that skipped an unchanged text would be noticed.
    void sameResultsDropASelection()
    {
        QFETCH(QString, box);
        exp()->setText(QStringLiteral("1000"));
        lvl()->setText(QStringLiteral("20"));
        QCOMPARE(PressCtrlC().count, 0);
        const QString shown = Box(box)->text();

        QTest::mouseClick(Box(box), Qt::LeftButton);
        QCOMPARE(QApplication::focusWidget(), Box(box));
        // Home and then Shift+End select the whole text and leave the cursor at its end. The
        // cursor is thus in its final place already, and the lost selection is what shows that the
        // text was written anew.
        QTest::keyClick(Box(box), Qt::Key_Home);
        QTest::keyClick(Box(box), Qt::Key_End, Qt::ShiftModifier);
        QCOMPARE(Box(box)->selectedText(), shown);

        // Pressed in a result box with text selected, the very case where Ctrl+C would otherwise
        // copy.
        QCOMPARE(PressCtrlC().count, 0);
        QCOMPARE(Box(box)->text(), shown);
        QVERIFY(!Box(box)->hasSelectedText());
        QCOMPARE(Box(box)->cursorPosition(), shown.size());
        QCOMPARE(QApplication::focusWidget(), Box(box));
    }

    // Every run starts from empty, black results, so nothing of an earlier run survives.
    void runsDoNotCarryOver()
    {
        exp()->setText(QStringLiteral("1000"));
        lvl()->setText(QStringLiteral("20"));
        QCOMPARE(PressCtrlC().count, 0);
        const QStringList first = Counts();
        // Ties the remembered list to a known number, since the later runs are compared with that
        // list and not with a table.
        QCOMPARE(first.first(), QStringLiteral("694"));

        QCOMPARE(PressCtrlC().count, 0);
        QCOMPARE(Counts(), first);
        QCOMPARE(Colours(), Letters("KKKKBBRRRRRRR"));

        // Level 5 is below the current level 9, so the run is refused after the current level was
        // worked out: counts and colours go, the 9 stays.
        lvl()->setText(QStringLiteral("5"));
        QCOMPARE(PressCtrlC().count, 1);
        QCOMPARE(Counts(), QStringList(kRuneKindCount, QString()));
        QCOMPARE(Colours(), Letters("KKKKKKKKKKKKK"));
        QCOMPARE(SpokenAvailability(), QString(kRuneKindCount, u'-'));
        QCOMPARE(clvl()->text(), QStringLiteral("9"));

        // Refused earlier than the run before, as the text is no number, so the current level is
        // not worked out and the 9 must disappear.
        lvl()->setText(QStringLiteral("ab"));
        QCOMPARE(PressCtrlC().count, 1);
        QCOMPARE(clvl()->text(), QString());

        // A valid run after two refusals gives the first results again, so the refusals left
        // nothing behind either.
        lvl()->setText(QStringLiteral("20"));
        QCOMPARE(PressCtrlC().count, 0);
        QCOMPARE(Counts(), first);
        QCOMPARE(Colours(), Letters("KKKKBBRRRRRRR"));
    }

    // The button, Ctrl+C in either box and the Hotkeys menu run the same command.
    void entries_data()
    {
        // The rows in clvl and air start from a result box, since the command has to work wherever
        // the focus is, not just in the two inputs.
        QTest::addColumn<Entry>("entry");
        QTest::addColumn<QString>("startFocus");
        QTest::newRow("click on Calculate") << Entry::Click << "exp";
        QTest::newRow("Ctrl+C in exp") << Entry::CtrlC << "exp";
        QTest::newRow("Ctrl+C in lvl") << Entry::CtrlC << "lvl";
        QTest::newRow("Ctrl+C in clvl") << Entry::CtrlC << "clvl";
        QTest::newRow("Ctrl+C in air") << Entry::CtrlC << "air";
        QTest::newRow("Hotkeys menu") << Entry::HotkeysMenu << "lvl";
    }
    // Each way in is used twice, once with empty boxes and once with valid input, so both the
    // refusal and the calculation are seen to come through it.
    void entries()
    {
        QFETCH(Entry, entry);
        QFETCH(QString, startFocus);

        Box(startFocus)->setFocus();
        SeenMessageBox seen = ExpectMessageBox([&] { Enter(entry); });
        QCOMPARE(seen.count, 1);
        QCOMPARE(seen.text, message::kEnterExperience);

        exp()->setText(QStringLiteral("1000"));
        lvl()->setText(QStringLiteral("20"));
        // Set again because the first pass can leave the focus elsewhere, and the key routes send
        // their keys to whichever widget has it.
        Box(startFocus)->setFocus();
        seen = ExpectMessageBox([&] { Enter(entry); });
        QCOMPARE(seen.count, 0);
        QCOMPARE(clvl()->text(), QStringLiteral("9"));
        QCOMPARE(Counts().first(), QStringLiteral("694"));
        // The first and the last count, 694 and 316, stand for the whole list, which results()
        // checks in full for the same input.
        QCOMPARE(Box(QStringLiteral("soul"))->text(), QStringLiteral("316"));
        QCOMPARE(Colours(), Letters("KKKKBBRRRRRRR"));
        // Ctrl+C runs the command instead of copying: the box keeps its text.
        QCOMPARE(exp()->text(), QStringLiteral("1000"));
        QCOMPARE(lvl()->text(), QStringLiteral("20"));
    }
};

// Supplies main() with a QApplication, which the widgets need. The moc output is included below
// because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TestCalculate)
#include "tst_calculate.moc"
