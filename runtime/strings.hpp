// The string operations the program is written in. Strings are byte strings of 0 to
// MaxStringLength bytes with any byte value; positions count from 1; the only blank
// is the byte 32. An argument out of range stops the run with error 5, a result
// longer than MaxStringLength with error 15.
//
// Left, Right, Mid, LTrim and RTrim give views into their argument (no copy), so
// their result lives only as long as the string it came from.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/ending.hpp"

using Str = std::string;
using View = std::string_view;

inline constexpr std::int64_t MaxStringLength = 32750;

std::int64_t Len(View s);
View Left(View s, std::int64_t n, const Loc& where = Loc::current());
View Right(View s, std::int64_t n, const Loc& where = Loc::current());
View Mid(View s, std::int64_t start, const Loc& where = Loc::current());
View Mid(View s, std::int64_t start, std::int64_t count, const Loc& where = Loc::current());
Str Space(std::int64_t n, const Loc& where = Loc::current());
Str Chr(std::int64_t code, const Loc& where = Loc::current());
std::int64_t Asc(View s, std::int64_t pos, const Loc& where = Loc::current());
std::int64_t Instr(std::int64_t start, View s, View t, const Loc& where = Loc::current());
// Kept inline: the translation trims every piece it writes.
inline View LTrim(View s)
{
    std::size_t first = 0;
    while (first < s.size() && s[first] == ' ') ++first;
    return View(s.data() + first, s.size() - first);
}
inline View RTrim(View s)
{
    std::size_t end = s.size();
    while (end > 0 && s[end - 1] == ' ') --end;
    return View(s.data(), end);
}
Str UCase(View s);
// Concatenation a + b.
Str Concat(View a, View b, const Loc& where = Loc::current());
