// The number routines applied to the texts of the main window's boxes.
#pragma once

#include <QString>

#include <cstdint>
#include <optional>

class QLineEdit;

// The canonical text of a value, as every command writes numbers into boxes.
QString NumberQText(double value);

// The canonical text of the number that `text` begins with.
QString CanonicalText(const QString& text);

// The value of a box whose text passes the number test; a canonical text too
// large for 32 bits (1E+15) counts as not a number.
std::optional<std::int32_t> ValidBoxNumber(const QLineEdit* box);

// The box's leading value rounded to an integer, whatever its text; nothing
// when that does not fit 32 bits.
std::optional<std::int32_t> RoundedBoxNumber(const QLineEdit* box);
