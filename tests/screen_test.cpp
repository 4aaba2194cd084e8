// The screen model: where print items land, the fit rule, the pending-wrap flag on
// the bottom row, scrolling, numbers, cursor moves, the progress line and the plain
// display.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/stop_of.hpp"
#include "io/console.hpp"
#include "io/keyboard.hpp"
#include "runtime/ending.hpp"
#include "runtime/strings.hpp"

namespace {

using Rows = std::vector<Str>;

// Every row of the screen, trailing blanks dropped.
Rows Screen()
{
    Rows rows;
    for (int r = 1; r <= ScreenRows(); ++r) rows.emplace_back(RTrim(ScreenRow(r)));
    return rows;
}

// A small screen shows each rule with few bytes.
class Screen4x10 : public ::testing::Test {
protected:
    void SetUp() override { ConsoleStartPlain(4, 10); }
};

class Screen25x80 : public ::testing::Test {
protected:
    void SetUp() override { ConsoleStartPlain(); }
};

struct FitCase {
    const char* what;
    std::function<void()> print;
    Rows rows;
    int row, col;  // the cursor afterwards
};

TEST_F(Screen4x10, ItemsLandByTheFitRule)
{
    const FitCase cases[] = {
        {"ends in the last column", [] { PrintText("abcd"); PrintText("012345"); }, {"abcd012345", "", "", ""}, 2, 1},
        {"would pass the edge: next row", [] { PrintText("abcd"); PrintText("0123456"); }, {"abcd", "0123456", "", ""}, 2, 8},
        {"a whole row from column 2", [] { PrintText("a"); PrintText("0123456789"); }, {"a", "0123456789", "", ""}, 3, 1},
        {"a whole row from column 1", [] { PrintText("0123456789"); }, {"0123456789", "", "", ""}, 2, 1},
        {"longer than a row: from the cursor", [] { PrintText("abcd"); PrintText("0123456789A"); },
         {"abcd012345", "6789A", "", ""}, 2, 6},
        {"much longer than a row", [] { PrintText("abc"); PrintText("0123456789ABCDE"); },
         {"abc0123456", "789ABCDE", "", ""}, 2, 9},
        {"wrapped, ending before the last column", [] { PrintText("0123456789ABCDEFGHI"); },
         {"0123456789", "ABCDEFGHI", "", ""}, 2, 10},
        {"empty item prints nothing", [] { PrintText("abcdefghi"); PrintText(""); }, {"abcdefghi", "", "", ""}, 1, 10},
        {"one byte in the last column", [] { PrintText("abcdefghi"); PrintText("j"); }, {"abcdefghij", "", "", ""}, 2, 1},
        {"a number is one item", [] { PrintText("abcdefgh"); PrintNumber(7); }, {"abcdefgh", " 7", "", ""}, 2, 4},
        {"the fit rule per item", [] { PrintText("ab"); PrintText("cdefgh"); PrintText("ijk"); },
         {"abcdefgh", "ijk", "", ""}, 2, 4},
    };
    for (const auto& c : cases) {
        ConsoleStartPlain(4, 10);
        c.print();
        EXPECT_EQ(Screen(), c.rows) << c.what;
        EXPECT_EQ(CursorRow(), c.row) << c.what;
        EXPECT_EQ(CursorCol(), c.col) << c.what;
        EXPECT_FALSE(PendingWrap()) << c.what;
    }
}

TEST_F(Screen25x80, AShortLabelAndALongNameTakeTwoRows)
{
    const Str name(75, 'N');
    PrintText("Reading: ");
    PrintText(name);
    PrintLineEnd();
    EXPECT_EQ(Str(RTrim(ScreenRow(1))), "Reading:");
    EXPECT_EQ(Str(RTrim(ScreenRow(2))), name);
    EXPECT_EQ(CursorRow(), 3);
}

// Rows 1 to 3 hold r1 to r3 and the bottom row is filled to its last column: the
// scroll waits for what comes next.
void FillToTheBottomRight()
{
    for (const char* text : {"r1", "r2", "r3"}) {
        PrintText(text);
        PrintLineEnd();
    }
    PrintText("0123456789");
}

struct PendingCase {
    const char* what;
    std::function<void()> next;
    Rows rows;
    int row, col;
    bool pending;
};

TEST_F(Screen4x10, TheBottomRowWaitsForTheNextByteToScroll)
{
    FillToTheBottomRight();
    EXPECT_EQ(Screen(), (Rows{"r1", "r2", "r3", "0123456789"}));
    EXPECT_TRUE(PendingWrap());
    EXPECT_EQ(CursorRow(), 4);
    EXPECT_EQ(CursorCol(), 1);

    const PendingCase cases[] = {
        {"a byte", [] { PrintText("x"); }, {"r2", "r3", "0123456789", "x"}, 4, 2, false},
        {"a line end leaves an empty row", [] { PrintLineEnd(); }, {"r3", "0123456789", "", ""}, 4, 1, false},
        {"an empty item", [] { PrintText(""); }, {"r1", "r2", "r3", "0123456789"}, 4, 1, true},
        {"a full row counts from column 1", [] { PrintText("ABCDEFGHIJ"); }, {"r2", "r3", "0123456789", "ABCDEFGHIJ"}, 4, 1,
         true},
        {"a number", [] { PrintNumber(5); }, {"r2", "r3", "0123456789", " 5"}, 4, 4, false},
        {"a cursor move drops the scroll", [] { MoveCursor(1, 1); PrintText("Z"); }, {"Z1", "r2", "r3", "0123456789"}, 1, 2,
         false},
        {"a clear drops the scroll", [] { ClearScreen(); }, {"", "", "", ""}, 1, 1, false},
    };
    for (const auto& c : cases) {
        ConsoleStartPlain(4, 10);
        FillToTheBottomRight();
        c.next();
        EXPECT_EQ(Screen(), c.rows) << c.what;
        EXPECT_EQ(CursorRow(), c.row) << c.what;
        EXPECT_EQ(CursorCol(), c.col) << c.what;
        EXPECT_EQ(PendingWrap(), c.pending) << c.what;
    }
}

TEST_F(Screen4x10, TheScreenScrollsUpAtTheBottom)
{
    for (const char* text : {"1", "2", "3", "4", "5", "6"}) {
        PrintText(text);
        PrintLineEnd();
    }
    EXPECT_EQ(Screen(), (Rows{"4", "5", "6", ""}));
    EXPECT_EQ(CursorRow(), 4);
    EXPECT_EQ(CursorCol(), 1);

    // An item longer than what is left scrolls in its middle, not after its last byte.
    ConsoleStartPlain(4, 10);
    FillToTheBottomRight();
    MoveCursor(4, 1);
    PrintText("AAAAAAAAAABBBBBBBBBBCCCCC");
    EXPECT_EQ(Screen(), (Rows{"r3", "AAAAAAAAAA", "BBBBBBBBBB", "CCCCC"}));
    EXPECT_EQ(CursorRow(), 4);
    EXPECT_EQ(CursorCol(), 6);
    EXPECT_FALSE(PendingWrap());
}

TEST_F(Screen4x10, ALineOfExactlyCBytesThenALineEndLeavesAnEmptyRow)
{
    PrintText("0123456789");
    PrintLineEnd();
    PrintText("next");
    EXPECT_EQ(Screen(), (Rows{"0123456789", "", "next", ""}));

    ConsoleStartPlain(4, 10);
    PrintText("012345678");
    PrintLineEnd();
    PrintText("next");
    EXPECT_EQ(Screen(), (Rows{"012345678", "next", "", ""}));
}

TEST_F(Screen25x80, NumbersHaveASignCellAndATrailingBlank)
{
    const std::pair<std::int64_t, const char*> cases[] = {
        {0, " 0 "}, {7, " 7 "}, {12345, " 12345 "}, {-1, "-1 "}, {-987, "-987 "}, {1000000000000, " 1000000000000 "},
    };
    for (const auto& [number, text] : cases) {
        ConsoleStartPlain();
        PrintNumber(number);
        const Str expected = text;
        EXPECT_EQ(Str(ScreenRow(1).substr(0, expected.size() + 1)), expected + " ") << number;
        EXPECT_EQ(CursorCol(), static_cast<int>(expected.size()) + 1) << number;
    }
    ConsoleStartPlain();
    PrintNumber(12);
    PrintText(" lines translated.");
    EXPECT_EQ(Str(RTrim(ScreenRow(1))), " 12  lines translated.");
}

TEST_F(Screen25x80, MoveCursorOverwritesRowSevenInPlace)
{
    MoveCursor(7, 1);
    PrintText(Str(30, 'X'));
    PrintLineEnd();
    PrintText("below");
    MoveCursor(7, 1);
    PrintNumber(12);
    PrintText(" lines translated.");
    PrintLineEnd();
    EXPECT_EQ(Str(RTrim(ScreenRow(7))), " 12  lines translated." + Str(8, 'X'));
    EXPECT_EQ(Str(RTrim(ScreenRow(8))), "below");
    EXPECT_EQ(CursorRow(), 8);
    EXPECT_EQ(CursorCol(), 1);
}

TEST_F(Screen4x10, MoveCursorInsideTheScreenOnly)
{
    PrintText("abc");
    for (const auto& [row, col] : {std::pair{1, 1}, {4, 10}, {2, 5}, {4, 1}, {1, 10}}) {
        MoveCursor(row, col);
        EXPECT_EQ(CursorRow(), row);
        EXPECT_EQ(CursorCol(), col);
    }
    EXPECT_EQ(Screen(), (Rows{"abc", "", "", ""}));

    for (const auto& [row, col] :
         {std::pair<std::int64_t, std::int64_t>{0, 1}, {5, 1}, {1, 0}, {1, 11}, {-1, -1}, {7, 1}, {70000, 1}}) {
        ConsoleStartPlain(4, 10);
        const auto stop = StopOf([row = row, col = col] { MoveCursor(row, col); });
        ASSERT_TRUE(stop) << row << "," << col;
        EXPECT_EQ(stop->status, 5) << row << "," << col;
        EXPECT_EQ(stop->errorNumber, 5) << row << "," << col;
    }
}

TEST_F(Screen4x10, ClearScreenBlanksEverything)
{
    FillToTheBottomRight();
    ClearScreen();
    EXPECT_EQ(Screen(), (Rows{"", "", "", ""}));
    EXPECT_EQ(CursorRow(), 1);
    EXPECT_EQ(CursorCol(), 1);
    EXPECT_FALSE(PendingWrap());
    EXPECT_EQ(PlainDisplay(), "");
}

TEST_F(Screen25x80, ControlBytesTakeOneCellEach)
{
    const Str line("a\tb\rc\nd\0e\x1b", 10);
    PrintText(line);
    EXPECT_EQ(Str(ScreenRow(1).substr(0, 10)), line);
    EXPECT_EQ(CursorRow(), 1);
    EXPECT_EQ(CursorCol(), 11);
    EXPECT_EQ(PlainDisplay(), "a\u25CBb\u266Ac\u25D9d e\u2190\n");
}

TEST_F(Screen25x80, PlainDisplayShowsRowsUpToTheLastOneUsed)
{
    EXPECT_EQ(PlainDisplay(), "");
    PrintText("ab    ");
    PrintLineEnd();
    PrintLineEnd();
    PrintText("\x01\xC9\xCD\xBB\x09\x7F\xE1\xB0\xFF!");
    PrintLineEnd();
    PrintLineEnd();
    EXPECT_EQ(PlainDisplay(), "ab\n\n\u263A\u2554\u2550\u2557\u25CB\u2302\u00DF\u2591\u00A0!\n");
}

// One step of a scenario for the progress line.
struct Step {
    enum Kind { Count, Text, LineEnd, Move, Clear, Look, Break } kind;
    std::int64_t row = 0;     // Count, Move
    std::int64_t number = 0;  // Count
    View text = {};           // Count, Text
};
using Steps = std::vector<Step>;

constexpr View Translated = " lines translated.";

// Counts from first to last, each on row.
Steps Counts(std::int64_t row, std::int64_t first, std::int64_t last, View text = Translated)
{
    Steps steps;
    for (std::int64_t n = first; n <= last; ++n) steps.push_back({Step::Count, row, n, text});
    return steps;
}
Steps Text(View text) { return {{Step::Text, 0, 0, text}}; }
Steps LineEnd() { return {{Step::LineEnd}}; }
Steps Move(std::int64_t row) { return {{Step::Move, row}}; }
Steps Clear() { return {{Step::Clear}}; }
Steps Look() { return {{Step::Look}}; }
Steps Break() { return {{Step::Break}}; }

Steps operator+(Steps a, const Steps& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// What the screen holds, as anyone reading it sees it.
struct Seen {
    Rows rows;
    std::string plain;
    int row, col;
    bool pending;
    std::optional<std::pair<int, int>> stop;  // the status and error number the run ended with
    bool operator==(const Seen&) const = default;
};

// Runs the steps on a fresh screen, each count as PrintNumberLine or as the calls it
// stands for, and gives what the screen holds at the end.
Seen Play(int rows, int cols, const Steps& steps, bool spelledOut)
{
    ConsoleStartPlain(rows, cols);
    Seen seen{};
    try {
        for (const Step& step : steps) {
            switch (step.kind) {
            case Step::Count:
                if (spelledOut) {
                    MoveCursor(step.row, 1);
                    PrintNumber(step.number);
                    PrintText(step.text);
                    PrintLineEnd();
                } else {
                    PrintNumberLine(step.row, step.number, step.text);
                }
                break;
            case Step::Text: PrintText(step.text); break;
            case Step::LineEnd: PrintLineEnd(); break;
            case Step::Move: MoveCursor(step.row, 1); break;
            case Step::Clear: ClearScreen(); break;
            case Step::Look: seen.rows = Screen(); break;
            case Step::Break: BreakFlag()->store(true); break;
            }
        }
    } catch (const RunEnd& end) {
        seen.stop = std::pair(end.status, end.errorNumber);
    }
    BreakFlag()->store(false);
    seen.rows = Screen();
    seen.plain = PlainDisplay();
    seen.row = CursorRow();
    seen.col = CursorCol();
    seen.pending = PendingWrap();
    return seen;
}

struct CountsCase {
    const char* what;
    int rows, cols;
    Steps steps;
};

// The progress line is the same whether its cells are written at once or only when
// the screen is next read or changed: after every run of counts and whatever comes
// between them, the screen is the one the calls it stands for give.
TEST(ProgressLine, CountsLookLikeTheCallsTheyStandFor)
{
    const CountsCase cases[] = {
        {"counts up to more digits", 25, 80, Counts(7, 1, 1234)},
        {"printing below the counts", 25, 80, Counts(7, 1, 5) + Text("Done.")},
        {"a text over the counted row", 25, 80, Counts(7, 1, 5) + Move(7) + Text("XX")},
        {"counts after a text over their row", 25, 80, Counts(7, 1, 5) + Move(7) + Text("XX") + Counts(7, 6, 7)},
        {"the screen read between counts", 25, 80, Counts(7, 1, 3) + Look() + Counts(7, 4, 5)},
        {"a scroll moves the counted row", 8, 30, Counts(7, 1, 3) + Move(8) + LineEnd() + Counts(7, 4, 4)},
        {"a clear after counts", 25, 80, Counts(7, 1, 3) + Clear() + Text("x")},
        {"counts on the bottom row", 7, 40, Counts(7, 1, 12)},
        {"counts too long for the row", 25, 22, Counts(7, 1, 12)},
        {"counts that just fit", 25, 23, Counts(7, 1, 12)},
        {"a longer text on the same row", 25, 80, Counts(7, 1, 3, Translated.substr(0, 6)) + Counts(7, 4, 5)},
        {"another text of the same length", 25, 80, Counts(7, 1, 3) + Counts(7, 4, 5, " lines translated!")},
        {"another row", 25, 80, Counts(7, 1, 3) + Counts(9, 4, 5)},
        {"smaller numbers", 25, 80, Counts(7, 98, 101) + Counts(7, 50, 50) + Counts(7, 7, 7)},
        {"zero and below", 25, 80, Counts(7, -3, 3)},
        {"a break before a count", 25, 80, Counts(7, 1, 3) + Break() + Counts(7, 4, 5)},
        {"a row off the screen", 6, 80, Counts(7, 1, 2)},
    };
    for (const auto& c : cases) {
        const Seen expected = Play(c.rows, c.cols, c.steps, true);
        const Seen seen = Play(c.rows, c.cols, c.steps, false);
        EXPECT_EQ(seen.rows, expected.rows) << c.what;
        EXPECT_EQ(seen.plain, expected.plain) << c.what;
        EXPECT_EQ(std::pair(seen.row, seen.col), std::pair(expected.row, expected.col)) << c.what;
        EXPECT_EQ(seen.pending, expected.pending) << c.what;
        EXPECT_EQ(seen.stop, expected.stop) << c.what;
    }
}

// The progress line, drawn in one call, lands as its three print items and line end
// would: on the bottom row it scrolls, and a line exactly as wide as its row fills the
// row and leaves an empty row below it.
struct ProgressCase {
    const char* what;
    int rows, cols;
    std::int64_t count;
    int rowAfter;  // where "Done." then stands
};

TEST(ProgressLine, LandsAsItsPrintItemsWould)
{
    const ProgressCase cases[] = {
        {"a row with room to spare", 25, 80, 12, 8},
        {"the bottom row of 7 rows", 7, 80, 12, 7},
        {"a row of 21 columns, one digit", 25, 21, 5, 9},
        {"a row of 24 columns, four digits", 25, 24, 1234, 9},
        {"a row of 27 columns, seven digits", 25, 27, 1234567, 9},
        {"a row one column narrower than the line", 25, 23, 1234, 9},
        // The last count the first with one digit more, which makes the line exactly
        // as wide as its row.
        {"a row of 22 columns, the count reaching two digits", 25, 22, 10, 9},
        {"a row of 23 columns, the count reaching three digits", 25, 23, 100, 9},
    };
    for (const ProgressCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Row 7 holds a longer text before, whose end stays where the line is shorter;
        // the count before, of as many digits, lets the last one take its cells.
        const Str longer(static_cast<std::size_t>(c.cols - 1), 'x');
        const Steps steps = Move(7) + Text(longer) + Counts(7, c.count - 1, c.count) + Text("Done.");
        const Seen asItems = Play(c.rows, c.cols, steps, true);
        EXPECT_EQ(Play(c.rows, c.cols, steps, false), asItems);
        EXPECT_EQ(asItems.row, c.rowAfter);
    }
}

}  // namespace
