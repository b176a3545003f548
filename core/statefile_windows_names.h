// The names that the state file on Windows judges and makes, apart from the
// calls that open them: plain C++ on wide strings, so that the fuzz build
// checks them on Linux too (tests/fuzz/fuzz_windowsnames.cpp).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Whether the full path `full` is on a disk: a drive letter or a share, never
// the device namespace. The full path gives a device away before anything is
// opened, as opening a pipe connects to its server and opening a device can do
// something by itself: "NUL", "CON", "COM1" (and, before Windows 11,
// "COM1.dat") become \\.\NUL and the like, and \\.\pipe\x stays a pipe.
inline bool IsDiskPath(std::wstring_view full)
{
    const auto driveAt = [full](std::size_t at) {
        if (full.size() < at + 3) {
            return false;
        }
        const wchar_t letter = full[at] | 0x20;
        return letter >= L'a' && letter <= L'z' && full[at + 1] == L':' && full[at + 2] == L'\\';
    };
    if (full.starts_with(LR"(\\?\)")) {
        return driveAt(4) || full.starts_with(LR"(\\?\UNC\)");
    }
    return driveAt(0) || (full.starts_with(LR"(\\)") && !full.starts_with(LR"(\\.\)"));
}

// The digits of a temporary file's name: at most 8, the most that every
// version of the program gave.
inline constexpr std::uint32_t kTemporaryNumbers = 100000000;

// The name of a save's temporary file beside `name`: "info.dat.<digits>.tmp".
inline std::wstring TemporaryName(std::wstring_view name, std::uint32_t number)
{
    return std::wstring(name) + L"." + std::to_wstring(number % kTemporaryNumbers) + L".tmp";
}

// Whether `entry` is a name that a save gives its temporary files beside
// `name` (TemporaryName, leading zeros too).
inline bool IsTemporaryName(std::wstring_view entry, std::wstring_view name)
{
    constexpr std::wstring_view suffix = L".tmp";
    if (!entry.starts_with(name) || !entry.ends_with(suffix) ||
        entry.size() < name.size() + 1 + suffix.size() + 1 || entry[name.size()] != L'.') {
        return false;
    }
    const std::wstring_view digits =
        entry.substr(name.size() + 1, entry.size() - name.size() - 1 - suffix.size());
    return digits.size() <= 8 && digits.find_first_not_of(L"0123456789") == std::wstring::npos;
}
