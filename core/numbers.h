// The number routines every command uses to read and write its boxes. Free of
// Qt and of the C locale: the same texts and values under any user locale.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The value of the text's leading numeric part, after dropping every space,
// tab and line feed: "&H"/"&O" hexadecimal or octal, else the longest decimal
// prefix with optional sign, point and exponent; 0 when there is none. The
// result is the nearest double, and +-DBL_MAX beyond the double range (1e999).
// "&H"/"&O" digits of any length write a whole number that is never negative:
// &HFFFF is 65535, &HFFFFFFFF is 4294967295.
double LeadingNumber(std::string_view text);

// The canonical text of x: 15 significant digits (an exact half to the even
// digit), plain form for decimal exponents -4 to 14, else d.dddE+XX. NaN and
// the infinities, which LeadingNumber never gives, are written "NaN",
// "Infinity" and "-Infinity", texts that no number test accepts.
std::string NumberText(double x);

// True exactly when the text is the canonical text of its own leading value.
bool IsValidNumber(std::string_view text);

// The nearest integer, halves to even; nothing outside the signed 32-bit range.
std::optional<std::int32_t> RoundToInt(double x);
