// The state file: the texts of the experience, desired-level and current-level
// boxes kept between runs as one line "exp/lvl/clvl" ended by CR LF, in the
// Windows-1252 code page so that a file written on a Western Windows system
// reads the same here. Texts are UTF-16, the form a box holds them in, so they
// pass through unchanged up to the code page.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

struct StateTexts {
    std::u16string exp;
    std::u16string lvl;
    std::u16string clvl;
};

// Replaces the content of `file` with the line of `texts`. The line goes to a
// temporary file beside it, which is flushed to the disk before it takes the
// place of `file`: whatever fails, `file` holds either its old line or the new
// one, and no temporary file stays behind. A read-only file, a folder or
// anything else that is not a plain file keeps its content. Reports nothing.
void SaveState(const std::filesystem::path& file, const StateTexts& texts);

// The first line of `file` (up to its first CR, or to its end) cut at every
// "/": its first three pieces in order, fewer when the line has fewer, none
// when the line is empty or `file` cannot be read. Reads nothing after the
// first CR.
std::vector<std::u16string> OpenState(const std::filesystem::path& file);
