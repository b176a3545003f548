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
}

void TypingLimit::RememberCaret()
{
    editStart = box->hasSelectedText() ? box->selectionStart() : box->cursorPosition();
}

// Never answers Invalid: QLineEdit rolls an Invalid edit back only when it was
// typed, while after an Invalid undo or redo it keeps the text and stops
// refusing the edits that follow. An edit that does not fit is cut instead.
QValidator::State TypingLimit::validate(QString& input, int& pos) const
{
    // setText() clears the modified flag before it validates, while every edit
    // of the user has set it by then: the program's own texts pass whole.
    if (!box->isModified()) {
        return Acceptable;
    }
    const qsizetype room = std::max<qsizetype>(limit, before.size());
    const qsizetype excess = input.size() - room;
    if (excess <= 0) {
        return Acceptable;
    }
    // The edit inserted the characters from editStart up to the caret.
    if (pos - editStart > excess) {
        input.remove(pos - excess, excess);
        pos -= static_cast<int>(excess);
    } else {
        input = before;
        pos = std::min(editStart, static_cast<int>(before.size()));
    }
    return Acceptable;
}
