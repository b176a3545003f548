// Calculate, and the error display shared by every command of the main window.
#include "form1.h"

#include "boxnumbers.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QMessageBox>
#include <QScopeGuard>

#include <utility>

namespace {

void FocusAndSelectAll(QLineEdit* box)
{
    box->setFocus();
    box->setSelection(0, static_cast<int>(box->text().size()));
}

// setText lays the text out anew: only where the box would change, which
// includes dropping a selection and putting the cursor after the text.
void ShowText(QLineEdit* box, const QString& text)
{
    if (box->text() != text || box->hasSelectedText() || box->cursorPosition() != text.size()) {
        box->setText(text);
    }
}

} // namespace

Form1::Results Form1::NoResults()
{
    return Results{{}, {}, ColourRunes(1, kMaxLevel, true), std::nullopt};
}

void Form1::ShowResults(const Results& results)
{
    ShowText(clvl, results.level);
    for (std::size_t i = 0; i < resultBoxes.size(); ++i) {
        ShowText(resultBoxes[i], results.counts[i]);
    }
    ApplyColours(results.colours);
    DescribeResults(results.availability ? &*results.availability : nullptr);
}

void Form1::ShowPendingResults()
{
    if (pendingResults) {
        const Results results = *std::exchange(pendingResults, std::nullopt);
        ShowResults(results);
    }
}

void Form1::ShowError(const QString& message)
{
    // A refused Calculate has emptied the results before the message appears.
    ShowPendingResults();
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Error"), message, QMessageBox::Ok, this);
    box.setTextFormat(Qt::PlainText); // a box text such as <b>1</b> is shown as typed
    // Plain OK: some styles put a check mark on a dialog's OK button.
    box.button(QMessageBox::Ok)->setIcon(QIcon());
    box.exec();
    // Back to the box at fault. Windows hands the focus back to the owner of a
    // closed message box by itself; X11 leaves that to a window manager, if any.
    activateWindow();
}

void Form1::ShowNotANumber(QLineEdit* box)
{
    FocusAndSelectAll(box);
    ShowError(QLatin1Char('"') + box->text() +
              QStringLiteral("\" is not a number.  Please enter a valid number!"));
}

void Form1::CorrectAndReport(QLineEdit* box, const QString& corrected, const QString& message)
{
    box->setText(corrected);
    box->setFocus();
    ShowError(message);
}

// Calculate and Next refuse an experience alike, in three steps because
// Calculate tests the level text after the first and keeps the desired level
// after the second. First an empty box: true when refused.
bool Form1::RefuseEmptyExperience()
{
    if (!exp->text().isEmpty()) {
        return false;
    }
    ShowError(QStringLiteral("Please enter your experience!"));
    return true;
}

// Then a text that is not a number: true when refused, else curExp holds its value.
bool Form1::RefuseExperienceText()
{
    const std::optional<std::int32_t> experience = ValidBoxNumber(exp);
    if (!experience) {
        ShowNotANumber(exp);
        return true;
    }
    curExp = *experience;
    return false;
}

// Last an experience below zero: true when refused.
bool Form1::RefuseNegativeExperience()
{
    if (curExp >= 0) {
        return false;
    }
    CorrectAndReport(exp, QString(), QStringLiteral("Your experience must be positive!"));
    return true;
}

void Form1::Calculate()
{
    // Each box is written once, with what it shows in the end: emptied when an
    // input is refused, before the message appears, or filled with the results.
    pendingResults = NoResults();
    const auto showResults = qScopeGuard([this] { ShowPendingResults(); });

    if (RefuseEmptyExperience()) {
        return;
    }
    if (lvl->text().isEmpty()) {
        lvl->setFocus();
        ShowError(QStringLiteral("Please enter your desired level (1-99)!"));
        return;
    }
    const std::optional<std::int32_t> level = ValidBoxNumber(lvl);
    if (!level) {
        ShowNotANumber(lvl);
        return;
    }
    if (RefuseExperienceText()) {
        return;
    }
    // Both values are kept before either is tested, so a refusal from here on
    // leaves curExp and desiredLvl holding what the boxes say.
    desiredLvl = *level;
    if (RefuseNegativeExperience()) {
        return;
    }
    if (desiredLvl < 1) {
        CorrectAndReport(lvl, QStringLiteral("1"),
                         QStringLiteral("Your desired level must be greater than 0!"));
        return;
    }
    if (desiredLvl > kMaxLevel) {
        CorrectAndReport(lvl, QStringLiteral("99"),
                         QStringLiteral("Your desired level must be no greater than 99!"));
        return;
    }

    const std::int32_t curLvl = LevelForExp(expTable, curExp);
    pendingResults->level = NumberQText(curLvl);
    if (curLvl >= desiredLvl) {
        FocusAndSelectAll(lvl);
        ShowError(QStringLiteral("Your desired level (") + lvl->text() +
                  QStringLiteral(") must be greater than your current level (") +
                  pendingResults->level + QStringLiteral(")!"));
        return;
    }

    const RuneColours colours = ColourRunes(curLvl, desiredLvl, false);
    pendingResults->colours = colours;
    pendingResults->availability = colours;
    expNeeded = ExpNeeded(expTable, desiredLvl, curExp);
    for (std::size_t i = 0; i < kRuneKinds.size(); ++i) {
        pendingResults->counts[i] = NumberQText(RunesNeeded(expNeeded, kRuneKinds[i].expEach));
    }
    ShowPendingResults(); // before the announcement, which reads the boxes
    AnnounceResults(colours);
}
