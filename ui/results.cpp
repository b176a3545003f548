// What a Calculate shows: the current level, the counts, their colours,
// and what a screen reader reads and hears of them. Only Next (the current
// level) and Open (its text) write one of these boxes elsewhere.
#include "form1.h"

#include "accessibility.h"

#include <QLineEdit>
#include <QStringList>

namespace {

// setText lays the text out anew: only where the box would change, which
// includes dropping a selection and putting the cursor after the text.
void ShowText(QLineEdit* box, const QString& text)
{
    if (box->text() != text || box->hasSelectedText() || box->cursorPosition() != text.size()) {
        box->setText(text);
    }
}

QString AvailabilityText(RuneColour colour)
{
    switch (colour) {
    case RuneColour::Blue:
        return QStringLiteral(" Unlocks on the way to the desired level.");
    case RuneColour::Red:
        return QStringLiteral(" Out of reach at the desired level.");
    case RuneColour::Black:
        break;
    }
    return QStringLiteral(" Can be crafted now.");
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

// The boxes' own palette in each text colour, made once: a box sets only its
// base and text colours itself and takes every other role from the
// application's palette whenever a palette is set, so one palette serves all.
void Form1::MakeCountPalettes()
{
    for (const RuneColour colour : {RuneColour::Black, RuneColour::Blue, RuneColour::Red}) {
        const Rgb rgb = RgbOf(colour);
        QPalette& palette = countPalettes[static_cast<std::size_t>(colour)];
        palette = resultBoxes[0]->palette();
        palette.setColor(QPalette::Text, QColor(rgb.red, rgb.green, rgb.blue));
    }
}

void Form1::ApplyColours(const RuneColours& colours)
{
    for (std::size_t i = 0; i < resultBoxes.size(); ++i) {
        const QPalette& palette = countPalettes[static_cast<std::size_t>(colours[i])];
        // A new palette makes the box work out its style anew: skip it where nothing changes.
        if (resultBoxes[i]->palette().color(QPalette::Text) != palette.color(QPalette::Text)) {
            resultBoxes[i]->setPalette(palette);
        }
    }
}

void Form1::DescribeResults(const RuneColours* availability)
{
    // The colours of the counts say what a screen reader cannot see: each
    // description ends with the availability that Calculate found.
    for (std::size_t i = 0; i < kRuneKinds.size(); ++i) {
        QString description = countDescriptions[i];
        if (availability) {
            description += AvailabilityText((*availability)[i]);
        }
        // Each change is an event to every screen reader: only where it differs.
        if (resultBoxes[i]->accessibleDescription() != description) {
            resultBoxes[i]->setAccessibleDescription(description);
        }
    }
}

// The results are not on the Tab path: a screen reader is told what a command
// filled in.
void Form1::AnnounceResults(const RuneColours& availability)
{
    if (!ScreenReaderListens()) {
        return; // the message alone is a tenth of a Calculate
    }
    QStringList groups;
    for (const RuneColour colour : {RuneColour::Black, RuneColour::Blue, RuneColour::Red}) {
        QStringList counts;
        for (std::size_t i = 0; i < kRuneKinds.size(); ++i) {
            if (availability[i] == colour) {
                const std::string_view name = kRuneKinds[i].name;
                counts.append(QString::fromUtf8(name.data(), std::ssize(name)) + QLatin1Char(' ') +
                              resultBoxes[i]->text());
            }
        }
        if (!counts.isEmpty()) {
            groups.append(AvailabilityText(colour).trimmed().chopped(1) + QStringLiteral(": ") +
                          counts.join(QStringLiteral(", ")) + QLatin1Char('.'));
        }
    }
    AnnounceToScreenReaders(client, QStringLiteral("Current level %1. Runes required. %2")
                                        .arg(clvl->text(), groups.join(QLatin1Char(' '))));
}
