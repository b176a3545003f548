// The multiples window: the Multiple command (Alt+U) and how the window
// follows the main window into and out of the minimised state. Runs on a real
// X server with a window manager (tests/x11/with-window-manager.sh): placing,
// stacking and minimising windows are the window manager's work there, and what
// the user sees is read back from the X server.
#include "form2.h"
#include "mainwindowtest.h"
#include "sheetgrid.h"

#include <QApplication>
#include <QPointer>
#include <QProcess>
#include <QTest>
#include <QTimer>

namespace {

// The window manager answers within milliseconds on an idle machine, but a
// busy two-core one running the other suites in parallel may take seconds.
constexpr int kWindowManagerMs = 20000;

// What the user sees: whether a window with the multiples window's caption is
// mapped on the screen, whatever Qt believes.
bool MultiplesWindowOnScreen()
{
    QProcess search;
    search.start(QStringLiteral("xdotool"),
                 {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                  QStringLiteral("--name"), QStringLiteral("^Mutiple Table$")});
    search.waitForFinished();
    return !search.readAllStandardOutput().trimmed().isEmpty();
}

// Runs an xdotool command on a window, as the window manager would on a
// click of its title-bar buttons or of the window itself.
void XdotoolOnWindow(const char* command, const QWidget& window)
{
    QProcess::execute(QStringLiteral("xdotool"),
                      {QLatin1String(command), QString::number(window.winId())});
}

// The user minimises the main window by its title-bar button, which asks the
// window manager as xdotool does here; the program never minimises it itself.
// Asked by the program, Qt sends the window manager the minimise of both
// windows at once, and KWin has been seen to map the multiples window again
// by itself a moment after it iconified both.
void MinimiseMainWindow(const Form1& form)
{
    XdotoolOnWindow("windowminimize", form);
}

// The user brings the main window to the front, as by a click on it.
void ActivateMainWindow(const Form1& form)
{
    XdotoolOnWindow("windowactivate", form);
}

// An X property as xprop prints it: of the root window when `window` is null.
QString XProperty(const QWidget* window, const char* name)
{
    const QStringList where =
        window ? QStringList{QStringLiteral("-id"), QString::number(window->winId())}
               : QStringList{QStringLiteral("-root")};
    QProcess xprop;
    xprop.start(QStringLiteral("xprop"), where + QStringList{QLatin1String(name)});
    xprop.waitForFinished();
    return QString::fromLatin1(xprop.readAllStandardOutput());
}

QString XId(const QWidget& window)
{
    return QStringLiteral("0x") + QString::number(window.winId(), 16);
}

// Whether the window manager itself has given `window` the focus: a key it
// handles, such as Alt+F4, acts on that window and no other.
bool FocusedByWindowManager(const QWidget& window)
{
    return XProperty(nullptr, "_NET_ACTIVE_WINDOW").trimmed().endsWith(XId(window));
}

// Whether the window manager stacks `upper` above `lower` (its client list
// runs from bottom to top).
bool StackedAbove(const QWidget& upper, const QWidget& lower)
{
    const QString list = XProperty(nullptr, "_NET_CLIENT_LIST_STACKING");
    const qsizetype below = list.indexOf(XId(lower));
    return below >= 0 && list.indexOf(XId(upper)) > below;
}

// Lets the window manager act on what was asked of it, so a test can tell
// that something did not happen.
void Settle()
{
    QTest::qWait(300);
}

bool CentredOver(const QWidget& inner, const QWidget& outer)
{
    return (inner.geometry().center() - outer.geometry().center()).manhattanLength() <= 2;
}

} // namespace

class TestMultiple : public MainWindowTest {
    Q_OBJECT

  private slots:
    void initTestCase();

    void startupCreatesItHidden();
    void altUShowsOneWindowInFront();
    void closingDestroysItAndMultipleMakesANewOne();
    void opensCentredWhereverTheMainWindowStands();
    void followsMinimiseAndRestore_data();
    void followsMinimiseAndRestore();
    void followsTheWindowManagersMinimise();
    void comesBackFromAMinimiseOfItsOwn_data();
    void comesBackFromAMinimiseOfItsOwn();
    void maximisedMainWindowLeavesItNormal();
    void closingTheMainWindowEndsTheProgram_data();
    void closingTheMainWindowEndsTheProgram();

  private:
    Form2* OpenWithAltU() const { return OpenMultiplesWithAltU(5000); }
};

void TestMultiple::initTestCase()
{
    QVERIFY2(QGuiApplication::platformName() == QLatin1String("xcb"),
             "needs an X server with a window manager: run through with-window-manager.sh");
}

void TestMultiple::startupCreatesItHidden()
{
    QPointer<Form2> form2 = form->multiplesWindow();
    QVERIFY(form2);
    QVERIFY(form2->isHidden());
    QCOMPARE(form2->windowState(), Qt::WindowNoState);
    Settle();
    QVERIFY(!MultiplesWindowOnScreen());
}

void TestMultiple::altUShowsOneWindowInFront()
{
    Form2* form2 = OpenWithAltU();
    QVERIFY(form2);
    QVERIFY(form2->isVisible());
    QCOMPARE(form2->windowTitle(), QStringLiteral("Mutiple Table"));
    // 120 above the sheet's region and 90 below it.
    QCOMPARE(form2->size(), QSize(540, (120 + MultiplesSheetHeightTwips() + 90) / 15));
    QCOMPARE(form2->minimumSize(), form2->maximumSize());
    QCOMPARE(form2->windowHandle()->transientParent(), form->windowHandle());
    QVERIFY(
        !(form2->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
    QVERIFY(form2->windowFlags() & Qt::WindowCloseButtonHint);
    // Taskbars leave out a dialog that names its owner.
    QVERIFY(XProperty(form2, "_NET_WM_WINDOW_TYPE").contains("_NET_WM_WINDOW_TYPE_DIALOG"));
    QVERIFY(XProperty(form2, "WM_TRANSIENT_FOR").contains(XId(*form)));
    QTRY_VERIFY_WITH_TIMEOUT(CentredOver(*form2, *form), kWindowManagerMs);
    QTRY_VERIFY_WITH_TIMEOUT(MultiplesWindowOnScreen(), kWindowManagerMs);
    // The main window's controls stay inside its own native window: on
    // Wayland a native child is a subsurface, and Qt draws the main window's
    // title bar into it a second time.
    for (const QWidget* widget : form->findChildren<QWidget*>()) {
        QVERIFY2(widget->isWindow() || !widget->internalWinId(), widget->metaObject()->className());
    }

    // Moved by the user and then behind the main window: the second Multiple
    // brings the same window to the front where it stands.
    const QPoint moved = form2->pos() + QPoint(-60, 40);
    form2->move(moved);
    QTRY_COMPARE(form2->pos(), moved);
    ActivateMainWindow(*form);
    QTRY_VERIFY_WITH_TIMEOUT(form->isActiveWindow(), kWindowManagerMs);
    QVERIFY(StackedAbove(*form2, *form)); // it stays in front of its owner

    QCOMPARE(OpenWithAltU(), form2);
    QCOMPARE(form->findChildren<Form2*>().size(), 1);
    Settle();
    QCOMPARE(form2->pos(), moved);
}

void TestMultiple::closingDestroysItAndMultipleMakesANewOne()
{
    QPointer<Form2> first = OpenWithAltU();
    QVERIFY(first);

    // Alt+F4 on the active multiples window, handled by the window manager.
    // Qt can learn of the focus before a busy window manager has noted it, and
    // a window manager starved of time has been seen to drop the key: press it
    // again, a few times at most, but only while the multiples window is the
    // one the window manager would close.
    const auto closed = [&first] { return first.isNull(); };
    for (int attempt = 0; attempt < 3 && !closed(); ++attempt) {
        // A key pressed before may still close it while this waits.
        QTRY_VERIFY_WITH_TIMEOUT(closed() || FocusedByWindowManager(*first), kWindowManagerMs);
        if (!closed()) {
            QProcess::execute(QStringLiteral("xdotool"),
                              {QStringLiteral("key"), QStringLiteral("alt+F4")});
        }
        [[maybe_unused]] const bool gone = QTest::qWaitFor(closed, kWindowManagerMs / 3);
    }
    QVERIFY(first.isNull());
    QVERIFY(form->isVisible());
    QCOMPARE(form->findChildren<Form2*>().size(), 0);
    QVERIFY(!MultiplesWindowOnScreen());
    const QPoint moved = form->pos() + QPoint(-40, 30);
    form->move(moved);
    QTRY_COMPARE(form->pos(), moved);
    ActivateMainWindow(*form);
    QTRY_VERIFY_WITH_TIMEOUT(form->isActiveWindow(), kWindowManagerMs);

    QPointer<Form2> second = OpenWithAltU();
    QVERIFY(second);
    QVERIFY(second->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(CentredOver(*second, *form), kWindowManagerMs);
    QCOMPARE(form->findChildren<Form2*>().size(), 1);
}

void TestMultiple::opensCentredWhereverTheMainWindowStands()
{
    for (const QPoint corner : {QPoint(20, 30), QPoint(240, 170)}) {
        form->move(corner);
        QTRY_COMPARE(form->pos(), corner);
        ActivateMainWindow(*form);
        QTRY_VERIFY_WITH_TIMEOUT(form->isActiveWindow(), kWindowManagerMs);
        Form2* form2 = OpenWithAltU();
        QVERIFY(form2);
        QTRY_VERIFY_WITH_TIMEOUT(CentredOver(*form2, *form), kWindowManagerMs);
        QPointer<Form2> closing = form2;
        form2->close();
        QTRY_VERIFY_WITH_TIMEOUT(closing.isNull(), kWindowManagerMs);
    }
}

void TestMultiple::followsMinimiseAndRestore_data()
{
    QTest::addColumn<bool>("shown");
    QTest::newRow("shown") << true;
    QTest::newRow("never shown") << false;
}

void TestMultiple::followsMinimiseAndRestore()
{
    QFETCH(bool, shown);
    if (shown) {
        QVERIFY(OpenWithAltU());
    }
    QPointer<Form2> form2 = form->multiplesWindow();
    QVERIFY(form2);

    MinimiseMainWindow(*form);
    QTRY_VERIFY_WITH_TIMEOUT(form->isMinimized(), kWindowManagerMs);
    if (shown) {
        QVERIFY(form2->isMinimized());
        // Off the screen once the window manager has iconified it too. Then Qt
        // reads what the window manager did: a minimise it reads after the
        // restore below would minimise both windows again.
        QTRY_VERIFY_WITH_TIMEOUT(!MultiplesWindowOnScreen(), kWindowManagerMs);
        Settle();
    } else {
        Settle();
        QVERIFY(!MultiplesWindowOnScreen());
    }
    QCOMPARE(form2->isVisible(), shown);

    form->showNormal();
    QTRY_VERIFY_WITH_TIMEOUT(!form->isMinimized(), kWindowManagerMs);
    // A window manager that minimises the owner's windows itself (KWin) may
    // still report the minimise it has done before the restore it does.
    QTRY_COMPARE_WITH_TIMEOUT(form2->windowState() & ~Qt::WindowActive, Qt::WindowNoState,
                              kWindowManagerMs);
    QCOMPARE(form2->isVisible(), shown);
    if (shown) {
        QTRY_VERIFY_WITH_TIMEOUT(MultiplesWindowOnScreen(), kWindowManagerMs);
    } else {
        Settle();
        QVERIFY(!MultiplesWindowOnScreen());
    }

    // Either way the next Multiple shows the same window, in the normal state.
    ActivateMainWindow(*form);
    QTRY_VERIFY_WITH_TIMEOUT(form->isActiveWindow(), kWindowManagerMs);
    QCOMPARE(OpenWithAltU(), form2.data());
    QCOMPARE(form2->windowState() & ~Qt::WindowActive, Qt::WindowNoState);
    QTRY_VERIFY_WITH_TIMEOUT(MultiplesWindowOnScreen(), kWindowManagerMs);
}

void TestMultiple::followsTheWindowManagersMinimise()
{
    Form2* form2 = OpenWithAltU();
    QVERIFY(form2);

    XdotoolOnWindow("windowminimize", *form);
    QTRY_VERIFY_WITH_TIMEOUT(form->isMinimized(), kWindowManagerMs);
    QVERIFY(form2->isMinimized());
    QTRY_VERIFY_WITH_TIMEOUT(!MultiplesWindowOnScreen(), kWindowManagerMs);

    XdotoolOnWindow("windowactivate", *form);
    QTRY_VERIFY_WITH_TIMEOUT(!form->isMinimized(), kWindowManagerMs);
    QTRY_VERIFY_WITH_TIMEOUT(!form2->isMinimized(), kWindowManagerMs);
    QTRY_VERIFY_WITH_TIMEOUT(MultiplesWindowOnScreen(), kWindowManagerMs);
}

void TestMultiple::comesBackFromAMinimiseOfItsOwn_data()
{
    QTest::addColumn<bool>("byRestore");
    QTest::newRow("by Alt+U") << false;
    QTest::newRow("by the main window's restore") << true;
}

void TestMultiple::comesBackFromAMinimiseOfItsOwn()
{
    QFETCH(bool, byRestore);
    QPointer<Form2> form2 = OpenWithAltU();
    QVERIFY(form2);
    // Minimised by the user once the window manager has it on screen, active.
    QTRY_VERIFY_WITH_TIMEOUT(MultiplesWindowOnScreen() && FocusedByWindowManager(*form2),
                             kWindowManagerMs);

    // KWin gives the window a minimise button (and Meta+PgDn) of its own,
    // which ask the window manager as xdotool does here. A KWin starved of time
    // has been seen to restore it by itself a moment later (WM_STATE back to
    // Normal, asked by no one): minimise it again then, a few times at most.
    const auto minimised = [&form2] { return form2->isMinimized() && !MultiplesWindowOnScreen(); };
    for (int attempt = 0; attempt < 3 && !minimised(); ++attempt) {
        XdotoolOnWindow("windowminimize", *form2);
        [[maybe_unused]] const bool done = QTest::qWaitFor(minimised, kWindowManagerMs / 3);
    }
    QVERIFY(minimised());

    // openbox minimises a dialog together with its owner, by its title-bar
    // button as by xdotool: the user then restores the main window first, as
    // by a click on its taskbar button, and Alt+U must still bring the
    // multiples window back however the window manager left it.
    const bool withOwner = form->isMinimized();
    if (byRestore || withOwner) {
        if (!withOwner) {
            XdotoolOnWindow("windowminimize", *form);
            QTRY_VERIFY_WITH_TIMEOUT(form->isMinimized(), kWindowManagerMs);
        }
        XdotoolOnWindow("windowactivate", *form); // as a click on its taskbar button
        QTRY_VERIFY_WITH_TIMEOUT(!form->isMinimized(), kWindowManagerMs);
    }
    if (!byRestore) {
        ActivateMainWindow(*form);
        QTRY_VERIFY_WITH_TIMEOUT(form->isActiveWindow(), kWindowManagerMs);
        QCOMPARE(OpenWithAltU(), form2.data());
    }
    QTRY_VERIFY_WITH_TIMEOUT(!form2->isMinimized(), kWindowManagerMs);
    QTRY_VERIFY_WITH_TIMEOUT(MultiplesWindowOnScreen(), kWindowManagerMs);
    QCOMPARE(form->findChildren<Form2*>().size(), 1);
}

void TestMultiple::maximisedMainWindowLeavesItNormal()
{
    Form2* form2 = OpenWithAltU();
    QVERIFY(form2);
    MinimiseMainWindow(*form);
    QTRY_VERIFY_WITH_TIMEOUT(form->isMinimized(), kWindowManagerMs);
    QVERIFY(form2->isMinimized());
    // The window manager has iconified it, not only been asked to, and Qt
    // has read so.
    QTRY_VERIFY_WITH_TIMEOUT(!MultiplesWindowOnScreen(), kWindowManagerMs);
    Settle();

    form->setWindowState(Qt::WindowMaximized);
    QCOMPARE(form2->windowState() & ~Qt::WindowActive, Qt::WindowNoState);
    QVERIFY(form2->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(MultiplesWindowOnScreen(), kWindowManagerMs);
}

void TestMultiple::closingTheMainWindowEndsTheProgram_data()
{
    QTest::addColumn<bool>("shown");
    QTest::addColumn<bool>("minimised");
    QTest::newRow("hidden") << false << false;
    QTest::newRow("shown") << true << false;
    QTest::newRow("minimised") << true << true;
}

void TestMultiple::closingTheMainWindowEndsTheProgram()
{
    QFETCH(bool, shown);
    QFETCH(bool, minimised);
    if (shown) {
        QVERIFY(OpenWithAltU());
    }
    if (minimised) {
        // The program minimises the multiples window itself, at once, also
        // under a window manager that would leave an owned window shown.
        form->showMinimized();
        QVERIFY(form->multiplesWindow()->isMinimized());
    }
    QPointer<Form2> form2 = form->multiplesWindow();

    QTimer::singleShot(0, form.get(), [this] { form->close(); });
    QTimer hang; // a program that does not end fails the test instead of hanging it
    hang.setSingleShot(true);
    connect(&hang, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    hang.start(5000);
    QCOMPARE(QApplication::exec(), 0);

    // The program's main returns here and takes the multiples window with it.
    form.reset();
    QVERIFY(form2.isNull());
}

QTEST_MAIN(TestMultiple)
#include "tst_multiple.moc"
