#include "numbers.h"

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <limits>

// Every conversion here goes through std::from_chars / std::to_chars or plain
// digit arithmetic: strtod, printf and iostreams follow the C locale, which a
// Qt program takes from the user's environment (a decimal comma in de_DE).

namespace {

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n';
}

// 0 to 15 for a hexadecimal digit of either case, -1 for anything else.
int HexDigitValue(char c)
{
    if (IsDigit(c)) {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

std::string WithoutBlanks(std::string_view text)
{
    std::string kept;
    kept.reserve(text.size());
    std::ranges::remove_copy_if(text, std::back_inserter(kept), IsBlank);
    return kept;
}

// The nearest double to the whole number that the leading digits of `text`
// write in base 2^bitsPerDigit (16 or 8), of any length; DBL_MAX beyond it.
double RadixValue(std::string_view text, int bitsPerDigit)
{
    const int radix = 1 << bitsPerDigit;
    std::uint64_t top = 0; // the leading bits; at least 61 of them once full
    bool lowBitsSet = false;
    long long droppedBits = 0;
    for (const char c : text) {
        const int digit = HexDigitValue(c);
        if (digit < 0 || digit >= radix) {
            break;
        }
        if (top >> (64 - bitsPerDigit) == 0) {
            top = top << bitsPerDigit | static_cast<std::uint64_t>(digit);
        } else {
            lowBitsSet = lowBitsSet || digit != 0;
            droppedBits += bitsPerDigit;
        }
    }
    if (droppedBits > DBL_MAX_EXP) {
        return DBL_MAX;
    }
    // A set bit far below the 53 kept ones breaks a tie the right way; the
    // conversion of `top` rounds to nearest, and scaling by a power of two is exact.
    const double value =
        std::ldexp(static_cast<double>(top | lowBitsSet), static_cast<int>(droppedBits));
    return std::min(value, DBL_MAX);
}

// The value of an exponent "[+-]digits", held within +-10^15 so that
// megabytes of digits cannot overflow it; far beyond any double anyway.
long long ExponentValue(std::string_view text)
{
    constexpr long long limit = 1'000'000'000'000'000;
    const bool negative = text.front() == '-';
    if (negative || text.front() == '+') {
        text.remove_prefix(1);
    }
    long long value = 0;
    for (const char c : text) {
        value = std::min(value * 10 + (c - '0'), limit);
    }
    return negative ? -value : value;
}

// For an unsigned decimal number outside the double range: whether it lies
// above the range rather than below it, from the decimal exponent of its
// leading significant digit.
bool IsAboveRange(std::string_view number)
{
    const std::size_t exponentAt = number.find_first_of("eE");
    const std::string_view mantissa = number.substr(0, exponentAt);
    const std::size_t point = std::min(mantissa.find('.'), mantissa.size());
    const std::size_t leading = mantissa.find_first_not_of("0.");
    if (leading == std::string_view::npos) {
        return false;
    }
    long long exponent = leading < point ? static_cast<long long>(point - leading) - 1
                                         : -static_cast<long long>(leading - point);
    if (exponentAt != std::string_view::npos) {
        exponent += ExponentValue(number.substr(exponentAt + 1));
    }
    return exponent > 0;
}

// The nearest double to the decimal number at the start of `text`, +-DBL_MAX
// beyond the range, 0 when there is none. std::from_chars reads the longest
// "digits[.digits][e[+-]digits]" prefix, with an exponent only when complete;
// a plus sign is taken here, and its own minus sign too, so that "+-5" and
// "--5" stay no number, and so do "inf" and "nan", which from_chars also reads.
double DecimalValue(std::string_view text)
{
    const bool negative = text.starts_with('-');
    if (negative || text.starts_with('+')) {
        text.remove_prefix(1);
    }
    if (text.empty() || !(IsDigit(text.front()) || text.front() == '.')) {
        return 0;
    }
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error == std::errc::invalid_argument) {
        return 0; // a point without a digit
    }
    if (error == std::errc::result_out_of_range) {
        const auto length = static_cast<std::size_t>(end - text.data());
        value = IsAboveRange(text.substr(0, length)) ? DBL_MAX : 0;
    }
    return negative ? -value : value;
}

bool IsLetter(char c, char upper)
{
    return c == upper || c == upper - 'A' + 'a';
}

std::string Decimal(int value)
{
    char buffer[16];
    return {buffer, std::to_chars(std::begin(buffer), std::end(buffer), value).ptr};
}

// `digits`: the significant digits, the first nonzero and the last nonzero;
// `exponent`: the decimal exponent of the first.
std::string PlainForm(const std::string& digits, int exponent)
{
    if (exponent < 0) {
        return "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
    }
    const auto wholeDigits = static_cast<std::size_t>(exponent) + 1;
    if (digits.size() <= wholeDigits) {
        return digits + std::string(wholeDigits - digits.size(), '0');
    }
    return digits.substr(0, wholeDigits) + "." + digits.substr(wholeDigits);
}

std::string ExponentForm(const std::string& digits, int exponent)
{
    std::string text = digits.substr(0, 1);
    if (digits.size() > 1) {
        // Appended piece by piece: GCC 12 at -O3 takes "." + digits.substr(1)
        // for an overlapping copy (-Wrestrict).
        text += '.';
        text.append(digits, 1);
    }
    text += exponent < 0 ? "E-" : "E+";
    const int magnitude = std::abs(exponent);
    if (magnitude < 10) {
        text += '0';
    }
    return text + Decimal(magnitude);
}

} // namespace

double LeadingNumber(std::string_view text)
{
    const std::string kept = WithoutBlanks(text);
    const std::string_view number = kept;
    if (number.size() >= 2 && number[0] == '&') {
        if (IsLetter(number[1], 'H')) {
            return RadixValue(number.substr(2), 4);
        }
        if (IsLetter(number[1], 'O')) {
            return RadixValue(number.substr(2), 3);
        }
    }
    return DecimalValue(number);
}

std::string NumberText(double x)
{
    if (std::isnan(x)) {
        return "NaN";
    }
    if (std::isinf(x)) {
        return x < 0 ? "-Infinity" : "Infinity";
    }
    if (x == 0) {
        return "0";
    }
    // One correctly rounded step to 15 significant digits, "d.dddddddddddddde+XX":
    // a carry into a new power of ten (999999999999999.5) shows in the exponent.
    constexpr int fractionDigits = 14;
    char buffer[32];
    const char* end = std::to_chars(std::begin(buffer), std::end(buffer), std::abs(x),
                                    std::chars_format::scientific, fractionDigits)
                          .ptr;
    std::string digits = buffer[0] + std::string(buffer + 2, buffer + 2 + fractionDigits);
    digits.erase(digits.find_last_not_of('0') + 1);

    const char* exponentSign = buffer + 3 + fractionDigits;
    int exponent = 0;
    std::from_chars(exponentSign + 1, end, exponent);
    if (*exponentSign == '-') {
        exponent = -exponent;
    }

    const std::string sign = x < 0 ? "-" : "";
    if (exponent >= -4 && exponent <= 14) {
        return sign + PlainForm(digits, exponent);
    }
    return sign + ExponentForm(digits, exponent);
}

bool IsValidNumber(std::string_view text)
{
    return NumberText(LeadingNumber(text)) == text;
}

std::optional<std::int32_t> RoundToInt(double x)
{
    if (std::isnan(x)) {
        return std::nullopt;
    }
    // std::round takes halves away from zero; a half goes to the even neighbour
    // instead. Both differences are exact for every double.
    double rounded = std::round(x);
    if (std::abs(x - rounded) == 0.5) {
        rounded = 2 * std::round(x / 2);
    }
    using Limits = std::numeric_limits<std::int32_t>;
    if (rounded < Limits::min() || rounded > Limits::max()) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(rounded);
}
