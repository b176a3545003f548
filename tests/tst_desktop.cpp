// The windows as an X11 desktop shows them, read back from the X server under
// a window manager (tests/x11/with-window-manager.sh): both windows centred by
// their frames, the multiples window without a taskbar button, and the Error
// box with a plain OK button under the desktop's own style.
#include "form2.h"
#include "mainwindowtest.h"
#include "messagebox.h"

#include <QApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>

#include <algorithm>

namespace {

// A busy two-core machine may keep the window manager waiting for seconds.
constexpr int kWindowManagerMs = 20000;

QString Run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished();
    return QString::fromLatin1(process.readAllStandardOutput());
}

QString XProperty(const QWidget& window, const char* name)
{
    return Run(QStringLiteral("xprop"),
               {QStringLiteral("-id"), QString::number(window.winId()), QLatin1String(name)});
}

// The window with its frame as the X server has it: the client's place and
// size from xwininfo, the frame's borders from the window manager's
// _NET_FRAME_EXTENTS. Null while the window manager has not framed it yet.
QRect FrameOnServer(const QWidget& window)
{
    const QString info =
        Run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), QString::number(window.winId())});
    auto field = [&info](const char* name) {
        const QRegularExpression pattern(QLatin1String(name) + QStringLiteral(":\\s*(-?\\d+)"));
        return pattern.match(info).captured(1).toInt();
    };
    const QRegularExpression numbers(QStringLiteral("= (\\d+), (\\d+), (\\d+), (\\d+)"));
    const QRegularExpressionMatch extents = numbers.match(XProperty(window, "_NET_FRAME_EXTENTS"));
    if (!extents.hasMatch()) {
        return {};
    }
    const int left = extents.captured(1).toInt(), right = extents.captured(2).toInt();
    const int top = extents.captured(3).toInt(), bottom = extents.captured(4).toInt();
    return {field("Absolute upper-left X") - left, field("Absolute upper-left Y") - top,
            field("Width") + left + right, field("Height") + top + bottom};
}

// Centres in whole pixels: an odd difference of sizes leaves half a pixel.
QPointF Centre(const QRect& rect)
{
    return QRectF(rect).center();
}

bool CentredWithinAPixel(const QRect& inner, const QRect& outer)
{
    const QPointF off = Centre(inner) - Centre(outer);
    return !inner.isNull() && qAbs(off.x()) <= 1 && qAbs(off.y()) <= 1;
}

QByteArray Describe(const QRect& inner, const QRect& outer)
{
    return QStringLiteral("frame %1,%2 %3x%4 not centred on %5,%6 %7x%8")
        .arg(inner.x())
        .arg(inner.y())
        .arg(inner.width())
        .arg(inner.height())
        .arg(outer.x())
        .arg(outer.y())
        .arg(outer.width())
        .arg(outer.height())
        .toUtf8();
}

} // namespace

class TestDesktop : public MainWindowTest {
    Q_OBJECT

  private slots:
    void initTestCase();

    void mainWindowCentredByItsFrame();
    void multiplesWindowCentredByItsFrameOverItsOwner_data();
    void multiplesWindowCentredByItsFrameOverItsOwner();
    void multiplesWindowHasNoTaskbarButton();
    void fullScreenRefused_data();
    void fullScreenRefused();
    void errorBoxHasAPlainOkButton();

  private:
    Form2* OpenWithAltU() const { return OpenMultiplesWithAltU(kWindowManagerMs); }
};

void TestDesktop::initTestCase()
{
    QVERIFY2(QGuiApplication::platformName() == QLatin1String("xcb"),
             "needs an X server with a window manager: run through with-window-manager.sh");
}

void TestDesktop::mainWindowCentredByItsFrame()
{
    const QRect screen = form->screen()->availableGeometry();
    QTRY_VERIFY2_WITH_TIMEOUT(CentredWithinAPixel(FrameOnServer(*form), screen),
                              Describe(FrameOnServer(*form), screen), kWindowManagerMs);
    // The title bar is part of it: the client area alone lies below the centre.
    const QRect frame = FrameOnServer(*form);
    QVERIFY(frame.height() > form->height());
}

void TestDesktop::multiplesWindowCentredByItsFrameOverItsOwner_data()
{
    QTest::addColumn<QPoint>("ownerAt");
    QTest::newRow("where it opened") << QPoint();
    QTest::newRow("moved to the top left") << QPoint(30, 20);
    QTest::newRow("moved near the bottom right") << QPoint(600, 500);
}

void TestDesktop::multiplesWindowCentredByItsFrameOverItsOwner()
{
    QFETCH(QPoint, ownerAt);
    if (!ownerAt.isNull()) {
        // Qt takes the new place at once and the window manager when it gets
        // to it, where it likes (KWin 6.7 on two busy cores: 36 pixels higher
        // than asked): the multiples window opens once the frame has moved on
        // the server and Qt knows where to.
        const QPoint before = FrameOnServer(*form).topLeft();
        form->move(ownerAt);
        QTRY_VERIFY2_WITH_TIMEOUT(FrameOnServer(*form).topLeft() != before &&
                                      FrameOnServer(*form).topLeft() == form->pos(),
                                  Describe(FrameOnServer(*form), form->frameGeometry()),
                                  kWindowManagerMs);
    }
    Form2* form2 = OpenWithAltU();
    QVERIFY(form2);
    QTRY_VERIFY2_WITH_TIMEOUT(CentredWithinAPixel(FrameOnServer(*form2), FrameOnServer(*form)),
                              Describe(FrameOnServer(*form2), FrameOnServer(*form)),
                              kWindowManagerMs);
}

void TestDesktop::multiplesWindowHasNoTaskbarButton()
{
#ifndef HALVEX_X11
    QSKIP("built without X11 support (libxcb1-dev): the multiples window keeps its taskbar button");
#endif
    Form2* form2 = OpenWithAltU();
    QVERIFY(form2);
    QTRY_VERIFY_WITH_TIMEOUT(
        XProperty(*form2, "_NET_WM_STATE").contains("_NET_WM_STATE_SKIP_TASKBAR"),
        kWindowManagerMs);
    // The main window keeps its button; the multiples window stays without one
    // through a minimise and restore of the main window.
    QVERIFY(!XProperty(*form, "_NET_WM_STATE").contains("_NET_WM_STATE_SKIP_TASKBAR"));
    // Through the window manager, as the user minimises it: asked by the
    // program, both minimises reach KWin at once, which may map the multiples
    // window again by itself.
    Run(QStringLiteral("xdotool"),
        {QStringLiteral("windowminimize"), QString::number(form->winId())});
    QTRY_VERIFY_WITH_TIMEOUT(form2->isMinimized(), kWindowManagerMs);
    // Restored only once the window manager has minimised both: asked to
    // restore a window it has not minimised yet, KWin minimises it after.
    QTRY_VERIFY_WITH_TIMEOUT(
        XProperty(*form, "_NET_WM_STATE").contains("_NET_WM_STATE_HIDDEN") &&
            XProperty(*form2, "_NET_WM_STATE").contains("_NET_WM_STATE_HIDDEN"),
        kWindowManagerMs);
    // And Qt has read what the window manager did: a minimise it reads after
    // the restore below would minimise both windows again.
    QTest::qWait(300);
    form->showNormal();
    QTRY_VERIFY_WITH_TIMEOUT(!form2->isMinimized() && form2->isVisible(), kWindowManagerMs);
    QTRY_VERIFY_WITH_TIMEOUT(XProperty(*form2, "_NET_WM_STATE").contains("_NET_WM_STATE_HIDDEN") ==
                                 false,
                             kWindowManagerMs);
    QVERIFY(XProperty(*form2, "_NET_WM_STATE").contains("_NET_WM_STATE_SKIP_TASKBAR"));
}

void TestDesktop::fullScreenRefused_data()
{
    QTest::addColumn<bool>("multiples");
    QTest::newRow("main window") << false;
    QTest::newRow("multiples window") << true;
}

// KWin and openbox grant full screen to a window of fixed size, from their
// window menus and shortcuts or from a pager's request, as wmctrl asks here.
void TestDesktop::fullScreenRefused()
{
    QFETCH(bool, multiples);
    QWidget* window = form.get();
    if (multiples) {
        window = OpenWithAltU();
        QVERIFY(window);
    }
    const QSize fixed = window->size();
    QSignalSpy states(window->windowHandle(), &QWindow::windowStateChanged);
    Run(QStringLiteral("wmctrl"),
        {QStringLiteral("-i"), QStringLiteral("-r"), QString::number(window->winId()),
         QStringLiteral("-b"), QStringLiteral("add,fullscreen")});
    // The window manager has granted it, and the window has heard so.
    const auto wentFullScreen = [&states] {
        return std::ranges::any_of(states, [](const QList<QVariant>& arguments) {
            return arguments.at(0).value<Qt::WindowState>() == Qt::WindowFullScreen;
        });
    };
    QTRY_VERIFY_WITH_TIMEOUT(wentFullScreen(), kWindowManagerMs);
    QTRY_VERIFY_WITH_TIMEOUT(
        !XProperty(*window, "_NET_WM_STATE").contains("_NET_WM_STATE_FULLSCREEN"),
        kWindowManagerMs);
    QTRY_COMPARE_WITH_TIMEOUT(window->windowState() & ~Qt::WindowActive, Qt::WindowNoState,
                              kWindowManagerMs);
    QTRY_COMPARE_WITH_TIMEOUT(window->size(), fixed, kWindowManagerMs);
    // With its title bar again: a full-screen window has none.
    QTRY_VERIFY_WITH_TIMEOUT(FrameOnServer(*window).height() > window->height(), kWindowManagerMs);
}

void TestDesktop::errorBoxHasAPlainOkButton()
{
    // The desktop's own style and theme, not the offscreen platform's, decide
    // whether dialog buttons carry icons; this one must not.
    QVERIFY(QApplication::focusWidget());
    bool plain = false;
    QString found;
    const SeenMessageBox seen = ExpectMessageBox(
        [] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_C, Qt::ControlModifier); },
        Dismiss::ClickOk,
        [&](QMessageBox* box) {
            const QList<QAbstractButton*> buttons = box->buttons();
            plain = buttons.size() == 1 && buttons.front()->icon().isNull() &&
                    box->iconPixmap().isNull();
            for (QAbstractButton* button : buttons) {
                found += button->text() +
                         (button->icon().isNull() ? QString() : QStringLiteral(" (icon)"));
            }
        });
    QVERIFY(seen.shown);
    QCOMPARE(seen.title, QStringLiteral("Error"));
    QCOMPARE(seen.icon, QMessageBox::NoIcon);
    QVERIFY2(plain, qPrintable(found));
    QVERIFY(seen.dismissed);
}

QTEST_MAIN(TestDesktop)
#include "tst_desktop.moc"
