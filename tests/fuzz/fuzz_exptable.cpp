// Any bytes as the experience table text. After LoadExpTable, entry k holds
// piece k (the k-th text between CR LF pairs) when that piece is a 32-bit
// decimal whole number ([-]digits), and its earlier value otherwise. The table
// lives on the heap, so AddressSanitizer catches any access outside it.
#include "skill.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

namespace {

void Check(bool holds, const char* property)
{
    if (!holds) {
        std::fprintf(stderr, "Property broken: %s\n", property);
        std::abort();
    }
}

std::vector<std::string_view> Pieces(std::string_view text)
{
    std::vector<std::string_view> pieces;
    for (std::size_t end; (end = text.find("\r\n")) != std::string_view::npos;) {
        pieces.push_back(text.substr(0, end));
        text.remove_prefix(end + 2);
    }
    pieces.push_back(text);
    return pieces;
}

std::optional<std::int32_t> WholeNumber(std::string_view piece)
{
    const bool negative = piece.starts_with('-');
    if (negative) {
        piece.remove_prefix(1);
    }
    if (piece.empty()) {
        return std::nullopt;
    }
    std::int64_t magnitude = 0;
    for (const char c : piece) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        magnitude = magnitude * 10 + (c - '0');
        if (magnitude > std::int64_t{1} << 31) {
            return std::nullopt;
        }
    }
    const std::int64_t value = negative ? -magnitude : magnitude;
    if (value > INT32_MAX) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(value);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto table = std::make_unique<ExpTable>();
    for (std::size_t k = 0; k < table->size(); ++k) {
        (*table)[k] = -1'000'003 * static_cast<std::int32_t>(k) - 7;
    }
    const ExpTable before = *table;
    LoadExpTable(text, *table);

    const std::vector<std::string_view> pieces = Pieces(text);
    for (std::size_t k = 0; k < table->size(); ++k) {
        const auto value = k < pieces.size() ? WholeNumber(pieces[k]) : std::nullopt;
        Check((*table)[k] == value.value_or(before[k]),
              "an entry takes its piece's value when the piece converts, else keeps its own");
    }
    return 0;
}
