// Calculate, the checks of its inputs, and the error display shared by every
// command of the main window.
#include "form1.h"

#include "boxnumbers.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QMessageBox>

namespace {

void FocusAndSelectAll(QLineEdit* box)
{
    box->setFocus();
    box->setSelection(0, static_cast<int>(box->text().size()));
}

// The refusal of a text that is not a number, with the box's text selected.
QString NotANumber(QLineEdit* box)
{
    FocusAndSelectAll(box);
    return QLatin1Char('"') + box->text() +
           QStringLiteral("\" is not a number.  Please enter a valid number!");
}

// Puts `corrected` into the box at fault and gives it the focus.
QString Correct(QLineEdit* box, const QString& corrected, const QString& message)
{
    box->setText(corrected);
    box->setFocus();
    return message;
}

} // namespace

void Form1::ShowError(const QString& message)
{
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Error"), message, QMessageBox::Ok, this);
    box.setTextFormat(Qt::PlainText); // a box text such as <b>1</b> is shown as typed
    // Plain OK: some styles put a check mark on a dialog's OK button.
    box.button(QMessageBox::Ok)->setIcon(QIcon());
    // A screen reader reads an alert's description as its text, and only
    // then its labels, which Orca 51 skips when Qt (6.11) marks them focusable.
    box.setAccessibleDescription(message);
    box.exec();
    // Back to the box at fault. Windows hands the focus back to the owner of a
    // closed message box by itself; X11 leaves that to a window manager, if any.
    activateWindow();
}

// Calculate and Next refuse an experience alike, in three steps because
// Calculate tests the level text after the first and keeps the desired level
// after the second. First an empty box.
std::optional<QString> Form1::EmptyExperienceRefusal() const
{
    if (!exp->text().isEmpty()) {
        return std::nullopt;
    }
    return QStringLiteral("Please enter your experience!");
}

// Then a text that is not a number; once it passes, curExp holds its value.
std::optional<QString> Form1::ExperienceTextRefusal()
{
    const std::optional<std::int32_t> experience = ValidBoxNumber(exp);
    if (!experience) {
        return NotANumber(exp);
    }
    curExp = *experience;
    return std::nullopt;
}

// Last an experience below zero.
std::optional<QString> Form1::NegativeExperienceRefusal()
{
    if (curExp >= 0) {
        return std::nullopt;
    }
    return Correct(exp, QString(), QStringLiteral("Your experience must be positive!"));
}

std::optional<QString> Form1::WorkOutResults(Results& results)
{
    if (std::optional<QString> refusal = EmptyExperienceRefusal()) {
        return refusal;
    }
    if (lvl->text().isEmpty()) {
        lvl->setFocus();
        return QStringLiteral("Please enter your desired level (1-%1)!").arg(kMaxLevel);
    }
    const std::optional<std::int32_t> level = ValidBoxNumber(lvl);
    if (!level) {
        return NotANumber(lvl);
    }
    if (std::optional<QString> refusal = ExperienceTextRefusal()) {
        return refusal;
    }
    // Both values are kept before either is tested, so a refusal from here on
    // leaves curExp and desiredLvl holding what the boxes say.
    desiredLvl = *level;
    if (std::optional<QString> refusal = NegativeExperienceRefusal()) {
        return refusal;
    }
    if (desiredLvl < 1) {
        return Correct(lvl, QStringLiteral("1"),
                       QStringLiteral("Your desired level must be greater than 0!"));
    }
    if (desiredLvl > kMaxLevel) {
        return Correct(
            lvl, QString::number(kMaxLevel),
            QStringLiteral("Your desired level must be no greater than %1!").arg(kMaxLevel));
    }

    const std::int32_t curLvl = LevelForExp(expTable, curExp);
    results.level = NumberQText(curLvl);
    if (curLvl >= desiredLvl) {
        FocusAndSelectAll(lvl);
        return QStringLiteral("Your desired level (") + lvl->text() +
               QStringLiteral(") must be greater than your current level (") + results.level +
               QStringLiteral(")!");
    }

    results.colours = ColourRunes(curLvl, desiredLvl, false);
    results.availability = results.colours;
    expNeeded = ExpNeeded(expTable, desiredLvl, curExp);
    for (std::size_t i = 0; i < kRuneKinds.size(); ++i) {
        results.counts[i] = NumberQText(RunesNeeded(expNeeded, kRuneKinds[i].expEach));
    }
    return std::nullopt;
}

void Form1::Calculate()
{
    // Each box is written once, with what it shows in the end: emptied when an
    // input is refused, before the message appears, or filled with the results.
    Results results = NoResults();
    const std::optional<QString> refusal = WorkOutResults(results);
    ShowResults(results);
    if (refusal) {
        ShowError(*refusal);
        return;
    }
    AnnounceResults(results.colours); // after the boxes are written, as a screen reader reads them
}
