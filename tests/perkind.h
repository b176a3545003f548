// Tables in the tests that hold one entry per rune kind, Air to Soul, checked
// against kRuneKindCount as the build makes them: a new kind stops the build at
// every table that lacks its entry, where an index would read past the end of
// a short table or a loop would skip the new kind.
#pragma once

#include "skill.h"

#include <QList>
#include <QString>

#include <algorithm>
#include <array>
#include <cstddef>
#include <initializer_list>

// One letter per kind, such as "KKKKBBRRRRRRR": K black, B blue, R red.
class KindLetters {
  public:
    template <std::size_t N> consteval KindLetters(const char (&letters)[N]) : text(letters)
    {
        static_assert(N - 1 == kRuneKindCount, "one letter per rune kind, Air to Soul");
    }
    char operator[](std::size_t kind) const { return text[kind]; }
    QString Text() const { return QString::fromLatin1(text, kRuneKindCount); }

  private:
    const char* text;
};

// The same letters as a text, to compare with what the window shows.
inline QString Letters(KindLetters letters)
{
    return letters.Text();
}

// One count per kind, Air to Soul, in a constexpr table (clang 14 crashes on
// a temporary of it in a function).
class KindCounts {
  public:
    consteval KindCounts(std::initializer_list<int> list)
    {
        if (list.size() != kRuneKindCount) {
            throw "one count per rune kind, Air to Soul"; // stops the build: not a constant
        }
        std::copy(list.begin(), list.end(), counts.begin());
    }
    const int* begin() const { return counts.data(); }
    const int* end() const { return counts.data() + counts.size(); }
    QList<int> List() const { return QList<int>(begin(), end()); }

  private:
    std::array<int, kRuneKindCount> counts{};
};
