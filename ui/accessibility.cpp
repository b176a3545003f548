#include "accessibility.h"

#include "typinglimit.h"

#include <QAccessibleWidget>
#include <QApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTextLayout>
#include <QWidget>

#include <algorithm>
#include <utility>

namespace {

constexpr char kRoleProperty[] = "halvexAccessibleRole";

class RoleWidget : public QAccessibleWidget {
  public:
    RoleWidget(QWidget* widget, QAccessible::Role role) : QAccessibleWidget(widget, role) {}

    // A notification is spoken as it appears, from the show event alone. It
    // takes no room on screen, and a review of the screen (Orca's flat review,
    // which takes any object without a size for one on screen) must not find
    // its message there as text, stale after the next command.
    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        if (role() == QAccessible::Notification) {
            state.invisible = true;
            state.offscreen = true;
        }
        return state;
    }

    int childCount() const override { return static_cast<int>(ShownChildren().size()); }

    QAccessibleInterface* child(int index) const override
    {
        const QList<QWidget*> children = ShownChildren();
        return index >= 0 && index < children.size()
                   ? QAccessible::queryAccessibleInterface(children.at(index))
                   : nullptr;
    }

    int indexOfChild(const QAccessibleInterface* child) const override
    {
        return child ? static_cast<int>(ShownChildren().indexOf(child->object())) : -1;
    }

  private:
    QList<QWidget*> ShownChildren() const
    {
        QList<QWidget*> shown;
        for (QObject* object : widget()->children()) {
            auto* child = qobject_cast<QWidget*>(object);
            if (child && !child->isWindow() && !child->isHidden()) {
                shown.append(child);
            }
        }
        return shown;
    }
};

// A text box as Qt presents it, but for the text attributes: Qt 6.4 answers
// every attribute query with an empty run, from the offset to itself, and
// Orca 43 takes the end of the last run for the end of the text it speaks, so
// that tabbing into a box holding "1000" said "100", and a box holding one
// character said nothing. The boxes have no attributes at all, so each run is
// the whole text. Qt's own interface for a text box is not public; this one
// is built on QLineEdit's public functions.
//
// Offsets come from another process and may be anything: each is brought into
// the text before any arithmetic. An edit through this interface does what the
// keyboard could do, nothing more (see Edit).
class TextBoxAccessible : public QAccessibleWidget,
                          public QAccessibleTextInterface,
                          public QAccessibleEditableTextInterface {
  public:
    explicit TextBoxAccessible(QLineEdit* box) : QAccessibleWidget(box, QAccessible::EditableText)
    {
    }

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TextInterface) {
            return static_cast<QAccessibleTextInterface*>(this);
        }
        if (type == QAccessible::EditableTextInterface) {
            return static_cast<QAccessibleEditableTextInterface*>(this);
        }
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text kind) const override
    {
        return kind == QAccessible::Value ? Box()->text() : QAccessibleWidget::text(kind);
    }

    void setText(QAccessible::Text kind, const QString& text) override
    {
        if (kind == QAccessible::Value) {
            Edit(0, characterCount(), text);
        } else {
            QAccessibleWidget::setText(kind, text);
        }
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.editable = true;
        state.readOnly = Box()->isReadOnly();
        state.selectableText = true;
        return state;
    }

    // QAccessibleTextInterface
    QString attributes(int offset, int* startOffset, int* endOffset) const override
    {
        const int count = characterCount();
        const bool inText = offset >= 0 && offset <= count;
        *startOffset = inText ? 0 : offset;
        *endOffset = inText ? count : offset;
        return {};
    }

    int characterCount() const override { return static_cast<int>(Box()->text().size()); }
    QString text(int startOffset, int endOffset) const override
    {
        const auto [start, end] = Range(startOffset, endOffset);
        return Box()->text().mid(start, end - start);
    }
    int cursorPosition() const override { return Box()->cursorPosition(); }
    void setCursorPosition(int position) override { Box()->setCursorPosition(Offset(position)); }
    void scrollToSubstring(int startIndex, int endIndex) override
    {
        Box()->setCursorPosition(Offset(endIndex));
        Box()->setCursorPosition(Offset(startIndex));
    }

    int selectionCount() const override { return Box()->hasSelectedText() ? 1 : 0; }
    void selection(int selectionIndex, int* startOffset, int* endOffset) const override
    {
        *startOffset = *endOffset = 0;
        if (selectionIndex == 0 && Box()->hasSelectedText()) {
            *startOffset = Box()->selectionStart();
            *endOffset = Box()->selectionEnd();
        }
    }
    void addSelection(int startOffset, int endOffset) override
    {
        setSelection(0, startOffset, endOffset);
    }
    void removeSelection(int selectionIndex) override
    {
        if (selectionIndex == 0) {
            Box()->deselect();
        }
    }
    void setSelection(int selectionIndex, int startOffset, int endOffset) override
    {
        if (selectionIndex == 0) {
            // The end may come first: the caret then stands at the start.
            const int start = Offset(startOffset);
            Box()->setSelection(start, Offset(endOffset) - start);
        }
    }

    // Where the character is drawn: QLineEdit draws its text centred in its
    // contents, 2 pixels in from either side.
    QRect characterRect(int offset) const override
    {
        if (offset < 0 || offset >= characterCount()) {
            return {};
        }
        const QTextLine laidOut = LaidOutText();
        const QRect line = TextLine();
        const int left = line.left() + (line.width() - qRound(laidOut.horizontalAdvance())) / 2;
        const int from = qRound(laidOut.cursorToX(offset));
        const QRect rect(left + from, line.top(), qRound(laidOut.cursorToX(offset + 1)) - from,
                         line.height());
        return {Box()->mapToGlobal(rect.topLeft()), rect.size()};
    }
    int offsetAtPoint(const QPoint& point) const override
    {
        return Box()->cursorPositionAt(Box()->mapFromGlobal(point));
    }

    // QAccessibleEditableTextInterface
    void deleteText(int startOffset, int endOffset) override
    {
        Edit(startOffset, endOffset, QString());
    }
    void insertText(int offset, const QString& text) override { Edit(offset, offset, text); }
    void replaceText(int startOffset, int endOffset, const QString& text) override
    {
        Edit(startOffset, endOffset, text);
    }

  private:
    QLineEdit* Box() const { return static_cast<QLineEdit*>(widget()); }

    int Offset(int offset) const { return std::clamp(offset, 0, characterCount()); }

    // From `start` to `end` within the text; empty when the end comes first.
    std::pair<int, int> Range(int start, int end) const
    {
        const int from = Offset(start);
        return {from, std::clamp(end, from, characterCount())};
    }

    // Replaces the characters from `start` to `end` with `text` as the user
    // could by keyboard: the range is selected and `text`, without control
    // characters, pasted over it, so a read-only box stays as it is and an
    // input box applies its typing limit. Nor does a box take an edit while a
    // modal box holds the keyboard. It happens between the press and the
    // release of a key that is no key of any control, so that whatever the
    // window does around each key the user presses (the experience box's
    // upkeep) runs too.
    void Edit(int start, int end, const QString& text)
    {
        QLineEdit* box = Box();
        if (box->isReadOnly() || BlockedByModalBox(box)) {
            return;
        }
        SendKey(QEvent::KeyPress);
        const auto [from, to] = Range(start, end);
        box->setSelection(from, to - from);
        PasteAsUser(box, WithoutControlCharacters(text));
        SendKey(QEvent::KeyRelease);
    }

    static bool BlockedByModalBox(const QWidget* box)
    {
        const QWidget* modal = QApplication::activeModalWidget();
        return modal && modal != box->window();
    }

    // No key types a control character, and what Qt's AT-SPI bridge inserts
    // may hold any: it pads the text to the length that the client gives with
    // whatever memory held (a NUL, mostly), which would reach info.dat. A
    // client that gives its text's own length gets no padding.
    static QString WithoutControlCharacters(QString text)
    {
        text.removeIf([](QChar c) { return c.category() == QChar::Other_Control; });
        return text;
    }

    void SendKey(QEvent::Type type) const
    {
        QKeyEvent key(type, Qt::Key_unknown, Qt::NoModifier);
        QCoreApplication::sendEvent(Box(), &key);
    }

    // The text as one line, laid out once for as long as the text and the font
    // stay: a screen reader asks for a range character by character, and a
    // layout for each of them would take minutes on a long text.
    QTextLine LaidOutText() const
    {
        const QString text = Box()->text();
        const QFont font = Box()->font();
        if (layout.text() != text || layout.font() != font || layout.lineCount() != 1) {
            layout.setText(text);
            layout.setFont(font);
            // Left to find the direction itself, the layout would read the
            // whole text again for every place asked of it.
            QTextOption option;
            option.setWrapMode(QTextOption::NoWrap);
            option.setTextDirection(text.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
            layout.setTextOption(option);
            layout.beginLayout();
            layout.createLine();
            layout.endLayout();
        }
        return layout.lineAt(0);
    }

    // The line the text sits on, in the box's coordinates.
    QRect TextLine() const
    {
        QStyleOptionFrame frame;
        frame.initFrom(Box());
        frame.lineWidth =
            Box()->hasFrame() ? Box()->style()->pixelMetric(QStyle::PM_DefaultFrameWidth) : 0;
        const QRect contents =
            Box()->style()->subElementRect(QStyle::SE_LineEditContents, &frame, Box()) -
            Box()->textMargins();
        const int height = QFontMetrics(Box()->font()).height();
        constexpr int kMargin = 2;
        return {contents.left() + kMargin, contents.top() + (contents.height() - height) / 2,
                contents.width() - 2 * kMargin, height};
    }

    mutable QTextLayout layout;
};

QAccessibleInterface* RoleFactory(const QString& className, QObject* object)
{
    auto* widget = qobject_cast<QWidget*>(object);
    const QVariant role = widget ? widget->property(kRoleProperty) : QVariant();
    if (role.isValid()) {
        return new RoleWidget(widget, static_cast<QAccessible::Role>(role.toInt()));
    }
    // The program's own text boxes; a password box, or the box inside a spin
    // box or a combo box, keeps Qt's.
    auto* box = qobject_cast<QLineEdit*>(object);
    if (!box || className != QLatin1String("QLineEdit") || box->echoMode() != QLineEdit::Normal) {
        return nullptr;
    }
    const QWidget* parent = box->parentWidget();
    const bool inner =
        parent && (parent->inherits("QAbstractSpinBox") || parent->inherits("QComboBox"));
    return inner ? nullptr : new TextBoxAccessible(box);
}

} // namespace

void SetAccessibleRole(QWidget* widget, QAccessible::Role role)
{
    // Installed after Qt's own widget factory, so it is asked first.
    static const bool installed = [] {
        QAccessible::installFactory(RoleFactory);
        return true;
    }();
    Q_UNUSED(installed);
    widget->setProperty(kRoleProperty, static_cast<int>(role));
    // While a screen reader listens, Qt 6.11 makes the interface of a widget
    // created under a parent at once, before it could be given its role: that
    // one goes, so that the next question reaches the factory.
    if (QAccessible::isActive()) {
        QAccessibleInterface* made = QAccessible::queryAccessibleInterface(widget);
        if (made && !dynamic_cast<RoleWidget*>(made)) {
            QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
        }
    }
}

bool ScreenReaderListens()
{
    return QAccessible::isActive();
}

#if QT_VERSION < QT_VERSION_CHECK(6, 8, 0)
namespace {

constexpr char kNoticeName[] = "halvexNotice";

// Before Qt 6.8 a screen reader hears a message as a notification widget
// appearing: one, made at the first message and renamed for each after it.
void ShowNotification(QWidget* parent, const QString& message)
{
    auto* notice =
        parent->findChild<QWidget*>(QLatin1String(kNoticeName), Qt::FindDirectChildrenOnly);
    if (!notice) {
        notice = new QWidget(parent);
        notice->setObjectName(QLatin1String(kNoticeName));
        notice->setGeometry(0, 0, 0, 0); // never seen, never in the way of a click
        SetAccessibleRole(notice, QAccessible::Notification);
        notice->show();
    }
    notice->setAccessibleName(message);
    // A screen reader speaks a notification each time it appears. Telling it so
    // costs nothing while none listens; hiding and showing the widget would.
    QAccessibleEvent appeared(notice, QAccessible::ObjectShow);
    QAccessible::updateAccessibility(&appeared);
}

} // namespace
#endif

void AnnounceToScreenReaders(QWidget* parent, const QString& message)
{
    if (!ScreenReaderListens()) {
        return;
    }
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    // Qt's own announcement: a UI Automation notification on Windows, whose
    // bridge passes no ObjectShow on and leaves an invisible widget out, so
    // that a notification widget reaches no screen reader there; AT-SPI's
    // announcement on Linux, which Orca 48 and 51 speak.
    QAccessibleAnnouncementEvent announcement(parent, message);
    QAccessible::updateAccessibility(&announcement);
#else
    ShowNotification(parent, message);
#endif
}
