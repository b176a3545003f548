// The names that the state file on Windows judges (statefile_windows_names.h),
// from any UTF-16 code units, as Windows' wchar_t holds them:
// - a path in the device namespace (\\.\) or an extended one that names no
//   drive or share (\\?\GLOBALROOT, \\?\pipe) is never taken for a disk, and a
//   drive letter's path always is, in both forms;
// - every name a save gives its temporary file is found as a leftover of that
//   file, never as the file itself, and only the names "<file>.<1 to 8
//   digits>.tmp" are, so that no other file of the folder is ever removed.
#include "statefile_windows_names.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

void Check(bool holds, const char* property)
{
    if (!holds) {
        std::fprintf(stderr, "Property broken: %s\n", property);
        std::abort();
    }
}

std::wstring ConsumeWide(FuzzedDataProvider& data, std::size_t most)
{
    std::wstring text;
    const std::size_t length = data.ConsumeIntegralInRange<std::size_t>(0, most);
    while (text.size() < length && data.remaining_bytes() > 0) {
        text += static_cast<wchar_t>(data.ConsumeIntegral<std::uint16_t>());
    }
    return text;
}

// Mostly digits: what a leftover's number is made of, and now and then a
// letter among them.
std::wstring ConsumeNumberText(FuzzedDataProvider& data, std::size_t most)
{
    std::wstring text;
    const std::size_t length = data.ConsumeIntegralInRange<std::size_t>(0, most);
    while (text.size() < length && data.remaining_bytes() > 0) {
        const auto unit = data.ConsumeIntegralInRange<int>(0, 10);
        text += unit < 10 ? static_cast<wchar_t>(L'0' + unit) : L'a';
    }
    return text;
}

bool AllDigits(std::wstring_view text)
{
    return text.find_first_not_of(L"0123456789") == std::wstring_view::npos;
}

void CheckPaths(const std::wstring& rest, std::uint16_t drive)
{
    Check(!IsDiskPath(LR"(\\.\)" + rest), "the device namespace is no disk");
    const std::wstring extended = LR"(\\?\)" + rest;
    const bool namesDiskOrShare =
        (rest.size() >= 3 && rest[1] == L':' && rest[2] == L'\\') || rest.starts_with(LR"(UNC\)");
    Check(namesDiskOrShare || !IsDiskPath(extended),
          "an extended path that names no drive or share is no disk");
    const wchar_t letter = static_cast<wchar_t>(L'A' + drive % 26 + (drive & 0x100 ? 0x20 : 0));
    const std::wstring onDrive = std::wstring(1, letter) + L":\\" + rest;
    Check(IsDiskPath(onDrive), "a drive letter's path is on a disk");
    Check(IsDiskPath(LR"(\\?\)" + onDrive), "a drive letter's extended path is on a disk");
}

void CheckTemporaryNames(const std::wstring& name, const std::wstring& entry,
                         const std::wstring& numberText, std::uint32_t number)
{
    const std::wstring made = TemporaryName(name, number);
    Check(IsTemporaryName(made, name), "a save's temporary file is found as a leftover");
    Check(!IsTemporaryName(name, name), "the file itself is no leftover");
    for (const std::wstring& candidate :
         {entry, name + entry, name + L"." + numberText + L".tmp", name + L"." + entry + L".tmp"}) {
        if (!IsTemporaryName(candidate, name)) {
            continue;
        }
        const std::size_t digitsAt = name.size() + 1;
        Check(candidate.size() >= digitsAt + 5 && candidate.starts_with(name) &&
                  candidate[name.size()] == L'.' && candidate.ends_with(L".tmp"),
              "a leftover is the file's name, a dot, digits and .tmp");
        const std::wstring digits = candidate.substr(digitsAt, candidate.size() - digitsAt - 4);
        Check(!digits.empty() && digits.size() <= 8 && AllDigits(digits),
              "a leftover's number has 1 to 8 digits");
        const std::wstring bare =
            digits.substr(std::min(digits.find_first_not_of(L'0'), digits.size() - 1));
        Check(TemporaryName(name, static_cast<std::uint32_t>(std::stoul(bare))) ==
                  name + L"." + bare + L".tmp",
              "a leftover's number names it again");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size)
{
    FuzzedDataProvider data(bytes, size);
    const auto number = data.ConsumeIntegral<std::uint32_t>();
    const auto drive = data.ConsumeIntegral<std::uint16_t>();
    const std::wstring name = ConsumeWide(data, 64);
    const std::wstring numberText = ConsumeNumberText(data, 12);
    const std::wstring entry = ConsumeWide(data, 300);
    CheckPaths(entry, drive);
    CheckTemporaryNames(name, entry, numberText, number);
    Check(!IsDiskPath(entry) || entry.starts_with(LR"(\\)") ||
              (entry.size() >= 3 && entry[1] == L':' && entry[2] == L'\\'),
          "a disk's path starts with a drive or \\\\");
    return 0;
}
