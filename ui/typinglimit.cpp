#include "typinglimit.h"

#include <QLineEdit>

#include <algorithm>

TypingLimit::TypingLimit(QLineEdit* box, int limit) : QValidator(box), box(box), limit(limit)
{
    RememberText(box->text());
    RememberCaret();
    connect(box, &QLineEdit::textChanged, this, &TypingLimit::RememberText);
    connect(box, &QLineEdit::cursorPositionChanged, this, &TypingLimit::RememberCaret);
    connect(box, &QLineEdit::selectionChanged, this, &TypingLimit::RememberCaret);
}

void TypingLimit::RememberText(const QString& text)
{
    before = text;
    if (!box->isModified()) {
        heldBeyondLimit.clear();
    }
    if (text.size() > limit) {
        heldBeyondLimit.insert(text);
    }
}

void TypingLimit::RememberCaret()
{
    editStart = box->hasSelectedText() ? box->selectionStart() : box->cursorPosition();
}

// The edit inserted the characters from editStart up to the caret.
void TypingLimit::DropLineBreaks(QString& input, int& pos) const
{
    const int start = std::clamp(editStart, 0, pos);
    QString inserted = input.mid(start, pos - start);
    inserted.removeIf([](QChar c) { return c == u'\r' || c == u'\n'; });
    input.replace(start, pos - start, inserted);
    pos = start + static_cast<int>(inserted.size());
}

// A key that does not fit is Invalid: QLineEdit then takes back just that edit
// and keeps its undo history. A paste that fits in part is cut instead.
QValidator::State TypingLimit::validate(QString& input, int& pos) const
{
    // setText() clears the modified flag before it validates, while every edit
    // of the user has set it by then: the program's own texts pass whole.
    if (!box->isModified() || heldBeyondLimit.contains(input)) {
        return Acceptable;
    }
    DropLineBreaks(input, pos);
    const qsizetype room = std::max<qsizetype>(limit, before.size());
    const qsizetype excess = input.size() - room;
    if (excess <= 0) {
        return Acceptable;
    }
    if (pos - editStart > excess) {
        input.remove(pos - excess, excess);
        pos -= static_cast<int>(excess);
        return Acceptable;
    }
    return Invalid;
}
