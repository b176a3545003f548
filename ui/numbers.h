// The number routines every command uses to read and write its boxes. Free of
// Qt and of the C locale: the same texts and values under any user locale.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The value of the text's leading numeric part, after dropping every space,
// tab and line feed: "&H"/"&O" hexadecimal or octal, else the longest decimal
// prefix with optional sign, point and exponent; 0 when there is none.
double LeadingNumber(std::string_view text);

// The canonical text of x: 15 significant digits, plain form for decimal
// exponents -4 to 14, else d.dddE+XX.
std::string NumberText(double x);

// True exactly when the text is the canonical text of its own leading value.
bool IsValidNumber(std::string_view text);

// The nearest integer, halves to even; nothing outside the signed 32-bit range.
std::optional<std::int32_t> RoundToInt(double x);
