// The state file: the texts of the experience, desired-level and current-level
// boxes kept between runs as one line "exp/lvl/clvl" ended by CR LF, in the
// Windows-1252 code page so that a file written on a Western Windows system
// reads the same here. Texts are UTF-16, the form a box holds them in, so they
// pass through unchanged up to the code page.
//
// The format (StateLine, StatePieces) is standard C++ and lives in
// statefile.cpp; the file-system part (SaveState, OpenState) uses POSIX calls
// and lives in statefile_posix.cpp. SaveState relies on SIGXFSZ being ignored
// (IgnoreFileSizeSignal in processsignals.h).
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

struct StateTexts {
    std::u16string exp;
    std::u16string lvl;
    std::u16string clvl;
};

// ---- The format -------------------------------------------------------------

// The longest piece read back whole, in characters (one byte each in the file).
// A box lays out its whole text as one line on every change: 64 Ki characters
// take it about a tenth of a second and a few MiB, a million about a second and
// 70 MiB, so a longer text is not one a box can show. Nothing but Open puts a
// text this long into a box (typing stops at 9 and 2 characters and clvl only
// ever shows a level), so every line the program writes reads back whole.
inline constexpr std::size_t kPieceLimit = 64 * 1024;

// The bytes of a file that Open reads at most: room for three pieces of
// kPieceLimit after pieces many times longer than that, whose rest is skipped.
// Reading them takes about a millisecond; whatever comes later is never read.
inline constexpr std::size_t kStateLineBound = 16 * kPieceLimit;

// The line of `texts` with its CR LF, in Windows-1252; a character the code page
// lacks is written as "?".
std::string StateLine(const StateTexts& texts);

// The pieces of the first line of `bytes` (up to its first CR, or to its end)
// cut at every "/": the first three in order, fewer when the line has fewer,
// none when it is empty. A piece longer than kPieceLimit keeps its first
// kPieceLimit characters; the rest of it is skipped up to the next "/".
std::vector<std::u16string> StatePieces(std::string_view bytes);

// ---- The file (POSIX) ---------------------------------------------------------

// Replaces the line in `file` with the line of `texts`; reports nothing.
// A plain file with one name that the process may give its owner and group is
// replaced whole: the line goes to a temporary file beside it, with the old
// file's owner, group and mode before it holds any data, and is flushed to the
// disk before it takes the old file's place, so that `file` holds either its
// old line or the new one. A file reached through a symbolic link, one with
// several names or one of another owner is rewritten in place after room for
// the new line is secured, so it keeps its links, owner, group and mode; so is
// a file mounted on the name, which no rename may replace. A kill during an
// in-place save leaves the old line or the new one, except where a line
// longer than 4 KiB goes over a file as long on a file system that cannot
// collapse a range.
// Nothing is written to a file without any write permission bit (whoever runs
// the program), to a folder, FIFO or device, or through a dangling link. Where
// no new file can be made beside the file (a folder the user may not write, an
// append-only or immutable one) it is rewritten in place too. A link on the
// way, the name's own or any later one, is followed only when it belongs to
// this user or root; otherwise the name counts as a dangling link. Temporary
// files that an interrupted save left behind are removed by the next save;
// where the folder cannot be listed, the one under this user's own name, which
// every save tries first.
void SaveState(const std::filesystem::path& file, const StateTexts& texts);

// StatePieces of the first bytes of `file`, without ever blocking: anything
// but a plain file, or a path through a link that SaveState would not follow,
// reads as nothing. Reads at most kStateLineBound bytes.
// On Windows, where `file` is missing, the newest whole line that a save
// stopped between its renames left beside it is read (statefile_windows.cpp).
std::vector<std::u16string> OpenState(const std::filesystem::path& file);
