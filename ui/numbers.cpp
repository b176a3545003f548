/*
 * Checks a number's text by reading its value, writing that back and comparing the two.
 */
#include "numbers.h"

double LeadingNumber(std::string_view)
{
    return 0;
}

std::string NumberText(double)
{
    return "0";
}

bool IsValidNumber(std::string_view text)
{
    return NumberText(LeadingNumber(text)) == text;
}

std::optional<std::int32_t> RoundToInt(double)
{
    return std::nullopt;
}
