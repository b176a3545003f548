// The decimal reader that LeadingNumber had before it left the scanning to
// std::from_chars, kept word for word as the reference of a differential test:
// tst_numbers and fuzz_numbers check that the two agree on every text.
#pragma once

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

namespace olddecimalscanner {

inline bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

inline bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n';
}

inline std::string WithoutBlanks(std::string_view text)
{
    std::string kept;
    kept.reserve(text.size());
    std::ranges::remove_copy_if(text, std::back_inserter(kept), IsBlank);
    return kept;
}

inline std::size_t DigitRun(std::string_view text)
{
    return static_cast<std::size_t>(std::ranges::find_if_not(text, IsDigit) - text.begin());
}

// The length of the longest beginning of `text` that reads as a decimal number:
// [+-] digits with at most one point, then an exponent only when it is complete.
inline std::size_t DecimalPrefixLength(std::string_view text)
{
    std::size_t end = !text.empty() && (text[0] == '+' || text[0] == '-') ? 1 : 0;
    const std::size_t wholeDigits = DigitRun(text.substr(end));
    end += wholeDigits;
    std::size_t fractionDigits = 0;
    if (end < text.size() && text[end] == '.') {
        fractionDigits = DigitRun(text.substr(end + 1));
        end += 1 + fractionDigits;
    }
    if (wholeDigits + fractionDigits == 0) {
        return 0;
    }
    if (end < text.size() && (text[end] == 'e' || text[end] == 'E')) {
        std::size_t digitsAt = end + 1;
        if (digitsAt < text.size() && (text[digitsAt] == '+' || text[digitsAt] == '-')) {
            ++digitsAt;
        }
        const std::size_t exponentDigits = DigitRun(text.substr(digitsAt));
        if (exponentDigits > 0) {
            end = digitsAt + exponentDigits;
        }
    }
    return end;
}

// The value of an exponent "[+-]digits", held within +-10^15 so that
// megabytes of digits cannot overflow it; far beyond any double anyway.
inline long long ExponentValue(std::string_view text)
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
inline bool IsAboveRange(std::string_view number)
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

// The nearest double to a whole decimal-number text, +-DBL_MAX beyond the range.
inline double DecimalValue(std::string_view number)
{
    const bool negative = number.front() == '-';
    if (negative || number.front() == '+') {
        number.remove_prefix(1);
    }
    double value = 0;
    const auto result = std::from_chars(number.data(), number.data() + number.size(), value);
    if (result.ec == std::errc::result_out_of_range) {
        value = IsAboveRange(number) ? DBL_MAX : 0;
    }
    return negative ? -value : value;
}

// LeadingNumber as it was, for every text that is not "&H" or "&O" hexadecimal
// or octal (those took, and take, another way); nothing for those.
inline std::optional<double> LeadingDecimal(std::string_view text)
{
    const std::string kept = WithoutBlanks(text);
    const std::string_view number = kept;
    if (number.size() >= 2 && number[0] == '&' &&
        (number[1] == 'H' || number[1] == 'h' || number[1] == 'O' || number[1] == 'o')) {
        return std::nullopt;
    }
    const std::size_t length = DecimalPrefixLength(number);
    return length == 0 ? 0 : DecimalValue(number.substr(0, length));
}

} // namespace olddecimalscanner
