#include "form1.h"

#include "accessibility.h"
#include "fonts.h"
#include "form2.h"
#include "maximise.h"
#include "menufont.h"
#include "placement.h"
#include "runekinddisplay.h"
#include "sheets.h"
#include "statefile.h"
#include "stepbuttonstyle.h"
#include "twips.h"
#include "typinglimit.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QFrame>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>
#include <QWindow>

#include <algorithm>
#include <utility>

namespace {

// What a box holds whole: every piece that Open reads back.
constexpr int kBoxCapacity = static_cast<int>(kPieceLimit);

QFont SansFont(double points, bool bold = false)
{
    QFont font(WindowFamily());
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

// The icon file holds each size at three colour depths, and Qt shows only
// the deepest of each: decoding just those gives the same icon for a third of
// the work.
QIcon WindowIcon()
{
    QImageReader reader(QStringLiteral(":/halvex.ico"));
    QMap<int, std::pair<int, int>> deepest; // by width: bits per pixel, image number
    const int count = reader.imageCount();
    for (int i = 0; i < count && reader.jumpToImage(i); ++i) {
        const int bits = QImage::toPixelFormat(reader.imageFormat()).bitsPerPixel();
        auto& best = deepest[reader.size().width()];
        if (bits > best.first) {
            best = {bits, i};
        }
    }
    QList<int> shown;
    for (const auto& [bits, number] : deepest) {
        shown.append(number);
    }
    std::sort(shown.begin(), shown.end()); // the sizes in the file's order, as Qt keeps them
    QIcon icon;
    for (int number : shown) {
        if (reader.jumpToImage(number)) {
            icon.addPixmap(QPixmap::fromImage(reader.read()));
        }
    }
    return icon;
}

// The logo bitmap at a device pixel ratio of 1, and above it the logo drawn at
// twice the size, brought to the display's device pixels, so it stays as sharp
// as the text beside it.
QPixmap LogoPixmap(qreal ratio)
{
    if (ratio <= 1) {
        return QPixmap(QStringLiteral(":/logo.bmp"));
    }
    QPixmap logo(QStringLiteral(":/logo@2x.png"));
    const QSize devicePixels = (QSizeF(logo.size()) * (ratio / 2)).toSize();
    if (logo.size() != devicePixels) {
        logo = logo.scaled(devicePixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    logo.setDevicePixelRatio(ratio);
    return logo;
}

// Whether one of the items, or an item of their menus at any depth, has the keys
// as a shortcut: every menu item counts, so a new one needs no list of its own.
bool HasShortcut(const QList<QAction*>& items, const QKeySequence& keys)
{
    return std::ranges::any_of(items, [&keys](const QAction* item) {
        return item->shortcuts().contains(keys) ||
               (item->menu() && HasShortcut(item->menu()->actions(), keys));
    });
}

QByteArray ExpTableText()
{
    QFile file(QStringLiteral(":/exptable.txt"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

Form1::Form1(QWidget* parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Zelvorn's Halvex Calculator v1.1"));
    setWindowIcon(WindowIcon());
    // Fixed single border: minimise and close, never maximise or resize.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setFont(SansFont(8));

    CreateControls();
    CreateMenus();

    // The table is complete before the window can deliver a single event to a
    // command, so no command ever sees a partly loaded table.
    LoadExpTable(TxtDataText().toStdString(), expTable);
}

Form1::~Form1() = default;

QString Form1::TxtDataText() const
{
    // The box keeps the lines apart; the table text ends each of them with CR LF.
    return txtData->toPlainText().replace(QLatin1Char('\n'), QLatin1String("\r\n"));
}

void Form1::CreateControls()
{
    client = new QWidget(this);
    SetAccessibleRole(client, QAccessible::Client); // keeps the hidden txtData out of the tree
    client->setFixedSize(Px(kClientWidthTwips), Px(kClientHeightTwips));
    setCentralWidget(client);
    layout()->setSizeConstraint(QLayout::SetFixedSize);

    auto place = [](QWidget* w, const char* name, const QRect& rect) {
        w->setObjectName(QLatin1String(name));
        w->setGeometry(rect);
    };
    // A label's text stands at its top: the box below overlaps its lower part.
    auto label = [&](QWidget* parent, const char* name, const char* caption, const QRect& rect,
                     Qt::Alignment alignment) {
        auto* l = new QLabel(QLatin1String(caption), parent);
        place(l, name, rect);
        l->setAlignment(alignment | Qt::AlignTop);
        return l;
    };
    auto textBox = [&](QWidget* parent, const char* name, const QRect& rect, double points) {
        auto* box = new QLineEdit(parent);
        place(box, name, rect);
        box->setFont(SansFont(points));
        box->setAlignment(Qt::AlignCenter);
        // A text the program sets is kept whole (Qt would cut it at 32767
        // characters); the typing limits bind only what the user types.
        box->setMaxLength(kBoxCapacity);
        return box;
    };
    auto readOnlyBox = [&](const char* name, const QRect& rect) {
        QLineEdit* box = textBox(client, name, rect, 13.5);
        box->setReadOnly(true);
        box->setFocusPolicy(Qt::ClickFocus); // clickable, never reached by Tab
        // The counts keep their exact black, blue and red, which only the white
        // of a classic text box shows readably: a dark theme's base must not
        // reach these boxes.
        QPalette colours = box->palette();
        colours.setColor(QPalette::Base, Qt::white);
        colours.setColor(QPalette::Text, Qt::black);
        box->setPalette(colours);
        return box;
    };
    auto button = [&](QWidget* parent, const char* name, const char* caption, const QRect& rect) {
        auto* b = new QPushButton(QLatin1String(caption), parent);
        place(b, name, rect);
        b->setAutoDefault(false);
        return b;
    };

    Picture1 = new QLabel(client);
    place(Picture1, "Picture1", TwipRect(210, 105, 1335, 1575));
    Picture1->setFrameStyle(QFrame::WinPanel | QFrame::Sunken);
    Picture1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    ShowLogo();

    Frame1 = new QFrame(client);
    place(Frame1, "Frame1", TwipRect(0, 1680, 1695, 2325));
    Frame1->setFrameStyle(QFrame::NoFrame);
    SetAccessibleRole(Frame1, QAccessible::Grouping); // a group of controls, not a window frame
    Frame1->setAccessibleName(QStringLiteral("Data"));

    Label1 = label(Frame1, "Label1", "Current Experience:", TwipRect(105, 945, 1485, 330),
                   Qt::AlignLeft);
    exp = textBox(Frame1, "exp", TwipRect(105, 1155, 1485, 330), 12);
    exp->setValidator(new TypingLimit(exp, 9));
    Label2 =
        label(Frame1, "Label2", "Desired Level:", TwipRect(105, 1575, 1275, 225), Qt::AlignLeft);
    dec = button(Frame1, "dec", "-", TwipRect(120, 1785, 225, 330));
    lvl = textBox(Frame1, "lvl", TwipRect(315, 1785, 540, 330), 12);
    lvl->setValidator(new TypingLimit(lvl, 2));
    inc = button(Frame1, "inc", "+", TwipRect(840, 1785, 225, 330));
    next = button(Frame1, "next", "Next", TwipRect(1080, 1785, 525, 330));
    auto* stepStyle = new StepButtonStyle(this);
    for (QPushButton* step : {dec, inc}) {
        step->setStyle(stepStyle);
        step->setFont(SansFont(9.75));
        step->setFocusPolicy(Qt::NoFocus); // like a spin box's arrows: the focus stays in lvl
    }

    calc = button(client, "calc", "Calculate", TwipRect(105, 3990, 1590, 435));
    Label4 = label(client, "Label4", "Current Lvl", TwipRect(0, 5040, 1695, 360), Qt::AlignHCenter);
    Label4->setFont(SansFont(13.5, true));
    clvl = readOnlyBox("clvl", TwipRect(0, 5355, 1695, 450));

    info = MakeRuneSheet(client);
    place(info, "info", TwipRect(1785, 0, 4605, kRuneSheetHeightTwips));

    Label3 = label(client, "Label3", "# Required", TwipRect(6405, 0, 1695, 360), Qt::AlignHCenter);
    Label3->setFont(SansFont(13.5, true));

    RuneColours firstColours{};
    for (std::size_t i = 0; i < kRuneKindCount; ++i) {
        const std::string name(kRuneKinds[i].box);
        const QRect rect = TwipRect(6405, kResultBoxTopsTwips[i], 1695, kResultBoxHeightTwips);
        resultBoxes[i] = readOnlyBox(name.c_str(), rect);
        firstColours[i] = kRuneKindDisplays[i].firstColour;
    }
    MakeCountPalettes();
    ApplyColours(firstColours);

    txtData = new QPlainTextEdit(client);
    place(txtData, "txtData", TwipRect(6405, 2100, 1590, 2280));
    txtData->setPlainText(QString::fromLatin1(ExpTableText()));
    txtData->setReadOnly(true);
    txtData->setFocusPolicy(Qt::NoFocus);
    txtData->hide();

    // Tab visits exp, lvl, calc, the rune sheet and next, then comes back to exp.
    setTabOrder(exp, lvl);
    setTabOrder(lvl, calc);
    setTabOrder(calc, info);
    setTabOrder(info, next);
    setTabOrder(next, exp);

    // The commands must see their shortcuts whichever control has the focus,
    // even one that would keep the key (a line edit claims Ctrl+C as Copy).
    for (QWidget* control : client->findChildren<QWidget*>()) {
        if (control->focusPolicy() != Qt::NoFocus) {
            control->installEventFilter(this);
        }
    }

    NameForScreenReaders();

    auto runs = [this](QPushButton* button, void (Form1::*command)()) {
        connect(button, &QPushButton::clicked, this, [this, command] { RunCommand(command); });
    };
    runs(calc, &Form1::Calculate);
    runs(next, &Form1::Next);
    runs(dec, &Form1::Decrease);
    runs(inc, &Form1::Increase);
}

void Form1::ShowLogo()
{
    Picture1->setPixmap(LogoPixmap(Picture1->devicePixelRatioF()));
}

void Form1::NameForScreenReaders()
{
    // The inputs are named by the labels above them and the current level by its
    // heading, in words: a label tied to its box as its buddy would be left out
    // of Orca 51's flat review whenever the box holds text, and these labels
    // have no mnemonic for a buddy to serve.
    exp->setAccessibleName(QStringLiteral("Current Experience"));
    exp->setAccessibleDescription(QStringLiteral("Your Halvex experience now"));
    lvl->setAccessibleName(QStringLiteral("Desired Level"));
    lvl->setAccessibleDescription(
        QStringLiteral("The level you want to reach, 1 to %1").arg(kMaxLevel));
    clvl->setAccessibleName(QStringLiteral("Current Lvl"));
    clvl->setAccessibleDescription(QStringLiteral("The level your experience reaches"));
    Picture1->setAccessibleName(QStringLiteral("Halvex Calculator logo"));
    dec->setAccessibleName(QStringLiteral("Decrease desired level"));
    inc->setAccessibleName(QStringLiteral("Increase desired level"));

    // The counts have no labels on screen: each stands beside its kind's row of the sheet.
    for (std::size_t i = 0; i < kRuneKinds.size(); ++i) {
        const RuneKind& kind = kRuneKinds[i];
        const QString name = QString::fromUtf8(kind.name.data(), std::ssize(kind.name));
        resultBoxes[i]->setAccessibleName(name + QStringLiteral(" runes required"));
        countDescriptions[i] =
            QStringLiteral("%1 runes to craft to reach the desired level; crafted from level %2, "
                           "%3 experience each.")
                .arg(name)
                .arg(kind.unlockLvl)
                .arg(kind.expEach);
    }
    DescribeResults(nullptr);
}

void Form1::CreateMenus()
{
    auto item = [this](QMenu* menu, const char* name, const char* caption, QKeySequence keys,
                       void (Form1::*command)()) {
        QAction* action = menu->addAction(QLatin1String(caption));
        action->setObjectName(QLatin1String(name));
        action->setShortcut(keys);
        action->setShortcutContext(Qt::WindowShortcut);
        connect(action, &QAction::triggered, this, [this, command] { RunCommand(command); });
        return action;
    };

    QMenu* main = menuBar()->addMenu(QStringLiteral("&Main"));
    main->setObjectName(QStringLiteral("Main"));
    mnuSave = item(main, "mnuSave", "Save", QKeySequence(Qt::CTRL | Qt::Key_S), &Form1::Save);
    mnuOpen = item(main, "mnuOpen", "Open", QKeySequence(Qt::CTRL | Qt::Key_O), &Form1::Open);
    mnuExit = item(main, "mnuExit", "Exit", QKeySequence(), &Form1::Exit);

    QMenu* hot = menuBar()->addMenu(QStringLiteral("&Hotkeys"));
    hot->setObjectName(QStringLiteral("mnuHot"));
    mnuCalc =
        item(hot, "mnuCalc", "Calculate", QKeySequence(Qt::CTRL | Qt::Key_C), &Form1::Calculate);
    mnuNext = item(hot, "mnuNext", "Next", QKeySequence(Qt::CTRL | Qt::Key_N), &Form1::Next);
    mnuDec = item(hot, "mnuDec", "Decrease", QKeySequence(Qt::CTRL | Qt::Key_D), &Form1::Decrease);
    mnuInc = item(hot, "mnuInc", "Increase", QKeySequence(Qt::CTRL | Qt::Key_I), &Form1::Increase);

    mnuMultiple = menuBar()->addAction(QStringLiteral("M&ultiple"));
    mnuMultiple->setObjectName(QStringLiteral("mnuMultiple"));
    connect(mnuMultiple, &QAction::triggered, this, [this] { RunCommand(&Form1::Multiple); });

    UseSystemMenuFont(menuBar());
}

void Form1::RunCommand(void (Form1::*command)())
{
    if (!QApplication::activeModalWidget()) {
        (this->*command)();
    }
}

bool Form1::IsMenuShortcut(const QKeyEvent* key) const
{
    return HasShortcut(menuBar()->actions(), QKeySequence(key->keyCombination()));
}

bool Form1::IsKeyOfExpBox(const QKeyEvent* key)
{
    if (key->type() == QEvent::KeyPress) {
        expReachedByTab = false;
    } else if (expReachedByTab) {
        return false;
    }
    // The keys with which QWidget moves the focus.
    const bool tab = key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab;
    return !tab || (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
}

bool Form1::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::ShortcutOverride:
        // Left unaccepted, the key goes on to the window's shortcuts.
        if (IsMenuShortcut(static_cast<QKeyEvent*>(event))) {
            return true;
        }
        break;
    case QEvent::FocusIn:
        // The release of a Tab or Shift+Tab that brought the focus here
        // belongs to that focus move.
        if (watched == exp) {
            const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
            expReachedByTab = reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason;
        }
        break;
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        // Before a key acts on the text and again once it is released; Tab and
        // Shift+Tab move the focus and are no key of the box.
        if (watched == exp && IsKeyOfExpBox(static_cast<QKeyEvent*>(event))) {
            NormaliseExpBox();
        }
        break;
    default:
        break;
    }
    return QMainWindow::eventFilter(watched, event);
}

void Form1::Load()
{
    adjustSize();
    CentreOnScreen();
    RefuseMaximise(this);
    WatchHidingByCompositor();
    show();
    connect(windowHandle(), &QWindow::screenChanged, this, &Form1::ShowLogo);
    activateWindow();
    exp->setFocus(Qt::ActiveWindowFocusReason);
}

void Form1::CentreOnScreen()
{
    CentreOnceFramed(this, [this] { return screen()->availableGeometry(); });
}

void Form1::Exit()
{
    QCoreApplication::processEvents();
    close();
}

void Form1::closeEvent(QCloseEvent* event)
{
    // Every close saves the boxes and ends the program; it is never cancelled.
    Save();
    QCoreApplication::processEvents();
    event->accept();
    QCoreApplication::exit(0);
}

void Form1::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (!event->spontaneous()) {
        MirrorWindowState();
    }
}

void Form1::paintEvent(QPaintEvent* event)
{
    QMainWindow::paintEvent(event);
    // Queued: the first paint reaches the screen before the multiples window
    // is built. A hidden one has no window state to follow, and Multiple
    // builds it itself should it come first.
    if (!std::exchange(painted, true)) {
        QMetaObject::invokeMethod(this, &Form1::CreateMultiplesWindow, Qt::QueuedConnection);
    }
}

void Form1::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange) {
        MirrorWindowState();
    }
}
