/*
 * Implements string operations with positions from 1 on top of string_view, which counts from 0.
 * Operations that take numbers check them first and leave through RuntimeErrorStop with the
 * caller's location, so no negative number reaches the conversions to size_t. Upper-casing goes
 * through a table built at compile time.
 */
#include "runtime/strings.hpp"

#include <array>

#include "sys/characters.hpp"

namespace {

constexpr std::array<unsigned char, 256> MakeUpperTable()
{
    std::array<unsigned char, 256> t{};
    for (int i = 0; i < 256; ++i) t[i] = static_cast<unsigned char>(sys::UpperAZ(static_cast<char>(i)));
    // The code page 437 letters that have a capital the PC upper-cases to.
    t[0x81] = 0x9A;
    t[0x82] = 0x90;
    t[0x84] = 0x8E;
    t[0x86] = 0x8F;
    t[0x87] = 0x80;
    t[0x94] = 0x99;
    t[0xA4] = 0xA5;
    return t;
}

constexpr auto UpperTable = MakeUpperTable();

// Needs n of 0 or more: a negative one would wrap to a huge size.
std::size_t Size(std::int64_t n) { return static_cast<std::size_t>(n); }

}  // namespace

std::int64_t Len(View s) { return static_cast<std::int64_t>(s.size()); }

View Left(View s, std::int64_t n, const Loc& where)
{
    if (n < 0) RuntimeErrorStop(5, where);
    // substr cuts a count that is too large: 9 of "abc" gives "abc".
    return s.substr(0, Size(n));
}

View Right(View s, std::int64_t n, const Loc& where)
{
    if (n < 0) RuntimeErrorStop(5, where);
    // Without this, the subtraction below would wrap for n beyond the length.
    if (Size(n) >= s.size()) return s;
    return s.substr(s.size() - Size(n));
}

View Mid(View s, std::int64_t start, const Loc& where)
{
    if (start < 1) RuntimeErrorStop(5, where);
    // substr throws std::out_of_range for a position past the end.
    if (start > Len(s)) return {};
    return s.substr(Size(start - 1));
}

View Mid(View s, std::int64_t start, std::int64_t count, const Loc& where)
{
    if (start < 1 || count < 0) RuntimeErrorStop(5, where);
    if (start > Len(s)) return {};
    return s.substr(Size(start - 1), Size(count));
}

Str Space(std::int64_t n, const Loc& where)
{
    if (n < 0) RuntimeErrorStop(5, where);
    if (n > MaxStringLength) RuntimeErrorStop(15, where);
    return Str(Size(n), ' ');
}

Str Chr(std::int64_t code, const Loc& where)
{
    if (code < 0 || code > 255) RuntimeErrorStop(5, where);
    return Str(1, static_cast<char>(code));
}

std::int64_t Asc(View s, std::int64_t pos, const Loc& where)
{
    if (s.empty() || pos < 1 || pos > Len(s)) RuntimeErrorStop(5, where);
    // Through unsigned char, so that bytes from 128 up never give a negative code.
    return static_cast<unsigned char>(s[Size(pos - 1)]);
}

std::int64_t Instr(std::int64_t start, View s, View t, const Loc& where)
{
    if (start < 1) RuntimeErrorStop(5, where);
    if (s.empty() || start > Len(s)) return 0;
    // Reached only with start inside s: an empty t in an empty s gives 0.
    if (t.empty()) return start;
    // found counts from the front of s, not from start: "b" in "abcabc" from 3 is found at 4,
    // giving 5.
    const auto found = s.find(t, Size(start - 1));
    return found == View::npos ? 0 : static_cast<std::int64_t>(found) + 1;
}

Str UCase(View s)
{
    Str result(s);
    for (auto& c : result) c = static_cast<char>(UpperTable[static_cast<unsigned char>(c)]);
    return result;
}

Str Concat(View a, View b, const Loc& where)
{
    if (Len(a) + Len(b) > MaxStringLength) RuntimeErrorStop(15, where);
    Str result;
    result.reserve(a.size() + b.size());
    result.append(a).append(b);
    return result;
}
