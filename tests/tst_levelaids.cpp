// The level entry aids of the main window: Next, + and -, the experience box
// that keeps itself in number form, and the typing limits of the input boxes.
// Everything goes through real key events on the focused widget, real clicks
// and real message boxes.
#include "mainwindowtest.h"
#include "messagebox.h"
#include "skill.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <climits>

namespace {

using message::kEnterExperience;
using message::kPositive;
using message::NotANumber;

// Every call builds a fresh table from the text that ExpTableTextByRule returns, so a loop that
// needs the totals many times should keep its own copy.
ExpTable Totals()
{
    ExpTable table{};
    LoadExpTable(ExpTableTextByRule(), table);
    return table;
}

// The level reached with `exp`: the number of totals it has reached.
int LevelOf(std::int32_t exp)
{
    const ExpTable table = Totals();
    // Equality counts as reached, so the level changes on the total itself: 82 is still level 1
    // and 83 is level 2, the same edge that nextProposesTheFollowingLevel pins.
    return static_cast<int>(std::count_if(table.begin(), table.end(),
                                          [exp](std::int32_t total) { return total <= exp; }));
}

} // namespace

// Qt Test pairs each slot ending in _data with the slot of the same name and runs that slot once
// per row, calling init() before each run. The strings given to addColumn must match the names in
// QFETCH, in type as well. The private helpers are not slots, so Qt Test does not run them as
// tests.
class TestLevelAids : public MainWindowTest {
    Q_OBJECT

  private:
    // With no focused widget this gives an empty string, so a comparison fails with a readable
    // value instead of reading through a null pointer.
    QString FocusName() const { return Focused() ? Focused()->objectName() : QString(); }

    void FocusOn(QWidget* widget)
    {
        // QLineEdit selects its whole text when the focus comes by Tab, Backtab or a shortcut.
        // OtherFocusReason leaves caret and selection alone, so later keys add to the text: 5
        // typed after 1000 gives 10005.
        widget->setFocus(Qt::OtherFocusReason);
        // QVERIFY returns from the function that holds it. A failure here is recorded against the
        // running test, but the caller carries on with its next statement.
        QVERIFY(widget->hasFocus());
    }

    // Each key is a character typed as such, a key name, or Ctrl with a letter.
    void Keys(const QStringList& keys) { KeysTo(nullptr, keys); }

    // The same into `widget`, or where the focus is when `widget` is null.
    void KeysTo(QWidget* widget, const QStringList& keys)
    {
        // Undo and redo have different keys on different platforms, so the first binding of the
        // running platform is taken. The table is filled at the first call, when the application
        // already exists, because the standard bindings depend on it.
        static const QHash<QString, QKeyCombination> named{
            {QStringLiteral("Left"), Qt::Key_Left},
            {QStringLiteral("Shift+Left"), Qt::ShiftModifier | Qt::Key_Left},
            {QStringLiteral("Home"), Qt::Key_Home},
            {QStringLiteral("End"), Qt::Key_End},
            {QStringLiteral("Backspace"), Qt::Key_Backspace},
            {QStringLiteral("Space"), Qt::Key_Space},
            {QStringLiteral("Undo"), QKeySequence(QKeySequence::Undo)[0]},
            {QStringLiteral("Redo"), QKeySequence(QKeySequence::Redo)[0]},
        };
        for (const QString& key : keys) {
            // The focus is read again for each key, so if one key moves it, the next key goes to
            // the new widget, as with a real keyboard.
            QWidget* target = widget ? widget : Focused();
            if (named.contains(key)) {
                const QKeyCombination combination = named.value(key);
                QTest::keyClick(target, combination.key(), combination.keyboardModifiers());
            } else if (key.startsWith(QStringLiteral("Ctrl+"))) {
                // Counts from A, so only capital letters work: V is 21 places after A, and Key_A +
                // 21 is Key_V.
                const auto letter = static_cast<Qt::Key>(Qt::Key_A + (key.back().toLatin1() - 'A'));
                QTest::keyClick(target, letter, Qt::ControlModifier);
            } else {
                // Only the first character is sent, so a misspelt key name would silently type its
                // first letter. An empty string has no first character and must be removed by the
                // caller.
                QTest::keyClick(target, key.at(0).toLatin1());
            }
        }
    }

    // Adds at the caret and does not clear first; a test that needs exactly this text must start
    // from an empty box.
    void Type(QLineEdit* box, const QString& text)
    {
        FocusOn(box);
        QTest::keyClicks(box, text);
    }

    // The paste is a key press and a key release, so in exp the text is normalised by the time
    // this returns. QLineEdit::paste() would bring the same text without any key event.
    void Paste(QLineEdit* box, const QString& text)
    {
        QGuiApplication::clipboard()->setText(text);
        FocusOn(box);
        QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
    }

    // Ctrl with a letter in the focused control; what message box it opened, if any.
    SeenMessageBox Shortcut(Qt::Key letter)
    {
        // ExpectMessageBox runs the action itself, so the key has to be sent from inside the
        // lambda. A count of 0 in the result means that no box opened.
        return ExpectMessageBox(
            [letter] { QTest::keyClick(Focused(), letter, Qt::ControlModifier); });
    }

    // Fills the result boxes with counts in their colours: 1000 experience to level 20.
    void CalculateSomething()
    {
        Type(Box("exp"), QStringLiteral("1000"));
        Type(Box("lvl"), QStringLiteral("20"));
        // Ctrl+C in an input box starts Calculate here, where a plain line edit would copy.
        QCOMPARE(Shortcut(Qt::Key_C).count, 0);
        QCOMPARE(Box("fire")->text(), QStringLiteral("496"));
        // The colour is checked along with the number, so that tests comparing the results
        // afterwards start from boxes that have both a text and a colour to lose.
        QCOMPARE(Box("fire")->palette().color(QPalette::Text), QColor(0, 0, 255));
    }

    // Exactly one box must have opened: none and a second one both fail at the count, before the
    // fields that describe the box are compared.
    static void VerifyOneError(const SeenMessageBox& seen, const QString& text)
    {
        QCOMPARE(seen.count, 1);
        QVERIFY(seen.dismissed);
        QCOMPARE(seen.title, QStringLiteral("Error"));
        QCOMPARE(seen.text, text);
        QCOMPARE(seen.buttons, QStringList{QStringLiteral("OK")});
        QCOMPARE(seen.icon, QMessageBox::NoIcon);
    }

    // How a command is started: a click on its button, or its shortcut with the
    // focus in a given box; what message box it opened, if any.
    SeenMessageBox Run(const QString& way, const char* button, Qt::Key letter)
    {
        // A click uses only the button and ignores the letter, which is why callers that always
        // click pass Key_unknown. The shortcut ways use only the letter.
        if (way == QLatin1String("click")) {
            return ExpectMessageBox([&] { ClickAsUser(Button(button)); });
        }
        // Any way other than "click" and "Ctrl in exp" ends up in lvl, so a new way needs its own
        // branch here.
        FocusOn(Box(way == QLatin1String("Ctrl in exp") ? "exp" : "lvl"));
        return Shortcut(letter);
    }

  private slots:
    void init()
    {
        // This slot hides the init() of the base class, so the base version has to be called by
        // name, and first, before anything relies on its set-up.
        MainWindowTest::init();
        // The clipboard outlives a single test; without this, a Ctrl+V could paste what an earlier
        // row left there.
        QGuiApplication::clipboard()->clear();
    }

    // Every key is normalised before it acts and once it is released.
    void typingShowsTheCanonicalText_data()
    {
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<int>("caret");

        // The keys are split at commas, so a comma itself cannot be one of the typed keys. The
        // caret is the position expected after the last release.
        auto row = [](const char* name, const char* keys, const char* shown, int caret) {
            QTest::newRow(name) << QString::fromLatin1(keys).split(QLatin1Char(','))
                                << QString::fromLatin1(shown) << caret;
        };
        row("1, 0, 0, 0", "1,0,0,0", "1000", 4);
        row("0, 5", "0,5", "5", 1);
        // The point is at the end when its key is released and is dropped there, so the 5 joins 12
        // and gives 125. To get a fraction the point has to go between digits that are already
        // there, as in the next row.
        row("1, 2, point, 5", "1,2,.,5", "125", 3);
        row("1, 2, 5, Left, point", "1,2,5,Left,.", "12.5", 3);
        // The point turns 120 into 12.0, which is normalised to 12. When normalising changes the
        // text the caret lands at its end, here 2; when the text is already in number form, as
        // with 12.5 above, the caret stays where the key left it.
        row("1, 2, 0, Left, point", "1,2,0,Left,.", "12", 2);
        row("1, 2, a", "1,2,a", "12", 2);
        // The minus makes 1-5, of which only the leading number 1 remains.
        row("1, 5, Left, minus", "1,5,Left,-", "1", 1);
        // A text that does not begin with a number becomes 0: here x1000 loses all its digits.
        row("1, 0, 0, 0, Home, x", "1,0,0,0,Home,x", "0", 1);
        row("minus", "-", "0", 1);
        row("minus, 5", "-,5", "5", 1);
        // The minus survives only in front of a digit. Typed first, as in the two rows above, it
        // becomes 0 before the 5 arrives, and 05 then becomes 5.
        row("5, Home, minus", "5,Home,-", "-5", 1);
        row("space, 7", "Space,7", "7", 1);
        row("5, Backspace", "5,Backspace", "", 0);
        row("1, 2, point", "1,2,.", "12", 2);
        // 115 with the caret after its first digit becomes 1e15, which is written back as 1E+15.
        // The next row makes 12345e10, whose 15 digits are still written out in full.
        row("an exponent between digits", "1,1,5,Left,Left,e", "1E+15", 5);
        row("a long canonical text", "1,2,3,4,5,1,0,Left,Left,e", "123450000000000", 15);
    }

    void typingShowsTheCanonicalText()
    {
        QFETCH(QStringList, keys);
        QFETCH(QString, shown);
        QFETCH(int, caret);

        QLineEdit* exp = Box("exp");
        FocusOn(exp);
        QCOMPARE(ExpectMessageBox([&] { Keys(keys); }).count, 0);
        QCOMPARE(exp->text(), shown);
        QCOMPARE(exp->cursorPosition(), caret);
        // Normalising must not leave the text selected, or the next key would replace all of it.
        QVERIFY(!exp->hasSelectedText());
    }

    void aFinalPointStaysUntilItsKeyIsReleased()
    {
        QLineEdit* exp = Box("exp");
        Type(exp, QStringLiteral("12"));
        // Press and release are sent apart because keyClick would do both at once and the state
        // between them could not be seen.
        QTest::keyPress(exp, '.');
        QCOMPARE(exp->text(), QStringLiteral("12."));
        QTest::keyRelease(exp, '.');
        QCOMPARE(exp->text(), QStringLiteral("12"));
    }

    // A text that arrived without a key event is normalised before the next
    // key acts on it: 12a then 5 gives 125, not 12.
    void theTextIsNormalisedBeforeAKeyActs()
    {
        QLineEdit* exp = Box("exp");
        FocusOn(exp);
        exp->setText(QStringLiteral("12a"));
        QTest::keyPress(exp, '5');
        // Checked before the release, which shows that the a went before the digit was inserted.
        // Had 12a5 been normalised only on release, the 5 would have been lost with the a.
        QCOMPARE(exp->text(), QStringLiteral("125"));
        QTest::keyRelease(exp, '5');
        QCOMPARE(exp->text(), QStringLiteral("125"));
    }

    void aKeyboardPasteIsNormalisedOnRelease()
    {
        QLineEdit* exp = Box("exp");
        // A blank inside a number is skipped and does not end it, so 1 000 becomes 1000 and not 1.
        QGuiApplication::clipboard()->setText(QStringLiteral("1 000"));
        FocusOn(exp);
        QTest::keyPress(exp, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(exp->text(), QStringLiteral("1 000"));
        QTest::keyRelease(exp, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(exp->text(), QStringLiteral("1000"));
        QCOMPARE(exp->cursorPosition(), 4);
    }

    // Pasted with the mouse (the context menu's Paste) or set by the program,
    // the text stays as it is until the next key event in the box.
    void aTextWithoutAKeyEventStaysUntilTheNextKey()
    {
        QLineEdit* exp = Box("exp");
        FocusOn(exp);
        QGuiApplication::clipboard()->setText(QStringLiteral("1 000"));
        exp->paste();
        QCOMPARE(exp->text(), QStringLiteral("1 000"));
        exp->setText(QStringLiteral("007x"));
        QCOMPARE(exp->text(), QStringLiteral("007x"));
        // A key in lvl is no key event of exp, so moving the focus away and typing there must
        // leave 007x untouched.
        Box("lvl")->setFocus();
        QTest::keyClick(Box("lvl"), '3');
        QCOMPARE(exp->text(), QStringLiteral("007x"));
        FocusOn(exp);
        QTest::keyClick(exp, Qt::Key_Home); // acts after the text has become 7
        QCOMPARE(exp->text(), QStringLiteral("7"));
        // If Home had acted on 007x and the text had been replaced afterwards, the caret would be
        // at the end, 1. The release finds 7 already in number form and does not move it.
        QCOMPARE(exp->cursorPosition(), 0);
    }

    // Tab and Shift+Tab move the focus and are no key events of exp, pressed
    // there or released there (with the Shift held for them): an opened 0100
    // stays as it is, and Calculate reports it, until a key of the box.
    void focusKeysLeaveTheExperienceText_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<bool>("shift");
        QTest::addColumn<QString>("to");
        // The first row has the Tab pressed in exp and released in lvl; the other two have it
        // released in exp. Together they cover both halves of the key for that box.
        QTest::newRow("Tab out of exp") << "exp" << false << "lvl";
        QTest::newRow("Tab into exp") << "next" << false << "exp";
        QTest::newRow("Shift+Tab into exp") << "lvl" << true << "exp";
    }

    void focusKeysLeaveTheExperienceText()
    {
        QFETCH(QString, from);
        QFETCH(bool, shift);
        QFETCH(QString, to);
        QLineEdit* exp = Box("exp");
        exp->setText(QStringLiteral("0100")); // as Open puts it there
        Box("lvl")->setText(QStringLiteral("20"));
        // The starting widget may be the Next button, so it is looked up as a plain QWidget.
        FocusOn(form->findChild<QWidget*>(from));

        // As a keyboard delivers them: each release goes where the focus is by then.
        const Qt::KeyboardModifiers modifiers = shift ? Qt::ShiftModifier : Qt::NoModifier;
        // Qt reports Tab with Shift held as a key of its own, Key_Backtab, and a Key_Tab with the
        // modifier would not be what a keyboard sends.
        const Qt::Key tab = shift ? Qt::Key_Backtab : Qt::Key_Tab;
        if (shift) {
            QTest::keyPress(Focused(), Qt::Key_Shift, modifiers);
        }
        QTest::keyPress(Focused(), tab, modifiers);
        QCOMPARE(FocusName(), to);
        QTest::keyRelease(Focused(), tab, modifiers);
        if (shift) {
            // The focus has reached exp by now, so the release of Shift arrives there too and must
            // not normalise 0100 either.
            QTest::keyRelease(Focused(), Qt::Key_Shift, Qt::NoModifier);
        }
        QCOMPARE(exp->text(), QStringLiteral("0100"));

        // The error quotes 0100 with its leading zero, which proves that Calculate read the text
        // as it stood.
        VerifyOneError(Run(QStringLiteral("click"), "calc", Qt::Key_unknown),
                       NotANumber(QStringLiteral("0100")));

        // A key of the box normalises as ever.
        FocusOn(exp);
        // End only moves the caret, yet it is a key of the box, and that is enough to turn 0100
        // into 100.
        QTest::keyClick(exp, Qt::Key_End);
        QCOMPARE(exp->text(), QStringLiteral("100"));
    }

    // A key that the typing limit refuses changes nothing, the undo history
    // included: undo and redo go as in a line edit whose maxLength is the limit.
    void undoAfterARefusedKey_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<int>("limit");
        QTest::addColumn<QString>("clipboard");
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QString>("shown");
        // The limit is given per row because it also sets the maxLength of the plain line edit
        // used for comparison; it has to equal the typing limit of the named box.
        auto row = [](const char* name, const char* box, int limit, const char* clipboard,
                      const char* keys, const char* shown) {
            QTest::newRow(name) << QString::fromLatin1(box) << limit
                                << QString::fromLatin1(clipboard)
                                << QString::fromLatin1(keys).split(QLatin1Char(','))
                                << QString::fromLatin1(shown);
        };
        // clang-format off
        row("12, 3 refused, undo",                       "lvl", 2, "",              "1,2,3,Undo",                    "");
        row("and redo",                                  "lvl", 2, "",              "1,2,3,Undo,Redo",               "12");
        // Moving the caret ends an undo step. The text is 1, then 21 after Left and 2; the 3 is
        // refused, and one undo takes back only the 2.
        row("two steps, 3 refused, undo one",            "lvl", 2, "",              "1,Left,2,3,Undo",               "1");
        // 12 is undone, 34 is typed and the 5 is refused. Undo then empties the box and redo
        // brings back 34, so the refused 5 must not have become a step of its own.
        row("undo, type, refused, undo, redo",           "lvl", 2, "",              "1,2,Undo,3,4,5,Undo,Redo",      "34");
        row("a paste into a full box, undo",             "lvl", 2, "789",           "1,2,Ctrl+V,Undo",               "");
        row("a paste cut to fit, undo",                  "lvl", 2, "789",           "Ctrl+V,Undo",                   "");
        // Only one place is free, so 789 is cut to 7 and the box holds 17. The cut paste is one
        // step, and undoing it leaves the typed 1.
        row("typed, a paste cut to fit, undo",           "lvl", 2, "789",           "1,Ctrl+V,Undo",                 "1");
        row("and redo",                                  "lvl", 2, "789",           "1,Ctrl+V,Undo,Redo",            "17");
        row("a paste with its line break dropped, undo", "lvl", 2, "5\r",           "9,Backspace,Ctrl+V,Undo",       "");
        row("a long paste into exp, undo",               "exp", 9, "1234567890123", "1,Ctrl+V,Undo",                 "1");
        row("nine digits, a tenth, undo",                "exp", 9, "",              "1,2,3,4,5,6,7,8,9,1,Undo",      "");
        row("and redo",                                  "exp", 9, "",              "1,2,3,4,5,6,7,8,9,1,Undo,Redo", "123456789");
        // The box is full again after the undo, with the Backspace waiting to be redone. Recording
        // the refused 5 as an edit would discard that redo step, and the result would stay at nine
        // digits.
        row("a refused key keeps the redo history",      "exp", 9, "123456789",     "Ctrl+V,Backspace,Undo,5,Redo",  "12345678");
        row("so does one in lvl",                        "lvl", 2, "",              "1,2,Backspace,Undo,3,Redo",     "1");
        // clang-format on
    }

    void undoAfterARefusedKey()
    {
        QFETCH(QString, box);
        QFETCH(int, limit);
        QFETCH(QString, clipboard);
        QFETCH(QStringList, keys);
        QFETCH(QString, shown);
        QGuiApplication::clipboard()->setText(clipboard);

        QLineEdit* edit = Box(qPrintable(box));
        FocusOn(edit);
        QCOMPARE(ExpectMessageBox([&] { Keys(keys); }).count, 0); // no command took a key
        QCOMPARE(edit->text(), shown);

        // A plain QLineEdit with the same limit gets the same keys and the same clipboard and
        // serves as the model. The fixed text above guards against both boxes being wrong in the
        // same way.
        QLineEdit plain;
        plain.setMaxLength(limit);
        // The plain box is not shown and has no focus, so the keys are sent to it directly.
        KeysTo(&plain, keys);
        QCOMPARE(edit->text(), plain.text());
        // Equal texts can hide different histories, so whether a further undo or redo is possible
        // is compared as well.
        QCOMPARE(edit->isUndoAvailable(), plain.isUndoAvailable());
        QCOMPARE(edit->isRedoAvailable(), plain.isRedoAvailable());
    }

    // The limits bind what the user types and pastes, never the program's own
    // texts; a paste keeps the part that fits.
    void typingLimits_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("programText");
        QTest::addColumn<QString>("clipboard");
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QString>("shown");

        auto row = [](const char* name, const char* box, const char* programText,
                      const char* clipboard, const char* keys, const char* shown) {
            QTest::newRow(name) << QString::fromLatin1(box) << QString::fromLatin1(programText)
                                << QString::fromLatin1(clipboard)
                                << QString::fromLatin1(keys).split(QLatin1Char(','))
                                << QString::fromLatin1(shown);
        };
        // clang-format off
        row("exp takes 9 typed digits",        "exp", "",             "",              "1,2,3,4,5,6,7,8,9,1,2",                 "123456789");
        row("lvl takes 2",                     "lvl", "",             "",              "1,2,3",                                 "12");
        row("a freed place takes a key",       "lvl", "",             "",              "1,2,Backspace,3,4",                     "13");
        row("a selection is replaced",         "lvl", "",             "",              "1,2,Ctrl+A,5",                          "5");
        row("a paste keeps what fits",         "lvl", "",             "789",           "Ctrl+V",                                "78");
        row("a paste into the room left",      "lvl", "",             "789",           "1,Ctrl+V",                              "17");
        // One place is free, so only the 7 of 789 goes in, at the caret in front of the 1.
        row("a paste in front",                "lvl", "",             "789",           "1,Home,Ctrl+V",                         "71");
        row("a paste over a selection",        "lvl", "",             "789",           "1,2,Ctrl+A,Ctrl+V",                     "78");
        row("a paste into a full box",         "lvl", "",             "789",           "1,2,Ctrl+V",                            "12");
        // Undo brings back 12 together with its selection, so the second paste replaces it and
        // gives 78. Without the selection the box would be full and would stay at 12.
        row("a paste over a selection undone", "lvl", "",             "789",           "1,2,Ctrl+A,Ctrl+V,Undo,Ctrl+V",         "78");
        // The limit counts characters as pasted, blanks included: the first nine are "1 000 000",
        // which normalising then turns into 1000000.
        row("a long paste into exp",           "exp", "",             "1 000 000 000", "Ctrl+V",                                "1000000");
        row("a level text from Open is kept",  "lvl", "12345678901",  "",              "",                                      "12345678901");
        row("and is not lengthened",           "lvl", "12345678901",  "",              "5",                                     "12345678901");
        // After two Backspaces nine characters remain, still more than the 2 allowed, so the 5 is
        // refused. A text beyond the limit can shrink but not grow.
        row("but may be shortened",            "lvl", "12345678901",  "",              "Backspace,Backspace,5",                 "123456789");
        // Left and Shift+Left select the 5 of 150. Replacing one character by one does not
        // lengthen the text, so the 7 is taken although three characters exceed the limit of 2.
        row("a selection of it replaced",      "lvl", "150",          "",              "Left,Shift+Left,7",                     "170");
        row("an experience from Open is kept", "exp", "123456789012", "",              "End",                                   "123456789012");
        row("a normalised long text is kept",  "exp", "",             "",              "1,2,3,4,5,1,0,Left,Left,e,End,7",       "123450000000000");
        // Backspace leaves 14 of the 15 digits, far above the limit of 9, so the 7 is refused.
        row("and may be shortened",            "exp", "",             "",              "1,2,3,4,5,1,0,Left,Left,e,Backspace,7", "12345000000000");
        // clang-format on
    }

    void typingLimits()
    {
        QFETCH(QString, box);
        QFETCH(QString, programText);
        QFETCH(QString, clipboard);
        QFETCH(QStringList, keys);
        QFETCH(QString, shown);

        QLineEdit* edit = Box(qPrintable(box));
        edit->setText(programText);
        // Confirms that the program's text went in whole before any key is sent; otherwise a row
        // could pass on a text already cut.
        QCOMPARE(edit->text(), programText);
        QGuiApplication::clipboard()->setText(clipboard);
        FocusOn(edit);
        // Splitting an empty string gives a list with one empty string, not an empty list, and
        // Keys cannot send that.
        keys.removeAll(QString());
        Keys(keys);
        QCOMPARE(edit->text(), shown);
    }

    // An edit through a box's accessible interface, as a screen reader or any
    // other AT-SPI client makes it, goes in as the keyboard could put it:
    // nothing in a read-only box, and in an input box what a paste of the same
    // text over the same range gives, typing limit, line breaks and the
    // experience box's upkeep included. Offsets from outside the text count as
    // its ends.
    void accessibleEditsDoWhatAPasteWould_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("before"); // set by the program
        QTest::addColumn<QString>("edit");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("end");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        const QString fifty(50, u'9');
        // clang-format off
        QTest::newRow("the current level is read-only") << "clvl" << "9"    << "set"     << 0       << 1       << "HACK"         << "9";
        QTest::newRow("a count is read-only")           << "air"  << "694"  << "insert"  << 0       << 0       << "X"            << "694";
        QTest::newRow("and keeps its digits")           << "air"  << "694"  << "delete"  << 0       << 3       << ""             << "694";
        QTest::newRow("lvl takes 2 of 50")              << "lvl"  << ""     << "insert"  << 0       << 0       << fifty          << "99";
        QTest::newRow("into the room left")             << "lvl"  << "1"    << "insert"  << 1       << 1       << "789"          << "17";
        QTest::newRow("in front")                       << "lvl"  << "1"    << "insert"  << 0       << 0       << "789"          << "71";
        QTest::newRow("into a full box")                << "lvl"  << "12"   << "insert"  << 2       << 2       << "3"            << "12";
        QTest::newRow("an opened text is not lengthened") << "lvl" << "12345678901" << "insert" << 0 << 0     << "5"            << "12345678901";
        // The offsets are brought to 0 and 2, so the whole of 12 is replaced and 345 is cut to 34.
        QTest::newRow("the whole text, as it may come") << "lvl"  << "12"   << "replace" << INT_MIN << INT_MAX << "345"          << "34";
        // The line breaks have to go before the limit is applied. Cutting to 2 first would keep
        // only the breaks and lose the 5.
        QTest::newRow("line breaks dropped")            << "lvl"  << ""     << "set"     << 0       << 0       << "\r\n5"        << "5";
        QTest::newRow("exp: upkeep after the edit")     << "exp"  << ""     << "set"     << 0       << 0       << "ab\r\ncd/ef"  << "0";
        QTest::newRow("exp: cut to 9, then upkeep")     << "exp"  << ""     << "set"     << 0       << 0       << "1 000 000 000" << "1000000";
        // Offsets 1 to 3 are the two middle zeros of 1000; 55 in their place gives 1550.
        QTest::newRow("exp: a range replaced")          << "exp"  << "1000" << "replace" << 1       << 3       << "55"           << "1550";
        // Deleting the 1 leaves 000, which the upkeep then reduces to 0.
        QTest::newRow("exp: a range deleted")           << "exp"  << "1000" << "delete"  << 0       << 1       << ""             << "0";
        // The start becomes 4, the end of the text, and the end may not lie before the start, so
        // the range is empty and nothing is deleted.
        QTest::newRow("exp: offsets beyond the text")   << "exp"  << "1000" << "delete"  << INT_MAX << INT_MIN << ""             << "1000";
        // clang-format on
    }

    void accessibleEditsDoWhatAPasteWould()
    {
        QFETCH(QString, box);
        QFETCH(QString, before);
        QFETCH(QString, edit);
        QFETCH(int, start);
        QFETCH(int, end);
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QLineEdit* target = Box(qPrintable(box));
        const int size = int(before.size());
        const int from = std::clamp(start, 0, size);
        // The lower bound is the clamped start, so a reversed range becomes an empty one and the
        // selection length below cannot be negative.
        const int to = std::clamp(end, from, size);

        // The keyboard: the range selected, the text pasted over it, or deleted.
        target->setText(before);
        FocusOn(target);
        // For an insertion the range is empty, and this only places the caret.
        target->setSelection(from, to - from);
        QGuiApplication::clipboard()->setText(text);
        if (text.isEmpty()) {
            QTest::keyClick(target, Qt::Key_Delete);
        } else {
            QTest::keyClick(target, Qt::Key_V, Qt::ControlModifier);
        }
        const QString byKeyboard = target->text();

        // The keyboard half has changed the box, so the same starting text is put back before the
        // accessible edit.
        target->setText(before);
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(target);
        QAccessibleEditableTextInterface* editable =
            accessible ? accessible->editableTextInterface() : nullptr;
        // Covers both a missing interface and one without editable text, so the calls below have
        // something to work on.
        QVERIFY(editable);
        if (edit == QLatin1String("set")) {
            // This replaces the whole text and takes no offsets. The rows for it must therefore
            // give a range that spans all of the starting text, or the keyboard half would do
            // something else.
            accessible->setText(QAccessible::Value, text);
        } else if (edit == QLatin1String("insert")) {
            // Only the start is used, so the insert rows have to give the same number for both
            // offsets.
            editable->insertText(start, text);
        } else if (edit == QLatin1String("delete")) {
            editable->deleteText(start, end);
        } else {
            editable->replaceText(start, end, text);
        }

        // The keyboard's result is compared first: a mismatch here means that the two ways differ,
        // a mismatch on the next check alone that both differ from the expected text.
        QCOMPARE(target->text(), byKeyboard);
        QCOMPARE(target->text(), shown);
    }

    // Increase and Decrease through every way in: the button, and the shortcut
    // with the focus in either input box.
    void increaseAndDecrease_data()
    {
        QTest::addColumn<QString>("way");
        QTest::addColumn<QString>("command");
        QTest::addColumn<QStringList>("typed");
        QTest::addColumn<QString>("after");

        struct Row {
            const char* name;
            const char* typed;
            const char* afterIncrease;
            const char* afterDecrease;
        };
        // The text is read as a number, with 0 for ab or nothing, and rounded: .5 counts as 0 and
        // .6 as 1, so Increase gives 1 and 2. Increase stops at 99 but has no lower bound, taking
        // -5 to -4; Decrease does not go below 1, taking -5 to 1.
        static constexpr Row rows[] = {
            {"empty", "", "1", "1"},   {"0", "0", "1", "1"},
            {"1", "1", "2", "1"},      {"5", "5", "6", "4"},
            {"98", "9,8", "99", "97"}, {"99", "9,9", "99", "98"},
            {"-1", "-,1", "0", "1"},   {"-5", "-,5", "-4", "1"},
            {"ab", "a,b", "1", "1"},   {"a blank, then 7", "Space,7", "8", "6"},
            {".5", ".,5", "1", "1"},   {".6", ".,6", "2", "1"},
        };
        for (const char* way : {"click", "Ctrl in lvl", "Ctrl in exp"}) {
            for (const Row& row : rows) {
                QStringList typed = QString::fromLatin1(row.typed).split(QLatin1Char(','));
                typed.removeAll(QString());
                // The way is part of the row name, so a failure tells which of the three routes
                // broke.
                QTest::addRow("%s: Increase on %s", way, row.name)
                    << QString::fromLatin1(way) << QStringLiteral("inc") << typed
                    << QString::fromLatin1(row.afterIncrease);
                QTest::addRow("%s: Decrease on %s", way, row.name)
                    << QString::fromLatin1(way) << QStringLiteral("dec") << typed
                    << QString::fromLatin1(row.afterDecrease);
            }
        }
    }

    void increaseAndDecrease()
    {
        QFETCH(QString, way);
        QFETCH(QString, command);
        QFETCH(QStringList, typed);
        QFETCH(QString, after);

        // Results have to be on show before the command runs; with empty boxes the comparison at
        // the end could not notice that they had been cleared.
        CalculateSomething();
        const ResultBoxes results = ReadResultBoxes();
        QLineEdit* lvl = Box("lvl");
        lvl->clear();
        FocusOn(lvl);
        Keys(typed);
        const QString focus = way == QLatin1String("Ctrl in exp") ? "exp" : "lvl";
        FocusOn(Box(qPrintable(focus)));

        const bool up = command == QLatin1String("inc");
        QCOMPARE(Run(way, up ? "inc" : "dec", up ? Qt::Key_I : Qt::Key_D).count, 0);

        QCOMPARE(lvl->text(), after);
        // The focus stays in the input box even when + or - is clicked. Next is different: after a
        // click nextFailures finds the focus on its button.
        QCOMPARE(FocusName(), focus);
        QCOMPARE(Box("exp")->text(), QStringLiteral("1000"));
        // Still the level that Calculate found for 1000 experience; changing the target level must
        // not touch it.
        QCOMPARE(Box("clvl")->text(), QStringLiteral("9"));
        QCOMPARE(ReadResultBoxes(), results);
    }

    // Only Open can bring a level text this long; 32-bit values at the edges
    // must not overflow, larger ones leave the box as it is.
    void increaseAndDecreaseOnLongLevelTexts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("afterIncrease");
        QTest::addColumn<QString>("afterDecrease");

        // clang-format off
        QTest::newRow("150")                  << "150"         << "99"          << "149";
        // Increase brings anything above 99 down to 99, while Decrease has no upper bound and
        // simply takes one off: 100000 becomes 99999.
        QTest::newRow("1E+5")                 << "1E+5"        << "99"          << "99999";
        // Adding 1 to this value would overflow 32 bits, so the cap at 99 has to work without
        // forming the sum.
        QTest::newRow("largest")              << "2147483647"  << "99"          << "2147483646";
        // The same at the other end: taking 1 off would overflow, and the result has to be 1.
        // Increase is ordinary here and gives -2147483647.
        QTest::newRow("smallest")             << "-2147483648" << "-2147483647" << "1";
        QTest::newRow("1E+15")                << "1E+15"       << "1E+15"       << "1E+15";
        QTest::newRow("eleven digits")        << "12345678901" << "12345678901" << "12345678901";
        // One below the smallest 32-bit value, so it counts as too large to handle and neither
        // command changes the box.
        QTest::newRow("ten digits, negative") << "-2147483649" << "-2147483649" << "-2147483649";
        // clang-format on
    }

    void increaseAndDecreaseOnLongLevelTexts()
    {
        QFETCH(QString, text);
        QFETCH(QString, afterIncrease);
        QFETCH(QString, afterDecrease);

        QLineEdit* lvl = Box("lvl");
        lvl->setText(text);
        QCOMPARE(Run(QStringLiteral("click"), "inc", Qt::Key_unknown).count, 0);
        QCOMPARE(lvl->text(), afterIncrease);
        lvl->setText(text);
        QCOMPARE(Run(QStringLiteral("click"), "dec", Qt::Key_unknown).count, 0);
        QCOMPARE(lvl->text(), afterDecrease);
    }

    void nextProposesTheFollowingLevel_data()
    {
        QTest::addColumn<QString>("way");
        QTest::addColumn<QString>("experience");
        QTest::addColumn<QString>("clvl");
        QTest::addColumn<QString>("lvl");

        for (const char* way : {"click", "Ctrl in lvl", "Ctrl in exp"}) {
            auto row = [way](const char* experience, const char* clvl, const char* lvl) {
                QTest::addRow("%s: %s", way, experience)
                    << QString::fromLatin1(way) << QString::fromLatin1(experience)
                    << QString::fromLatin1(clvl) << QString::fromLatin1(lvl);
            };
            row("0", "1", "2");
            // 82 and 83 lie on either side of the total for level 2, so the current level and the
            // proposal both move up by one.
            row("82", "1", "2");
            row("83", "2", "3");
            row("1000", "9", "10");
            row("1000.5", "9", "10");
            // Rounds to 0 and is accepted, whereas -0.6 in nextFailures rounds to -1 and is
            // refused.
            row("-0.5", "1", "2");
            row("13034430", "98", "99");
            // The total for level 99. One point less still gives 98 and proposes 99; from here on
            // the proposal stays at 99 and no longer exceeds the current level.
            row("13034431", "99", "99");
            row("999999999", "99", "99");
        }
    }

    void nextProposesTheFollowingLevel()
    {
        QFETCH(QString, way);
        QFETCH(QString, experience);
        QFETCH(QString, clvl);
        QFETCH(QString, lvl);

        // Pasted, because typing cannot produce every row: the point of 1000.5 would be dropped at
        // its release and the 5 would make it 10005. The paste arrives whole and is already in
        // number form, which the next check confirms.
        Paste(Box("exp"), experience);
        QCOMPARE(Box("exp")->text(), experience);
        Type(Box("lvl"), QStringLiteral("ab")); // Next neither reads nor tests it
        const QWidget* focusBefore = way == QLatin1String("Ctrl in exp") ? Box("exp") : Box("lvl");
        const ResultBoxes results = ReadResultBoxes();

        QCOMPARE(Run(way, "next", Qt::Key_N).count, 0);

        QCOMPARE(Box("clvl")->text(), clvl);
        QCOMPARE(Box("lvl")->text(), lvl);
        QCOMPARE(Box("exp")->text(), experience);
        QCOMPARE(ReadResultBoxes(), results);
        // A click may move the focus to the button, so an unchanged focus is required only of the
        // shortcuts.
        if (way != QLatin1String("click")) {
            QCOMPARE(Focused(), focusBefore);
        }
    }

    // Next fails like Calculate and clears nothing beforehand.
    void nextFailures_data()
    {
        QTest::addColumn<QString>("way");
        QTest::addColumn<QString>("programText"); // as Open or a mouse paste brings it
        QTest::addColumn<QStringList>("typed");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("toExp");
        QTest::addColumn<bool>("selected");
        QTest::addColumn<QString>("expAfter");

        // Both ways start with the focus outside exp, so the rows that expect it in exp show that
        // the failure itself moved it there.
        for (const char* way : {"click", "Ctrl in lvl"}) {
            auto row = [way](const char* name, const char* programText, const char* typed,
                             const QString& message, bool toExp, bool selected,
                             const char* expAfter) {
                QStringList keys = QString::fromLatin1(typed).split(QLatin1Char(','));
                keys.removeAll(QString());
                QTest::addRow("%s: %s", way, name)
                    << QString::fromLatin1(way) << QString::fromLatin1(programText) << keys
                    << message << toExp << selected << QString::fromLatin1(expAfter);
            };
            // clang-format off
            row("empty",           "",            "",                  kEnterExperience,          false, false, "");
            row("12a",             "12a",         "",                  NotANumber("12a"),         true,  true,  "12a");
            row("a blank, then 7", " 7",          "",                  NotANumber(" 7"),          true,  true,  " 7");
            row("0100",            "0100",        "",                  NotANumber("0100"),        true,  true,  "0100");
            // 1E+15 is the box's own number form for what was typed, and Next still refuses it;
            // being normalised does not make a text acceptable.
            row("typed 1E+15",     "",            "1,1,5,Left,Left,e", NotANumber("1E+15"),       true,  true,  "1E+15");
            row("ten digits",      "12345678901", "",                  NotANumber("12345678901"), true,  true,  "12345678901");
            // A negative experience is treated differently from an unreadable one: exp is emptied
            // and focused, so there is nothing to select, whereas an unreadable text stays and is
            // selected for correction.
            row("-5",              "",            "5,Home,-",          kPositive,                 true,  false, "");
            row("-0.6",            "-0.6",        "",                  kPositive,                 true,  false, "");
            // clang-format on
        }
    }

    void nextFailures()
    {
        QFETCH(QString, way);
        QFETCH(QString, programText);
        QFETCH(QStringList, typed);
        QFETCH(QString, message);
        QFETCH(bool, toExp);
        QFETCH(bool, selected);
        QFETCH(QString, expAfter);

        // Leaves values in clvl, lvl and the result boxes that the checks at the end must find
        // unchanged after the failure.
        CalculateSomething(); // clvl 9, lvl 20 and the counts
        const ResultBoxes results = ReadResultBoxes();
        QLineEdit* exp = Box("exp");
        exp->setText(programText);
        FocusOn(exp);
        Keys(typed);
        FocusOn(Box("lvl"));
        // Taken after typing, since normalising may have changed the text; the selection seen
        // behind the message box must equal exactly this.
        const QString before = exp->text();

        const SeenMessageBox seen = Run(way, "next", Qt::Key_N);

        VerifyOneError(seen, message);
        const QString stayed = way == QLatin1String("click") ? "next" : "lvl";
        // Checked before its name is read on the next line, as there may have been no focused
        // widget behind the box.
        QVERIFY(seen.focusBehind);
        QCOMPARE(seen.focusBehind->objectName(), toExp ? "exp" : stayed);
        QCOMPARE(seen.selectedBehind, selected ? before : QString());
        if (selected) {
            QCOMPARE(seen.selectionStartBehind, 0);
        }
        // The focus is checked twice: above as it was while the message box was open, and here
        // after the box has closed and given the focus back.
        QCOMPARE(FocusName(), toExp ? "exp" : stayed);
        QCOMPARE(exp->text(), expAfter);
        QCOMPARE(Box("clvl")->text(), QStringLiteral("9"));
        QCOMPARE(Box("lvl")->text(), QStringLiteral("20"));
        QCOMPARE(ReadResultBoxes(), results);
    }

    // From the level-99 total on, Next proposes 99 and Calculate then refuses it.
    void nextCapsAt99_data()
    {
        QTest::addColumn<QString>("experience");
        QTest::newRow("13034431") << "13034431";
        // Just past the total, to show that the cap is not tied to the exact value; the row below
        // is the largest number that nine typed digits can make.
        QTest::newRow("13034432") << "13034432";
        QTest::newRow("999999999") << "999999999";
    }

    void nextCapsAt99()
    {
        QFETCH(QString, experience);
        Type(Box("exp"), experience);
        QCOMPARE(Shortcut(Qt::Key_N).count, 0);
        QCOMPARE(Box("clvl")->text(), QStringLiteral("99"));
        QCOMPARE(Box("lvl")->text(), QStringLiteral("99"));
        VerifyOneError(Shortcut(Qt::Key_C), message::NotAboveCurrent("99", "99"));
    }

    // Below the level-99 total, Calculate always accepts the level Next proposed.
    void nextThenCalculateSucceedsBelowLevel99()
    {
        const ExpTable totals = Totals();
        QLineEdit* exp = Box("exp");
        for (std::int32_t total : totals) {
            // Each total is tried with its neighbours on both sides, because the level changes
            // exactly there and an error of one would show.
            for (std::int32_t experience : {total - 1, total, total + 1}) {
                // Leaves out negative experience and everything from the last total on, where Next
                // proposes 99 again and Calculate refuses it, as nextCapsAt99 checks.
                if (experience < 0 || experience >= totals.back()) {
                    continue;
                }
                const QString text = QString::number(experience);
                // Type adds to what is there, so the previous experience has to go first.
                exp->clear();
                Type(exp, text);
                // Next has to run before Calculate, because it fills in the level that Calculate
                // then reads. The experience is passed as the message, since one test covers the
                // whole loop and the row name cannot tell which value failed.
                QVERIFY2(Shortcut(Qt::Key_N).count == 0, qPrintable(text));
                QVERIFY2(Shortcut(Qt::Key_C).count == 0, qPrintable(text));
                const int level = LevelOf(experience);
                QCOMPARE(Box("clvl")->text(), QString::number(level));
                QCOMPARE(Box("lvl")->text(), QString::number(level + 1));
                QVERIFY2(!Box("soul")->text().isEmpty(), qPrintable(text));
            }
        }
    }

    // The aids change inputs and the current level, never the results shown.
    void theAidsLeaveTheResultsAlone()
    {
        CalculateSomething();
        const ResultBoxes results = ReadResultBoxes();
        Type(Box("exp"), QStringLiteral("5")); // 10005
        const auto click = [this](const char* button) {
            return Run(QStringLiteral("click"), button, Qt::Key_unknown).count;
        };
        QCOMPARE(click("next"), 0);
        QCOMPARE(Box("clvl")->text(), QStringLiteral("27"));
        QCOMPARE(Box("lvl")->text(), QStringLiteral("28"));
        // One up and two down make a net step of one down, from 28 to 27. The sum of the counts is
        // 0 only if none of the three opened a message box.
        QCOMPARE(click("inc") + click("dec") + click("dec"), 0);
        QCOMPARE(Box("lvl")->text(), QStringLiteral("27"));
        Box("exp")->clear();
        // A failing Next is included on purpose and comes last, so the comparison below covers
        // successful commands and a refused one.
        VerifyOneError(Shortcut(Qt::Key_N), kEnterExperience);
        QCOMPARE(ReadResultBoxes(), results);
    }
};

// Creates the QApplication that widgets need and runs the slots. The moc include after it is
// required because a class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TestLevelAids)
#include "tst_levelaids.moc"
