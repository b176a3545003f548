// Calculate, and the error display shared by every command of the main window.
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

} // namespace

void Form1::ShowError(const QString& message)
{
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

// Calculate and Next refuse an experience alike, in two steps because Calculate
// tests the level text between them. First an empty box: true when refused.
bool Form1::RefuseEmptyExperience()
{
    if (!exp->text().isEmpty()) {
        return false;
    }
    ShowError(QStringLiteral("Please enter your experience!"));
    return true;
}

// Then a text that is not a number and, once curExp holds the value, one below
// zero: true when refused.
bool Form1::RefuseExperienceValue()
{
    const std::optional<std::int32_t> experience = ValidBoxNumber(exp);
    if (!experience) {
        ShowNotANumber(exp);
        return true;
    }
    curExp = *experience;
    if (curExp < 0) {
        CorrectAndReport(exp, QString(), QStringLiteral("Your experience must be positive!"));
        return true;
    }
    return false;
}

void Form1::Calculate()
{
    for (QLineEdit* box : resultBoxes) {
        box->setText(QString());
    }
    clvl->setText(QString());
    ApplyColours(ColourRunes(1, kMaxLevel, true));
    DescribeResults(nullptr);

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
    // Both values are kept before either is tested, so a refusal from here on
    // leaves curExp and desiredLvl holding what the boxes say.
    desiredLvl = *level;
    if (RefuseExperienceValue()) {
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
    clvl->setText(NumberQText(curLvl));
    if (curLvl >= desiredLvl) {
        FocusAndSelectAll(lvl);
        ShowError(QStringLiteral("Your desired level (") + lvl->text() +
                  QStringLiteral(") must be greater than your current level (") + clvl->text() +
                  QStringLiteral(")!"));
        return;
    }

    const RuneColours colours = ColourRunes(curLvl, desiredLvl, false);
    ApplyColours(colours);
    DescribeResults(&colours);
    expNeeded = ExpNeeded(expTable, desiredLvl, curExp);
    for (std::size_t i = 0; i < kRuneKinds.size(); ++i) {
        resultBoxes[i]->setText(NumberQText(RunesNeeded(expNeeded, kRuneKinds[i].expEach)));
    }
    AnnounceResults(colours);
}
