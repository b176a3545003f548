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

    void ShowError(const QString& message);
    void ShowNotANumber(QLineEdit* box);
    // Puts `corrected` into the box at fault and gives it the focus, then reports.
    void CorrectAndReport(QLineEdit* box, const QString& corrected, const QString& message);
    // The experience refusals of Calculate and Next; true when the command must stop.
    bool RefuseEmptyExperience();
    bool RefuseExperienceText();
    bool RefuseNegativeExperience();
    void MakeCountPalettes();
    void ApplyColours(const RuneColours& colours);
    // Without `availability` the descriptions say only what each count is.
    void DescribeResults(const RuneColours* availability);
    // What a screen reader says once a command has filled the boxes.
    void AnnounceResults(const RuneColours& availability);
    void AnnounceLevels(bool withCurrent);
    // What a Calculate leaves in the result boxes.
    struct Results {
        QString level;
        std::array<QString, kRuneKindCount> counts;
        RuneColours colours;
        std::optional<RuneColours> availability;
    };
    static Results NoResults();
    void ShowResults(const Results& results);
    void ShowPendingResults();
    void NormaliseExpBox();
    bool IsKeyOfExpBox(const QKeyEvent* key);
    void MirrorWindowState();
    void CreateMultiplesWindow();

    QWidget* client = nullptr;
    QLabel* Picture1 = nullptr;
    QFrame* Frame1 = nullptr;
    QLabel* Label1 = nullptr;
    QLineEdit* exp = nullptr;
    QLabel* Label2 = nullptr;
    QPushButton* dec = nullptr;
    QLineEdit* lvl = nullptr;
    QPushButton* inc = nullptr;
    QPushButton* next = nullptr;
    QPushButton* calc = nullptr;
    QLabel* Label4 = nullptr;
    QLineEdit* clvl = nullptr;
    QTableWidget* info = nullptr;
    QLabel* Label3 = nullptr;
    std::array<QLineEdit*, kRuneKindCount> resultBoxes{}; // air .. soul, box order
    QPlainTextEdit* txtData = nullptr;

    QAction* mnuSave = nullptr;
    QAction* mnuOpen = nullptr;
    QAction* mnuExit = nullptr;
    QAction* mnuCalc = nullptr;
    QAction* mnuNext = nullptr;
    QAction* mnuDec = nullptr;
    QAction* mnuInc = nullptr;
    QAction* mnuMultiple = nullptr;

    QPointer<Form2> form2;
    bool painted = false;                  // the first paint builds the hidden multiples window
    bool expReachedByTab = false;          // until the next key pressed in exp
    std::array<QPalette, 3> countPalettes; // by RuneColour
    std::optional<Results> pendingResults; // a running Calculate's, until shown
    std::array<QString, kRuneKindCount> countDescriptions; // what each count is

    ExpTable expTable{};
    std::int32_t curExp = 0;
    std::int32_t desiredLvl = 0;
    std::int32_t expNeeded = 0;
};
