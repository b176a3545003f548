// A typing limit for a line edit that binds only what the user types.
#pragma once

#include <QValidator>

#include <functional>

class QKeyEvent;
class QLineEdit;

// Limits the user's edits of `box` to `limit` characters, as a classic text
// box limits typing: a key that finds no room changes nothing, and a paste
// keeps as much of its start as fits. Unlike QLineEdit::setMaxLength it never
// cuts a text that the program sets; an edit of such a longer text may shorten
// it but not lengthen it. What the user brings in never holds a line break: a
// single-line box drops CR and LF from a paste.
class TypingLimit : public QValidator {
    Q_OBJECT

  public:
    TypingLimit(QLineEdit* box, int limit);

    State validate(QString& input, int& pos) const override;

    // Brings `text` into the box in place of its selection, or at its caret,
    // exactly as a paste by key would bring it from the clipboard.
    void Paste(const QString& text);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void RememberText(const QString& text);
    void RememberCaret();
    void DropLineBreaks(QString& input, int& pos) const;
    bool FindsNoRoom(const QKeyEvent& key) const;
    void AsPaste(const std::function<void()>& paste);

    QLineEdit* box;
    int limit;
    // Both still describe the box as it was before the change under validation:
    // QLineEdit signals text, caret and selection changes only after validating.
    QString before;
    int editStart = 0; // where an insertion begins: the selection's start, else the caret
    // While the box takes a paste: the part of the paste that fits, to be
    // inserted once the box has taken back the whole paste.
    bool pasting = false;
    mutable QString fittingPaste;
};

// Brings `text` into `box` as the user could: nothing in a read-only box, and
// in an input box what a paste by key brings, through the box's TypingLimit
// when it has one.
void PasteAsUser(QLineEdit* box, const QString& text);
