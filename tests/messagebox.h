// Catches the modal message box that a command opens, reads it while it is
// open and dismisses it as a user would: a real click on its button, or Enter
// or Esc. Self-contained (Qt Widgets and Qt Test only), for any test of a
// window whose commands report through QMessageBox.
//
//     const SeenMessageBox seen = ExpectMessageBox([&] { ClickAsUser(calc); });
//     QVERIFY(seen.shown);
//     QCOMPARE(seen.text, "Please enter your experience!");
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QDeadlineTimer>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <functional>

// What the first message box showed while it was open.
struct SeenMessageBox {
    int count = 0;                 // message boxes opened during the action
    bool shown = false;            // at least one was open as the active modal widget
    bool dismissed = false;        // and every one closed by the chosen click or key
    bool ownerActiveAfter = false; // the window behind it active again afterwards
    QString title;
    QString text;
    Qt::TextFormat textFormat = Qt::AutoText;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QStringList buttons; // the texts of all its buttons, in their order
    QMessageBox::StandardButtons standardButtons;
    Qt::WindowModality modality = Qt::NonModal;
    QWidget* parent = nullptr; // the window the box was opened over
    // The control of that window which held the focus behind the box, and the
    // selection of its text when it is a line edit.
    QWidget* focusBehind = nullptr;
    QString selectedBehind;
    int selectionStartBehind = -1;
};

enum class Dismiss { ClickOk, PressEnter, PressEscape };

// A left click in the middle of `widget` as the window system delivers it: through
// its window, so that a window blocked by a modal box ignores it as it would a
// user's click. (QTest::mouseClick on a widget hands the event to the widget
// itself, past any modal box.)
inline void ClickAsUser(QWidget* widget)
{
    QWidget* top = widget->window();
    QTest::mouseClick(top->windowHandle(), Qt::LeftButton, {},
                      widget->mapTo(top, widget->rect().center()));
}

namespace messagebox_detail {

inline void Record(QMessageBox* box, SeenMessageBox& seen)
{
    seen.shown = true;
    seen.title = box->windowTitle();
    seen.text = box->text();
    seen.textFormat = box->textFormat();
    seen.icon = box->icon();
    seen.standardButtons = box->standardButtons();
    seen.modality = box->windowModality();
    seen.parent = box->parentWidget();
    for (QAbstractButton* button : box->buttons()) {
        seen.buttons << button->text();
    }
    if (seen.parent) {
        seen.focusBehind = seen.parent->window()->focusWidget();
        if (auto* edit = qobject_cast<QLineEdit*>(seen.focusBehind)) {
            seen.selectedBehind = edit->selectedText();
            seen.selectionStartBehind = edit->selectionStart();
        }
    }
}

inline void DismissBox(QMessageBox* box, ::Dismiss how)
{
    QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : box;
    switch (how) {
    case ::Dismiss::ClickOk:
        if (QAbstractButton* ok = box->button(QMessageBox::Ok)) {
            ClickAsUser(ok);
        }
        break;
    case ::Dismiss::PressEnter:
        QTest::keyClick(focus, Qt::Key_Return);
        break;
    case ::Dismiss::PressEscape:
        QTest::keyClick(focus, Qt::Key_Escape);
        break;
    }
}

} // namespace messagebox_detail

// Runs `action`, which may open modal QMessageBoxes; reads the first, calls
// `whileOpen` with it (for checks of the window behind it) and dismisses every
// box the chosen way. Returns with `shown` false when the action opened none.
// A box that the chosen way fails to close is rejected after five seconds and
// leaves `dismissed` false, so that a wrong build fails its test instead of
// hanging it.
inline SeenMessageBox ExpectMessageBox(const std::function<void()>& action,
                                       Dismiss how = Dismiss::ClickOk,
                                       const std::function<void(QMessageBox*)>& whileOpen = {})
{
    SeenMessageBox seen;
    bool forced = false;
    QPointer<QMessageBox> current;
    QDeadlineTimer deadline;
    QTimer poll;
    poll.setInterval(5);
    bool dismissing = false;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (current && current->isVisible()) {
            // The user answers a box once it is in front with the focus: a key
            // goes to the focused widget, and a click on a box not yet active
            // could land on the window behind it.
            const bool ready = QApplication::activeWindow() == current;
            if (!dismissing && ready) {
                dismissing = true;
                messagebox_detail::DismissBox(current, how);
            } else if (deadline.hasExpired()) {
                // Said, so that a failure of `dismissed` tells which it was.
                qWarning(dismissing ? "the message box stayed open 5 s after it was answered"
                                    : "the message box did not come to the front in 5 s");
                forced = true;
                current->reject();
            }
            return;
        }
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible() || box == current) {
            return;
        }
        current = box;
        dismissing = false;
        deadline.setRemainingTime(5000);
        if (++seen.count == 1) {
            messagebox_detail::Record(box, seen);
            if (whileOpen) {
                whileOpen(box);
            }
        }
    });
    poll.start();
    action();
    poll.stop();
    if (current && current->isVisible()) {
        forced = true;
        current->reject();
    }
    seen.dismissed = seen.shown && !forced;
    // The window behind should take the focus back, so that the user can type on.
    seen.ownerActiveAfter = seen.parent && QTest::qWaitForWindowActive(seen.parent->window());
    return seen;
}
