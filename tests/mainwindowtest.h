// The fixture of the tests of the main window: before each test a new window,
// loaded, shown and active, in an empty working directory of its own (every
// close writes info.dat there); after it, the window closed and the directory
// gone. A suite derives from MainWindowTest; its own init() or cleanup(), if
// any, calls this one first.
#pragma once

#include "form1.h"
#include "form2.h"
#include "skill.h"
#include "workingdir.h"

#include <QAction>
#include <QApplication>
#include <QColor>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <iterator>
#include <memory>

// The rune kinds of the catalogue in box order, as a screen reader names them;
// tst_sheets holds the names as the sheet must show them.
inline const QStringList kRuneKindNames = [] {
    QStringList names;
    for (const RuneKind& kind : kRuneKinds) {
        names << QString::fromUtf8(kind.name.data(), std::ssize(kind.name));
    }
    return names;
}();

// The result boxes from top to bottom, as the user reads them: each named
// after its kind in lower case.
inline const QStringList kResultBoxNames = [] {
    QStringList names;
    for (const QString& kind : kRuneKindNames) {
        names << kind.toLower();
    }
    return names;
}();

// The messages of Calculate and Next, word for word as the user reads them.
namespace message {
inline const QString kEnterExperience = QStringLiteral("Please enter your experience!");
inline const QString kEnterLevel = QStringLiteral("Please enter your desired level (1-99)!");
inline const QString kPositive = QStringLiteral("Your experience must be positive!");
inline const QString kAbove0 = QStringLiteral("Your desired level must be greater than 0!");
inline const QString kUpTo99 = QStringLiteral("Your desired level must be no greater than 99!");

inline QString NotANumber(const QString& text)
{
    return u'"' + text + QStringLiteral("\" is not a number.  Please enter a valid number!");
}

inline QString NotAboveCurrent(const QString& desired, const QString& current)
{
    return QStringLiteral("Your desired level (%1) must be greater than your current level (%2)!")
        .arg(desired, current);
}
} // namespace message

// What the result boxes show: their texts and text colours, top to bottom.
struct ResultBoxes {
    QStringList texts;
    QList<QColor> colours;
    friend bool operator==(const ResultBoxes&, const ResultBoxes&) = default;
};

inline char* toString(const ResultBoxes& boxes)
{
    QStringList shown;
    for (qsizetype i = 0; i < boxes.texts.size(); ++i) {
        shown << boxes.texts[i] + u'/' + boxes.colours.value(i).name();
    }
    return qstrdup(qPrintable(shown.join(u' ')));
}

class MainWindowTest : public QObject {
    Q_OBJECT

  protected slots:
    void init()
    {
        workDir = EnterNewWorkingDir();
        QVERIFY(workDir);
        OpenWindow();
    }

    void cleanup()
    {
        form.reset();
        LeaveWorkingDir(workDir);
    }

  protected:
    // A new window in place of the old one, for a test that first changes what
    // a window takes on when it is made (the application's style, say).
    void OpenWindow()
    {
        form = std::make_unique<Form1>();
        form->Load();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
        // Built hidden right after the main window's first paint.
        QTRY_VERIFY(form->multiplesWindow());
    }

    template <typename T = QWidget> T* Find(const QString& name) const
    {
        return form->findChild<T*>(name);
    }
    QLineEdit* Box(const QString& name) const { return Find<QLineEdit>(name); }
    QPushButton* Button(const QString& name) const { return Find<QPushButton>(name); }
    QAction* Action(const QString& name) const { return Find<QAction>(name); }
    static QWidget* Focused() { return QApplication::focusWidget(); }

    // Alt+U typed into the control that has the focus, as the user would; the
    // multiples window once it is the active window, within `waitMs`.
    Form2* OpenMultiplesWithAltU(int waitMs) const
    {
        QWidget* focus = Focused();
        QTest::keyClick(focus ? focus : form.get(), Qt::Key_U, Qt::AltModifier);
        const auto active = [this] {
            const Form2* form2 = form->multiplesWindow();
            return form2 && form2->isActiveWindow();
        };
        return QTest::qWaitFor(active, waitMs) ? form->multiplesWindow() : nullptr;
    }

    ResultBoxes ReadResultBoxes() const
    {
        ResultBoxes boxes;
        for (const QString& name : kResultBoxNames) {
            boxes.texts << Box(name)->text();
            boxes.colours << Box(name)->palette().color(QPalette::Text);
        }
        return boxes;
    }

    std::unique_ptr<QTemporaryDir> workDir;
    std::unique_ptr<Form1> form;
};
