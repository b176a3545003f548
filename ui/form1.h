// The main window: inputs, results, reference sheet and every command.
#pragma once

#include "skill.h"

#include <QMainWindow>
#include <QPalette>
#include <QPointer>

#include <array>
#include <cstdint>
#include <optional>

class QAction;
class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;
class Form2;
class HidingWatch;

class Form1 : public QMainWindow {
    Q_OBJECT

  public:
    explicit Form1(QWidget* parent = nullptr);
    ~Form1() override;

    // Shows the window centred on the screen with the focus in the experience box.
    void Load();

    // The multiples window while it exists (hidden or shown), else null.
    Form2* multiplesWindow() const;

  public slots:
    void Calculate();
    void Next();
    void Increase();
    void Decrease();
    void Multiple();
    void Save();
    void Open();
    void Exit();

  protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void CreateControls();
    void CreateMenus();
    void NameForScreenReaders();
    void CentreOnScreen();
    void ShowLogo();
    QString TxtDataText() const;
    bool IsMenuShortcut(const QKeyEvent* key) const;
    // What a button or a menu item runs: its command, unless a modal box is
    // open. The window takes no input then, whoever asks: a click, a shortcut,
    // or an action of a screen reader, which Qt does not hold back.
    void RunCommand(void (Form1::*command)());

    // The one error display of the commands: a modal box titled "Error".
    void ShowError(const QString& message);
    // The checks of the inputs, in the order Calculate makes them. Each gives
    // nothing when its input passes; otherwise it has moved the focus to the
    // box at fault (selecting or correcting its text) and gives the message.
    std::optional<QString> EmptyExperienceRefusal() const;
    std::optional<QString> ExperienceTextRefusal(); // once passed, curExp holds the value
    std::optional<QString> NegativeExperienceRefusal();
    std::optional<QString> ExperienceRefusal(); // the three above, as Next makes them

    // What a Calculate leaves in the result boxes. WorkOutResults (calculate.cpp)
    // builds it; everything that shows results is in results.cpp.
    struct Results {
        QString level;
        std::array<QString, kRuneKindCount> counts;
        RuneColours colours;
        std::optional<RuneColours> availability;
    };
    static Results NoResults();
    // Tests the inputs and fills `results`, or gives the refusal: then
    // `results` holds what the boxes show beside its message.
    std::optional<QString> WorkOutResults(Results& results);
    // Writes each box only where it changes.
    void ShowResults(const Results& results);
    void MakeCountPalettes();
    void ApplyColours(const RuneColours& colours);
    // Without `availability` the descriptions say only what each count is.
    void DescribeResults(const RuneColours* availability);
    // What a screen reader says once a command has filled the boxes.
    void AnnounceResults(const RuneColours& availability);

    // What a screen reader says once Next, Increase or Decrease has set the levels.
    void AnnounceLevels(bool withCurrent);
    void NormaliseExpBox();
    bool IsKeyOfExpBox(const QKeyEvent* key);
    void MirrorWindowState();
    void CreateMultiplesWindow();
    void WatchHidingByCompositor();
    void ShowMultiplesAnew();

    // The controls keep the names the window has always given them, and each
    // is also its objectName, by which the tests find it: a short name after
    // its content, a kind prefix and a word, or a kind's name with a number.
    QWidget* client = nullptr;    // the client area, as high as the kinds make it
    QLabel* Picture1 = nullptr;   // the logo in its sunken border
    QFrame* Frame1 = nullptr;     // the borderless "Data" group of the inputs
    QLabel* Label1 = nullptr;     // "Current Experience:" heading
    QLineEdit* exp = nullptr;     // the current experience, typed
    QLabel* Label2 = nullptr;     // "Desired Level:" heading
    QPushButton* dec = nullptr;   // "-": desired level down by one
    QLineEdit* lvl = nullptr;     // the desired level, typed
    QPushButton* inc = nullptr;   // "+": desired level up by one
    QPushButton* next = nullptr;  // "Next": the level after the current one
    QPushButton* calc = nullptr;  // "Calculate"
    QLabel* Label4 = nullptr;     // "Current Lvl" heading
    QLineEdit* clvl = nullptr;    // the current level, read-only
    QTableWidget* info = nullptr; // the rune reference sheet
    QLabel* Label3 = nullptr;     // "# Required" heading
    std::array<QLineEdit*, kRuneKindCount> resultBoxes{}; // air .. soul, box order, read-only
    QPlainTextEdit* txtData = nullptr; // hidden: carries the experience table text

    // The menu items, named as the window names them.
    QAction* mnuSave = nullptr;     // Main > Save, Ctrl+S
    QAction* mnuOpen = nullptr;     // Main > Open, Ctrl+O
    QAction* mnuExit = nullptr;     // Main > Exit
    QAction* mnuCalc = nullptr;     // Hotkeys > Calculate, Ctrl+C
    QAction* mnuNext = nullptr;     // Hotkeys > Next, Ctrl+N
    QAction* mnuDec = nullptr;      // Hotkeys > Decrease, Ctrl+D
    QAction* mnuInc = nullptr;      // Hotkeys > Increase, Ctrl+I
    QAction* mnuMultiple = nullptr; // "Multiple": shows the multiples window

    QPointer<Form2> form2;
    // Wayland only: tells whether the compositor has hidden the main window
    // since the multiples window was last shown (multiple.cpp).
    HidingWatch* hidingWatch = nullptr;
    bool painted = false;                  // the first paint builds the hidden multiples window
    bool expReachedByTab = false;          // until the next key pressed in exp
    std::array<QPalette, 3> countPalettes; // by RuneColour
    std::array<QString, kRuneKindCount> countDescriptions; // what each count is

    // The values the commands share, named as the window names them.
    ExpTable expTable{};         // loaded once, before any command can run
    std::int32_t curExp = 0;     // the experience of the exp box, once it passes
    std::int32_t desiredLvl = 0; // the level of the lvl box, once both texts pass
    std::int32_t expNeeded = 0;  // what the last filled results count from
};
