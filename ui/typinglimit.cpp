#include "typinglimit.h"

#include <QKeyEvent>
#include <QLineEdit>

#include <algorithm>
#include <utility>

TypingLimit::TypingLimit(QLineEdit* box, int limit) : QValidator(box), box(box), limit(limit)
{
    RememberText(box->text());
    RememberCaret();
    connect(box, &QLineEdit::textChanged, this, &TypingLimit::RememberText);
    connect(box, &QLineEdit::cursorPositionChanged, this, &TypingLimit::RememberCaret);
    connect(box, &QLineEdit::selectionChanged, this, &TypingLimit::RememberCaret);
    box->installEventFilter(this);
}

// QLineEdit resets its undo history whenever a validator corrects an edit. A
// paste by key that must be cut is therefore refused whole, which QLineEdit
// takes back cleanly, and what fits is inserted after it as an edit of its own.
// A typed key that finds no room never reaches the box: QLineEdit cuts off the
// redo history before it validates, and a refused key must change nothing.
//
// An undo gives back a selection without signalling it, so the place where an
// edit begins is also read before each event of the box and each paste.
bool TypingLimit::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != box) {
        return false;
    }
    RememberCaret();
    if (event->type() != QEvent::KeyPress) {
        return false;
    }
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->matches(QKeySequence::Paste)) {
        AsPaste([this, event] { static_cast<QObject*>(box)->event(event); });
        return true;
    }
    return FindsNoRoom(*key);
}

// Whether the key types characters, as QLineEdit takes them, of which none fit.
bool TypingLimit::FindsNoRoom(const QKeyEvent& key) const
{
    const QString typed = key.text();
    const Qt::KeyboardModifiers modifiers = key.modifiers();
    if (box->isReadOnly() || typed.isEmpty() || !typed.front().isPrint() ||
        modifiers == Qt::ControlModifier ||
        modifiers == (Qt::ControlModifier | Qt::ShiftModifier)) {
        return false;
    }
    const qsizetype room = std::max<qsizetype>(limit, box->text().size());
    const qsizetype size = box->text().size() - box->selectedText().size() + typed.size();
    const qsizetype excess = size - room;
    return excess > 0 && typed.size() <= excess;
}

void TypingLimit::AsPaste(const std::function<void()>& paste)
{
    RememberCaret();
    pasting = true;
    fittingPaste.clear();
    paste();
    pasting = false;
    if (!fittingPaste.isEmpty()) {
        box->insert(std::exchange(fittingPaste, QString()));
    }
}

// QLineEdit::paste() inserts the clipboard's text this way.
void TypingLimit::Paste(const QString& text)
{
    AsPaste([this, &text] { box->insert(text); });
}

void PasteAsUser(QLineEdit* box, const QString& text)
{
    if (box->isReadOnly()) {
        return;
    }
    if (auto* limit = box->findChild<TypingLimit*>(QString(), Qt::FindDirectChildrenOnly)) {
        limit->Paste(text);
    } else {
        box->insert(text);
    }
}

void TypingLimit::RememberText(const QString& text)
{
    before = text;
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
// and keeps its undo history. A paste that fits in part, or only without its
// line breaks, is cut.
QValidator::State TypingLimit::validate(QString& input, int& pos) const
{
    // setText() clears the modified flag before it validates, while every edit
    // of the user has set it by then: the program's own texts pass whole. An
    // undo must pass too (QLineEdit would keep an Invalid one and stop refusing
    // edits): it brings back a text the box has held. An edit has cut off the
    // redo history before it is validated, while an undo always leaves some.
    // A redo takes the box through edits that passed here, so it passes again.
    if (!box->isModified() || box->isRedoAvailable()) {
        return Acceptable;
    }
    const QString typed = input;
    DropLineBreaks(input, pos);
    const qsizetype room = std::max<qsizetype>(limit, before.size());
    const qsizetype excess = std::max<qsizetype>(0, input.size() - room);
    if (excess > 0 && pos - editStart <= excess) {
        return Invalid;
    }
    input.remove(pos - excess, excess);
    pos -= static_cast<int>(excess);
    if (pasting && input != typed) {
        fittingPaste = input.mid(editStart, pos - editStart);
        return Invalid;
    }
    return Acceptable;
}
