// Any bytes as a run of edits of a real QLineEdit under a TypingLimit, on Qt's
// offscreen platform: texts the program sets, keys typed, pastes by key and
// through TypingLimit, Backspace, undo, redo, selections, and an AT-SPI
// client's edits through the box's accessible interface, each with texts that
// hold anything (line breaks, NUL, lone surrogates). After each edit:
//   - an edit of the user never makes the text longer than the limit, or than
//     the text before it where the program had set a longer one;
//   - it brings in no line break, and an AT-SPI edit no control character;
//   - a paste (by key, by TypingLimit or through AT-SPI) replaces the
//     selection with the longest start of its text, without what the box
//     drops, that fits; where nothing fits the box keeps its text, or loses
//     just the selection.
// Undo and redo only bring the box into the states from which the edits
// start: which text they bring back is QLineEdit's own.
#include "accessibility.h"
#include "typinglimit.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLineEdit>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

void Check(bool holds, const char* property)
{
    if (!holds) {
        std::fprintf(stderr, "Property broken: %s\n", property);
        std::abort();
    }
}

class Input {
  public:
    Input(const std::uint8_t* data, std::size_t size) : data(data), size(size) {}

    bool AtEnd() const { return used >= size; }
    std::uint8_t Byte() { return used < size ? data[used++] : 0; }

    // A text of up to 15 UTF-16 units: a byte for each that stands for a
    // character worth trying, or two bytes for any unit at all.
    QString Text()
    {
        static constexpr char16_t kTried[] = u"0123456789.-+aE \r\n\t";
        QString text;
        for (int length = Byte() % 16; length > 0 && !AtEnd(); --length) {
            const std::uint8_t byte = Byte();
            if (byte < 0x80) {
                text.append(QChar(kTried[byte % (std::size(kTried) - 1)]));
            } else {
                const std::uint8_t high = Byte();
                text.append(QChar(static_cast<char16_t>(high << 8 | Byte())));
            }
        }
        return text;
    }

  private:
    const std::uint8_t* data;
    std::size_t size;
    std::size_t used = 0;
};

bool IsLineBreak(QChar c)
{
    return c == u'\r' || c == u'\n';
}

bool IsControl(QChar c)
{
    return c.category() == QChar::Other_Control;
}

QString Without(QString text, bool (*drops)(QChar))
{
    text.removeIf(drops);
    return text;
}

void SendKey(QLineEdit& box, int key, Qt::KeyboardModifiers modifiers, const QString& text = {})
{
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QCoreApplication::sendEvent(&box, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
    QCoreApplication::sendEvent(&box, &release);
}

// The selection, or the caret as an empty one, as [start, end).
std::pair<qsizetype, qsizetype> Selection(const QLineEdit& box)
{
    if (box.hasSelectedText()) {
        return {box.selectionStart(), box.selectionEnd()};
    }
    return {box.cursorPosition(), box.cursorPosition()};
}

// Whether the caret and the selection lie in the text. A redo can leave them
// outside (Qt 6.4: a caret beyond the end, a selection from -1), and a plain
// QLineEdit then breaks its own maxLength: what follows is QLineEdit's doing.
bool CaretInText(const QLineEdit& box)
{
    const auto [start, end] = Selection(box);
    const qsizetype size = box.text().size();
    return 0 <= start && start <= end && end <= size && box.cursorPosition() <= size;
}

// A paste of `brought` (what the box keeps of the pasted text) over [start, end).
void CheckPaste(const QString& before, std::pair<qsizetype, qsizetype> range,
                const QString& brought, int limit, const QString& after)
{
    const auto [start, end] = range;
    const qsizetype room = std::max<qsizetype>(limit, before.size());
    const qsizetype free = room - (before.size() - (end - start));
    const QString fit = brought.left(std::max<qsizetype>(0, free));
    const QString kept = before.left(start) + before.mid(end);
    if (!fit.isEmpty()) {
        Check(after == before.left(start) + fit + before.mid(end),
              "a paste puts the longest start of its text that fits over the selection");
    } else {
        Check(after == before || after == kept,
              "a paste of which nothing fits keeps the text, or loses just the selection");
    }
}

// The application for every input, left alive at the exit: Qt's own statics
// are gone by the time a static QApplication would be destroyed.
void StartApplication()
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "fuzz_typinglimit";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
    // The first role given installs the factory of the text boxes' interface.
    SetAccessibleRole(new QWidget, QAccessible::Client);
}

void RunEdits(Input& input)
{
    const int limit = input.Byte() % 12;
    QLineEdit box;
    box.setMaxLength(1 << 20); // as the program's boxes: what the program sets is kept whole
    auto* typingLimit = new TypingLimit(&box, limit);
    box.setValidator(typingLimit);
    QAccessibleEditableTextInterface* accessible =
        QAccessible::queryAccessibleInterface(&box)->editableTextInterface();
    Check(accessible != nullptr, "a text box has an editable text interface");

    while (!input.AtEnd()) {
        const QString before = box.text();
        const auto selection = Selection(box);
        const std::uint8_t operation = input.Byte() % 9;
        bool byUser = true;
        bool fromOutside = false;
        switch (operation) {
        case 0:
            box.setText(input.Text());
            byUser = false;
            break;
        case 1: {
            const QString text = input.Text().left(1);
            SendKey(box, Qt::Key_unknown, Qt::NoModifier, text);
            break;
        }
        case 2: {
            const QString text = input.Text();
            typingLimit->Paste(text);
            CheckPaste(before, selection, Without(text, IsLineBreak), limit, box.text());
            break;
        }
        case 3: {
            const QString text = input.Text();
            QGuiApplication::clipboard()->setText(text);
            SendKey(box, Qt::Key_V, Qt::ControlModifier);
            const QString pasted = QGuiApplication::clipboard()->text();
            CheckPaste(before, selection, Without(pasted, IsLineBreak), limit, box.text());
            break;
        }
        case 4:
            SendKey(box, input.Byte() % 2 ? Qt::Key_Backspace : Qt::Key_Delete, Qt::NoModifier);
            break;
        case 5:
        case 6:
            SendKey(box, Qt::Key_Z,
                    operation == 5 ? Qt::ControlModifier : Qt::ControlModifier | Qt::ShiftModifier);
            if (!CaretInText(box)) {
                return;
            }
            byUser = false;
            break;
        case 7: {
            const int start = input.Byte() % 20 - 2;
            box.setSelection(start, input.Byte() % 20 - 8);
            byUser = false;
            break;
        }
        default: {
            const int start = static_cast<std::int8_t>(input.Byte());
            const int end = static_cast<std::int8_t>(input.Byte());
            const QString text = input.Text();
            accessible->replaceText(start, end, text);
            const int count = static_cast<int>(before.size());
            const int from = std::clamp(start, 0, count);
            CheckPaste(before, {from, std::clamp(end, from, count)}, Without(text, IsControl),
                       limit, box.text());
            fromOutside = true;
            break;
        }
        }
        const QString after = box.text();
        if (byUser) {
            Check(after.size() <= std::max<qsizetype>(limit, before.size()),
                  "an edit keeps the text within the limit, or within a longer text set");
            Check(std::ranges::count_if(after, IsLineBreak) <=
                      std::ranges::count_if(before, IsLineBreak),
                  "an edit brings in no line break");
        }
        if (fromOutside) {
            Check(std::ranges::count_if(after, IsControl) <=
                      std::ranges::count_if(before, IsControl),
                  "an AT-SPI edit brings in no control character");
        }
    }
}

} // namespace

// Fontconfig's patterns, which the font database holds for the application
// that this fuzzer never destroys.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool started = (StartApplication(), true);
    Q_UNUSED(started);
    Input input(data, size);
    RunEdits(input);
    return 0;
}
