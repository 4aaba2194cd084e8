// The string operations at their edges, and their stops: error 5 for an argument out
// of range, error 15 for a result longer than MaxStringLength.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>

#include "tests/support/stop_of.hpp"
#include "io/console.hpp"
#include "runtime/ending.hpp"
#include "runtime/strings.hpp"

namespace {

// Takes byte values instead of a literal so that a test can hold NUL and high bytes: a plain
// literal turned into a Str would end at its first NUL, while Bytes({0, 32}) has two bytes.
Str Bytes(std::initializer_list<int> values)
{
    Str s;
    for (int v : values) s.push_back(static_cast<char>(v));
    return s;
}

// Gives the row as a Str of its own, so the text stays as it was when the screen is later
// restarted. An empty row gives "".
Str Trimmed(int row) { return Str(RTrim(ScreenRow(row))); }

// True when the row holds "Error <n> at pgm-ctr: <digits>" and nothing else.
::testing::AssertionResult IsReport(const Str& row, int errorNumber)
{
    // For error 5 the lead is 20 bytes, its last one a blank, and the digits must start right
    // after it.
    const Str lead = "Error " + std::to_string(errorNumber) + " at pgm-ctr: ";
    // The size test is needed because a search that starts at the end of the row finds no wrong
    // byte, so a lead without digits would pass the last test.
    if (row.rfind(lead, 0) != 0 || row.size() == lead.size() ||
        row.find_first_not_of("0123456789", lead.size()) != Str::npos)
        return ::testing::AssertionFailure() << "row is \"" << row << "\"";
    return ::testing::AssertionSuccess();
}

// Six bytes long, so in the tables below 6 is the length, 7 is length + 1, and position 5 with a
// large count leaves "ef".
const Str Six = "abcdef";

class Strings : public ::testing::Test {
protected:
    void SetUp() override { ConsoleStartPlain(); }
};

struct TextCase {
    const char* what;
    // Holds the call back until the loop runs it inside StopOf, so a stop is counted against its
    // own case. The Str(...) in the lambdas takes the bytes while a temporary argument such as
    // Bytes({0, 32}) still lives.
    std::function<Str()> op;
    Str expected;
};

TEST_F(Strings, TextResultsAtTheirEdges)
{
    // Positions count from 1, and a count past the end is cut short: Mid(Six, 5, 10) has two bytes
    // left and gives "ef". A start past the end gives an empty result, not a stop. The trims take
    // blanks only, so a tab or NUL ends them. 32750 is the longest result allowed, reached by
    // Space alone and by Concat as 32749 + 1.
    const TextCase cases[] = {
        {"Left count 0", [] { return Str(Left(Six, 0)); }, ""},
        {"Left count 2", [] { return Str(Left(Six, 2)); }, "ab"},
        {"Left count = length", [] { return Str(Left(Six, 6)); }, Six},
        {"Left count > length", [] { return Str(Left(Six, 7)); }, Six},
        {"Left of empty, count 0", [] { return Str(Left("", 0)); }, ""},
        {"Left of empty, count 1", [] { return Str(Left("", 1)); }, ""},
        {"Right count 0", [] { return Str(Right(Six, 0)); }, ""},
        {"Right count 2", [] { return Str(Right(Six, 2)); }, "ef"},
        {"Right count = length", [] { return Str(Right(Six, 6)); }, Six},
        {"Right count > length", [] { return Str(Right(Six, 100)); }, Six},
        {"Right of empty", [] { return Str(Right("", 3)); }, ""},
        {"Mid from 1", [] { return Str(Mid(Six, 1)); }, Six},
        {"Mid from the last byte", [] { return Str(Mid(Six, 6)); }, "f"},
        {"Mid from length + 1", [] { return Str(Mid(Six, 7)); }, ""},
        {"Mid from far beyond", [] { return Str(Mid(Six, 11)); }, ""},
        {"Mid of empty", [] { return Str(Mid("", 1)); }, ""},
        {"Mid count past the end", [] { return Str(Mid(Six, 5, 10)); }, "ef"},
        {"Mid count inside", [] { return Str(Mid(Six, 2, 3)); }, "bcd"},
        {"Mid count 0", [] { return Str(Mid(Six, 1, 0)); }, ""},
        {"Mid count 0 beyond the end", [] { return Str(Mid(Six, 100, 0)); }, ""},
        {"Mid start length + 1 with count", [] { return Str(Mid(Six, 7, 1)); }, ""},
        {"Mid last byte with count", [] { return Str(Mid(Six, 6, 1)); }, "f"},
        {"Space 0", [] { return Space(0); }, ""},
        {"Space 3", [] { return Space(3); }, "   "},
        {"Space MaxStringLength", [] { return Space(32750); }, Str(32750, ' ')},
        {"Chr 0 is one byte", [] { return Chr(0); }, Bytes({0})},
        {"Chr 255", [] { return Chr(255); }, Bytes({255})},
        {"LTrim keeps a leading tab", [] { return Str(LTrim("\t  a")); }, "\t  a"},
        {"LTrim keeps a leading NUL", [] { return Str(LTrim(Bytes({0, 32}))); }, Bytes({0, 32})},
        {"LTrim blanks at both ends", [] { return Str(LTrim("  a b  ")); }, "a b  "},
        {"LTrim blank-only", [] { return Str(LTrim("   ")); }, ""},
        {"LTrim empty", [] { return Str(LTrim("")); }, ""},
        {"RTrim stops at a tab", [] { return Str(RTrim(Bytes({97, 9, 32}))); }, Bytes({97, 9})},
        {"RTrim blanks at both ends", [] { return Str(RTrim("  a b  ")); }, "  a b"},
        {"RTrim keeps a trailing NUL", [] { return Str(RTrim(Bytes({97, 0}))); }, Bytes({97, 0})},
        {"RTrim blank-only", [] { return Str(RTrim("   ")); }, ""},
        {"UCase letters and neighbours", [] { return UCase(Bytes({64, 96, 97, 122, 123, 132, 145})); },
         Bytes({64, 96, 65, 90, 123, 142, 145})},
        {"UCase empty", [] { return UCase(""); }, ""},
        {"Concat", [] { return Concat("ab", "cd"); }, "abcd"},
        {"Concat of empties", [] { return Concat("", ""); }, ""},
        {"Concat keeps NUL and high bytes", [] { return Concat(Bytes({0}), Bytes({0, 255})); }, Bytes({0, 0, 255})},
        {"Concat up to MaxStringLength", [] { return Concat(Space(32749), "x"); }, Str(32749, ' ') + "x"},
    };
    for (const auto& c : cases) {
        // Stays empty when the call stops, so such a case reports the stop and no false mismatch
        // as well.
        std::optional<Str> result;
        const auto stop = StopOf([&] { result = c.op(); });
        // The message is put together only when the check fails, and then stop holds a value, so
        // reading its status there is valid.
        EXPECT_FALSE(stop) << c.what << ": stopped with " << stop->status;
        if (result) {
            EXPECT_EQ(*result, c.expected) << c.what;
        }
    }
}

// Feeds all 256 byte values through UCase in one string, so that the index of each byte in the
// result is also the value it had before.
TEST_F(Strings, UCaseChangesOnlyTheLettersWithACapital)
{
    // a to z and the seven code page 437 letters; every other byte stays.
    unsigned char expected[256];
    for (int b = 0; b < 256; ++b) expected[b] = static_cast<unsigned char>(b >= 'a' && b <= 'z' ? b - 32 : b);
    // These pairs share no fixed distance, unlike a to z: 0x81 goes up by 25 and 0x87 goes down by
    // 7. Each one is therefore set by hand over the unchanged value from the loop.
    expected[0x81] = 0x9A;
    expected[0x82] = 0x90;
    expected[0x84] = 0x8E;
    expected[0x86] = 0x8F;
    expected[0x87] = 0x80;
    expected[0x94] = 0x99;
    expected[0xA4] = 0xA5;
    Str all;
    for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
    const Str upper = UCase(all);
    // Ends the test on a wrong length, since the loop below indexes all 256 places.
    ASSERT_EQ(upper.size(), 256u);
    // Both sides are compared unsigned: where char is signed, 0x9A would read as -102 and not 154.
    for (int b = 0; b < 256; ++b) EXPECT_EQ(static_cast<unsigned char>(upper[static_cast<std::size_t>(b)]), expected[b]) << "byte " << b;
}

struct NumberCase {
    const char* what;
    std::function<std::int64_t()> op;
    std::int64_t expected;
};

TEST_F(Strings, NumberResultsAtTheirEdges)
{
    // Instr gives its position from the start of s, not from the start of the search: from 2 in
    // "aXa" it finds the second a at 3. An empty sought string matches at the start position only
    // while that lies inside s, so 3 gives 3 in "abc" but 4 gives 0.
    const NumberCase cases[] = {
        {"Len empty", [] { return Len(""); }, 0},
        {"Len NUL", [] { return Len(Bytes({0})); }, 1},
        {"Asc high byte is not negative", [] { return Asc(Chr(200), 1); }, 200},
        {"Asc 255", [] { return Asc(Bytes({255}), 1); }, 255},
        {"Asc NUL", [] { return Asc(Bytes({0}), 1); }, 0},
        {"Asc last position", [] { return Asc("abc", 3); }, 99},
        {"Instr empty in empty", [] { return Instr(1, "", ""); }, 0},
        {"Instr in empty", [] { return Instr(1, "", "a"); }, 0},
        {"Instr empty sought", [] { return Instr(1, "abc", ""); }, 1},
        {"Instr empty sought from 3", [] { return Instr(3, "abc", ""); }, 3},
        {"Instr empty sought from length + 1", [] { return Instr(4, "abc", ""); }, 0},
        {"Instr from length + 1", [] { return Instr(4, "abc", "c"); }, 0},
        {"Instr sought longer than s", [] { return Instr(1, "ab", "abc"); }, 0},
        {"Instr tells a from A", [] { return Instr(1, Bytes({65, 97}), Bytes({97})); }, 2},
        {"Instr no case folding", [] { return Instr(1, "ABC", "b"); }, 0},
        {"Instr first occurrence", [] { return Instr(1, "aXa", "a"); }, 1},
        {"Instr counts from the start of s", [] { return Instr(2, "aXa", "a"); }, 3},
        {"Instr match at start", [] { return Instr(4, "abcabc", "abc"); }, 4},
        {"Instr match must lie inside s", [] { return Instr(4, "abcab", "abc"); }, 0},
        {"Instr blank", [] { return Instr(1, "a b", " "); }, 2},
        {"Instr NUL", [] { return Instr(1, Bytes({97, 0, 98}), Bytes({0})); }, 2},
    };
    for (const auto& c : cases) {
        // 0 is a real result here, for "not found" or an empty string, so the optional is what
        // tells it from a call that never returned.
        std::optional<std::int64_t> result;
        const auto stop = StopOf([&] { result = c.op(); });
        EXPECT_FALSE(stop) << c.what << ": stopped with " << stop->status;
        if (result) {
            EXPECT_EQ(*result, c.expected) << c.what;
        }
    }
}

struct StopCase {
    const char* what;
    std::function<void()> op;
    // Expected both as the status the run ends with and as the error number in the report.
    int error;
};

TEST_F(Strings, OutOfRangeStopsWithTheReport)
{
    const StopCase cases[] = {
        {"Left of empty, count -1", [] { Left("", -1); }, 5},
        {"Left count -1", [] { Left(Six, -1); }, 5},
        {"Right count -1", [] { Right(Six, -1); }, 5},
        {"Mid start 0", [] { Mid(Six, 0); }, 5},
        {"Mid start -1", [] { Mid(Six, -1); }, 5},
        {"Mid start 0 with count", [] { Mid(Six, 0, 1); }, 5},
        {"Mid count -1", [] { Mid(Six, 1, -1); }, 5},
        {"Mid count -1 beyond the end", [] { Mid(Six, 7, -1); }, 5},
        {"Space -1", [] { Space(-1); }, 5},
        {"Space MaxStringLength + 1", [] { Space(32751); }, 15},
        {"Chr -1", [] { Chr(-1); }, 5},
        {"Chr 256", [] { Chr(256); }, 5},
        {"Asc of empty at 1", [] { Asc("", 1); }, 5},
        {"Asc of empty at 0", [] { Asc("", 0); }, 5},
        {"Asc position 0", [] { Asc(Six, 0); }, 5},
        {"Asc position length + 1", [] { Asc(Six, 7); }, 5},
        {"Instr start 0", [] { Instr(0, Six, "a"); }, 5},
        {"Instr start 0 in empty", [] { Instr(0, "", ""); }, 5},
        {"Concat one byte too long", [] { Concat(Space(32750), "x"); }, 15},
        {"Concat halves one byte too long", [] { Concat(Space(16376), Space(16375)); }, 15},
        {"Concat onto a long right side", [] { Concat("x", Space(32750)); }, 15},
    };
    for (const auto& c : cases) {
        ConsoleStartPlain();
        const auto stop = StopOf(c.op);
        ASSERT_TRUE(stop) << c.what << ": did not stop";
        EXPECT_EQ(stop->status, c.error) << c.what;
        EXPECT_EQ(stop->errorNumber, c.error) << c.what;
        // The report begins on a new row: row 1 was empty, so it stands on row 2.
        EXPECT_EQ(Trimmed(1), "") << c.what;
        EXPECT_TRUE(IsReport(Trimmed(2), c.error)) << c.what;
    }
}

TEST_F(Strings, ReportFollowsTheTextOnTheNextRowWithNoLineEnd)
{
    PrintText("some text");
    const auto first = StopOf([] { Left("", -1); });
    ASSERT_TRUE(first);
    EXPECT_EQ(Trimmed(1), "some text");
    const Str report = Trimmed(2);
    EXPECT_TRUE(IsReport(report, 5));
    EXPECT_EQ(CursorRow(), 2);
    EXPECT_EQ(CursorCol(), static_cast<int>(report.size()) + 1);

    // Another call site gives another location number.
    ConsoleStartPlain();
    const auto second = StopOf([] { Left("", -1); });
    ASSERT_TRUE(second);
    EXPECT_TRUE(IsReport(Trimmed(2), 5));
    EXPECT_NE(Trimmed(2), report);
}

}  // namespace
