// Next, Increase, Decrease and the upkeep of the experience box.
#include "form1.h"

#include "accessibility.h"
#include "boxnumbers.h"

#include <QLineEdit>

#include <algorithm>

// Proposes the level after the current one. It reads only the experience and
// leaves the results of an earlier Calculate as they are.
void Form1::Next()
{
    if (const std::optional<QString> refusal = ExperienceRefusal()) {
        ShowError(*refusal);
        return;
    }

    const std::int32_t curLvl = LevelForExp(expTable, curExp);
    clvl->setText(NumberQText(curLvl));
    lvl->setText(NumberQText(std::min(curLvl + 1, kMaxLevel)));
    AnnounceLevels(true);
}

// The experience checks of Calculate in their order, without the level checks between.
std::optional<QString> Form1::ExperienceRefusal()
{
    if (std::optional<QString> refusal = EmptyExperienceRefusal()) {
        return refusal;
    }
    if (std::optional<QString> refusal = ExperienceTextRefusal()) {
        return refusal;
    }
    return NegativeExperienceRefusal();
}

void Form1::AnnounceLevels(bool withCurrent)
{
    const QString desired = QStringLiteral("Desired level %1.").arg(lvl->text());
    AnnounceToScreenReaders(
        client,
        withCurrent ? QStringLiteral("Current level %1. ").arg(clvl->text()) + desired : desired);
}

// Increase caps at 99 only and Decrease floors at 1 only; a level text beyond
// 32 bits stays as it is. Clamping before the step keeps it from overflowing.
void Form1::Increase()
{
    if (const std::optional<std::int32_t> level = RoundedBoxNumber(lvl)) {
        desiredLvl = std::min(*level, kMaxLevel - 1) + 1;
        lvl->setText(NumberQText(desiredLvl));
        AnnounceLevels(false);
    }
}

void Form1::Decrease()
{
    if (const std::optional<std::int32_t> level = RoundedBoxNumber(lvl)) {
        desiredLvl = std::max(*level, 2) - 1;
        lvl->setText(NumberQText(desiredLvl));
        AnnounceLevels(false);
    }
}

// Runs before each key acts on the box and again once it is released, so the
// box always holds the canonical text of the number it begins with.
void Form1::NormaliseExpBox()
{
    const QString typed = exp->text();
    if (typed.isEmpty()) {
        return;
    }
    const QString canonical = CanonicalText(typed);
    if (canonical != typed) {
        exp->setText(canonical);
        exp->setCursorPosition(static_cast<int>(canonical.size()));
    }
}
