// Any bytes through the number routines. A text reads as a finite number whose
// canonical text passes the number test; a text that passes is its own
// canonical text; the first eight bytes, taken as a double, get a canonical
// text that reads back as the double rounded to 15 digits; RoundToInt gives
// the nearest integer, halves to even, and fails exactly outside 32 bits.
#include "numbers.h"

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

void Check(bool holds, const char* property)
{
    if (!holds) {
        std::fprintf(stderr, "Property broken: %s\n", property);
        std::abort();
    }
}

// The C library rounds exactly; this fuzzer never leaves the C locale.
double RoundedTo15Digits(double x)
{
    char text[40];
    std::snprintf(text, sizeof text, "%.14e", x);
    const double rounded = std::strtod(text, nullptr);
    return std::isinf(rounded) ? std::copysign(DBL_MAX, rounded) : rounded;
}

void CheckRounding(double x)
{
    const auto rounded = RoundToInt(x);
    const bool fits = x >= -2147483648.5 && x < 2147483647.5;
    Check(rounded.has_value() == fits, "RoundToInt fails exactly outside the 32-bit range");
    if (rounded) {
        const double distance = std::abs(x - *rounded);
        Check(distance < 0.5 || (distance == 0.5 && *rounded % 2 == 0),
              "RoundToInt gives the nearest integer, halves to even");
    }
}

void CheckText(std::string_view text)
{
    const double value = LeadingNumber(text);
    Check(std::isfinite(value), "LeadingNumber is finite");
    const std::string canonical = NumberText(value);
    Check(IsValidNumber(canonical), "NumberText(LeadingNumber(s)) passes the number test");
    if (IsValidNumber(text)) {
        Check(canonical == text, "a text that passes is NumberText(LeadingNumber(s))");
    }
    CheckRounding(value);
}

void CheckDouble(double x)
{
    const std::string text = NumberText(x);
    if (std::isfinite(x)) {
        Check(IsValidNumber(text), "NumberText(x) passes the number test");
        Check(LeadingNumber(text) == RoundedTo15Digits(x),
              "LeadingNumber(NumberText(x)) is x rounded to 15 digits");
    }
    CheckRounding(x);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    CheckText({reinterpret_cast<const char*>(data), size});
    if (size >= sizeof(double)) {
        double x = 0;
        std::memcpy(&x, data, sizeof x);
        CheckDouble(x);
    }
    return 0;
}
