// Translation of listing lines: which kind each line is, the output lines it gives,
// how long descriptions are cut, and the report for a line not in PCBoard layout.
// Lines go to TranslateLine as the driver hands them over, and a line not in
// PCBoard layout gets the driver's report; the output is read back byte for byte.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "driver/driver.hpp"
#include "fuzz/reference.hpp"
#include "io/console.hpp"
#include "io/input_listing.hpp"
#include "runtime/ending.hpp"
#include "runtime/strings.hpp"
#include "tests/support/files.hpp"
#include "translate/translate.hpp"

namespace {

const Str Base = "C:\\FILES\\UTIL\\";

Str Repeat(const Str& s, std::size_t n)
{
    Str r;
    for (std::size_t i = 0; i < n; ++i) r += s;
    return r;
}

Str Lines(const std::vector<Str>& lines)
{
    Str bytes;
    for (const auto& l : lines) bytes += l + "\r\n";
    return bytes;
}

// Columns 13 to 30 of the entry lines below: 18 characters, the last a blank.
const Str Block = "     12 05-12-95  ";

// A file-entry line: the name padded to column 12, the block, the description.
Str Entry(const Str& name, const Str& desc) { return name + Str(12 - name.size(), ' ') + Block + desc; }

// The output of Entry(name, ...): the entry line completed by the first piece, and
// a description line for each later piece.
Str EntryOut(const Str& name, const std::vector<Str>& pieces)
{
    Str out = Base + name + " " + Block + name + "  " + pieces.at(0) + "\r\n";
    for (std::size_t i = 1; i < pieces.size(); ++i) out += "!>" + pieces[i] + "\r\n";
    return out;
}

class Translate : public ::testing::Test {
protected:
    void SetUp() override { Begin(0); }

    // A fresh run: nothing written, no line read yet.
    void Begin(std::int64_t continueMode)
    {
        ConsoleStartPlain();
        run_.caretLine = Space(29) + "^";
        run_.lineCount = 0;
        run_.translation.basePath = Base;
        run_.translation.descriptionMode = continueMode != 0;
        out_.Reserve(LineOutputMax);
        run_.translation.out = &out_;
        written_.clear();
    }

    // Hands each line to TranslateLine, counting it first, as the driver does; the
    // stop, if any.
    std::optional<RunEnd> Feed(const std::vector<Str>& lines)
    {
        try {
            for (const auto& line : lines) {
                ++run_.lineCount;
                // The 64 bytes after a line can be read, as in the input's buffer.
                const Str padded = line + Str(64, '\0');
                const LineKind kind = TranslateLine(run_.translation, View(padded.data(), line.size()));
                EXPECT_LE(out_.used, out_.capacity);
                written_.append(out_.bytes.get(), out_.used);
                out_.Drop(out_.used);
                if (kind == LineKind::NotPcbFormat) ReportNotPcbFormat(run_, line);
            }
        } catch (const RunEnd& end) {
            return end;
        }
        return std::nullopt;
    }

    // What the lines gave so far.
    Str Output() { return written_; }
    std::int64_t Mode() const { return run_.translation.descriptionMode ? 1 : 0; }

    TempDir dir_;
    RunState run_;
    OutputBuffer out_;
    Str written_;
};

TEST_F(Translate, AListingOfEveryKindOfLineGivesItsOutputByteForByte)
{
    // Under a column ruler: a dot for each column, the tens digit at 10, 20, 30, 40.
    //                              ....+....1....+....2....+....3....+....4
    const std::vector<Str> input = {
        "@C:\\FILES\\UTIL",
        "  Text and word tools",
        "EDITOR.ZIP       482 05-12-95 Small text editor for DOS",
        "                            | with macros and undo",
        "PUZZLE.ZIP       204 03-01-95 Word puzzle game with twelve levels, a level editor and a high "
        "score table; needs EGA or VGA",
        "  (needs a mouse)",
        "NOTES.TXT        102 01-15-95 Release notes" + Space(40),
        "TOOLS.ZIP        960 02-02-95 AAAAAAAAAAAAAAAAAAAAAAAAAAAAAA tools12    next part of it here",
        "X.ZIP             10 02-02-95 ",
    };
    const std::vector<Str> expected = {
        ";  Text and word tools",
        "C:\\FILES\\UTIL\\EDITOR.ZIP      482 05-12-95 EDITOR.ZIP  Small text editor for DOS",
        "!>with macros and undo",
        "C:\\FILES\\UTIL\\PUZZLE.ZIP      204 03-01-95 PUZZLE.ZIP  Word puzzle game with twelve levels, a",
        "!>level editor and a high score table;",
        "!>needs EGA or VGA",
        "!>(needs a mouse)",
        "C:\\FILES\\UTIL\\NOTES.TXT      102 01-15-95 NOTES.TXT  Release notes",
        "!>",
        "C:\\FILES\\UTIL\\TOOLS.ZIP      960 02-02-95 TOOLS.ZIP  AAAAAAAAAAAAAAAAAAAAAAAAAAAAAA tools12",
        "!>next part of it here",
        "C:\\FILES\\UTIL\\X.ZIP       10 02-02-95 X.ZIP  ",
    };
    const std::string in = dir_ / "files.bbs";
    WriteFile(in, Lines(input));
    InputListing& file = run_.input;
    OpenInput(file, in);
    ASSERT_EQ(ReadLine(file), "@C:\\FILES\\UTIL");
    std::optional<RunEnd> stop;
    while (!stop && !AtEnd(file)) stop = Feed({Str(ReadLine(file))});
    CloseInput(file);
    EXPECT_FALSE(stop);
    EXPECT_EQ(Output(), Lines(expected));
    EXPECT_EQ(Mode(), 1);
}

struct LineCase {
    const char* what;
    std::int64_t modeBefore;
    Str line;
    Str output;  // the output lines; empty with report set
    std::int64_t modeAfter;
    bool report = false;
};

TEST_F(Translate, EachKindOfLineGivesItsOutputLine)
{
    const Str name29 = "SHORT.ZIP" + Space(20);
    const Str tabbed = "\tTAB.ZIP" + Space(22);
    const Str control = "\x01" "CTL.ZIP" + Space(22);
    const Str tilde = "~TILDE.ZIP" + Space(20);
    const LineCase cases[] = {
        {"empty line", 0, "", "", 0, true},
        {"29 characters", 1, name29, "", 1, true},
        {"30 characters, blank last", 0, name29 + " ", Base + "SHORT.ZIP " + Space(18) + "SHORT.ZIP  \r\n", 1},
        {"30 characters, no blank in 30", 0, "A.ZIP" + Space(24) + "x", "", 0, true},
        {"a tab in column 30", 0, "A.ZIP" + Space(24) + "\tdesc", "", 0, true},
        {"tab first, short", 0, "\tTAB.ZIP", "", 0, true},
        {"tab first", 0, tabbed + "d", Base + "\tTAB.ZIP " + Space(18) + "\tTAB.ZIP  d\r\n", 1},
        {"control byte first", 0, control + "d", Base + control.substr(0, 9) + Space(18) + control.substr(0, 9) + " d\r\n", 1},
        {"code 126 first", 0, tilde, Base + "~TILDE.ZIP " + Space(18) + "~TILDE.ZIP  \r\n", 1},
        {"\"x\" as a real first character", 0, "x.zip" + Space(25) + "one", Base + "x.zip " + Space(18) + "x.zip  one\r\n", 1},
        {"\"x\" alone", 0, "x", "", 0, true},
        {"code 127 first, comment", 0, "\x7f heading ", ";\x7f heading \r\n", 0},
        {"code 127 first, description", 1, "\x7f heading ", "!>\x7f heading \r\n", 1},
        {"code 128 first", 0, "\x80 x", ";\x80 x\r\n", 0},
        {"code 200 first", 1, "\xc8\xcd\xcd\xbc", "!>\xc8\xcd\xcd\xbc\r\n", 1},
        {"code 255 first", 1, "\xff  x", "!>\xff  x\r\n", 1},
        {"heading led by blanks, comment", 0, "  heading  ", ";  heading  \r\n", 0},
        {"heading led by blanks, description", 1, "  heading  ", "!>heading  \r\n", 1},
        {"blank-only line, comment", 0, "   ", ";   \r\n", 0},
        {"blank-only line, description", 1, "   ", "!>\r\n", 1},
        {"28 blanks and \"|\" alone", 0, Space(28) + "|", "!>\r\n", 1},
        {"28 blanks, \"|\" and a word", 0, Space(28) + "|  word   ", "!>word   \r\n", 1},
        {"27 blanks before \"|\", comment", 0, Space(27) + "| x", ";" + Space(27) + "| x\r\n", 0},
        {"27 blanks before \"|\", description", 1, Space(27) + "| x", "!>| x\r\n", 1},
        {"29 blanks before \"|\", comment", 0, Space(29) + "| x", ";" + Space(29) + "| x\r\n", 0},
        {"29 blanks before \"|\", description", 1, Space(29) + "| x", "!>| x\r\n", 1},
        {"another character among the first 28", 1, Space(10) + "a" + Space(17) + "| x", "!>a" + Space(17) + "| x\r\n", 1},
        {"tab among the first 28", 0, Space(10) + "\t" + Space(17) + "| x", ";" + Space(10) + "\t" + Space(17) + "| x\r\n", 0},
        {"first blank after column 12", 0, "VERYLONGNAME.ZIP 96 01-01-95  desc",
         Base + "VERYLONGNAME.ZIP .ZIP 96 01-01-95  VERYLONGNAME.ZIP  desc\r\n", 1},
        {"first blank in column 30", 0, Str(29, 'A') + " d", Base + Str(29, 'A') + " " + Str(17, 'A') + " " + Str(29, 'A') + "  d\r\n", 1},
        {"letters in the column block", 0, "L.ZIP       THE BLOCK IS TEXT d",
         Base + "L.ZIP THE BLOCK IS TEXT L.ZIP  d\r\n", 1},
    };
    for (const auto& c : cases) {
        Begin(c.modeBefore);
        const auto stop = Feed({c.line});
        EXPECT_EQ(stop.has_value(), c.report) << c.what;
        if (stop) {
            EXPECT_EQ(stop->status, 1) << c.what;
        }
        EXPECT_EQ(Mode(), c.modeAfter) << c.what;
        EXPECT_EQ(Output(), c.output) << c.what;
    }
}

TEST_F(Translate, LinesOfTheLongestLengthAreTranslatedLikeAnyOther)
{
    // An other line of 32,750 bytes.
    const Str other = " " + Str(32749, 'o');
    ASSERT_EQ(Len(other), MaxStringLength);
    EXPECT_FALSE(Feed({other}));
    EXPECT_EQ(Output(), ";" + other + "\r\n");
    Begin(1);
    EXPECT_FALSE(Feed({other}));
    EXPECT_EQ(Output(), "!>" + Str(32749, 'o') + "\r\n");

    // A file entry of 32,750 bytes whose description is 6,544 words of 4 letters:
    // every piece holds 7 words, the last 6.
    Begin(0);
    const Str entry = "WORDS.ZIP" + Space(21) + Repeat("word ", 6544);
    ASSERT_EQ(Len(entry), MaxStringLength);
    EXPECT_FALSE(Feed({entry}));
    const Str seven = "word word word word word word word";
    Str expected = Base + "WORDS.ZIP " + Space(18) + "WORDS.ZIP  " + seven + "\r\n";
    for (int i = 1; i < 934; ++i) expected += "!>" + seven + "\r\n";
    expected += "!>word word word word word word\r\n";
    EXPECT_EQ(Output(), expected);
    EXPECT_EQ(Mode(), 0);
}

struct WrapCase {
    const char* what;
    Str desc;
    std::vector<Str> pieces;  // the entry line's piece, then the description lines
};

TEST_F(Translate, LongDescriptionsAreCutAtBlanks)
{
    const Str a39(39, 'a'), w38(38, 'w');
    const WrapCase cases[] = {
        {"39 characters without a blank", a39, {a39}},
        {"40 characters", Str(40, 'a'), {Str(40, 'a')}},
        {"49 characters", Str(49, 'a'), {Str(49, 'a')}},
        {"49 characters, blanks at both ends", " " + Str(47, 'a') + " ", {Str(47, 'a')}},
        {"50 characters: ten words", Repeat("abcd ", 10), {"abcd abcd abcd abcd abcd abcd abcd", "abcd abcd abcd"}},
        {"remainder of 40", w38 + " " + Str(19, 'a') + " " + Str(20, 'b'), {w38, Str(19, 'a') + " " + Str(20, 'b')}},
        {"remainder of 40 without a blank", w38 + " " + Str(40, 'c'), {w38, Str(40, 'c')}},
        {"remainder of 41", w38 + " " + Str(20, 'a') + " " + Str(20, 'b'), {w38, Str(20, 'a'), Str(20, 'b')}},
        {"trailing blanks count", "Release notes" + Space(40), {"Release notes", ""}},
        {"leading blanks count", Space(11) + a39, {"", a39}},
        {"blank-only description", Space(50), {"", ""}},
        {"blank run across 39 and 40", Str(37, 'a') + Space(4) + Str(20, 'b'), {Str(37, 'a'), Str(20, 'b')}},
        {"only the first character a blank", " " + Str(60, 'a'), {"", a39, Str(21, 'a')}},
        {"an empty later piece", w38 + "  " + Str(50, 'a'), {w38, "", a39, Str(11, 'a')}},
        {"first blank in column 40", a39 + " " + Str(10, 'b'), {a39, Str(10, 'b')}},
        {"tabs between words", Repeat("word\t", 12), {Repeat("word\t", 7) + "word", "\t" + Repeat("word\t", 4)}},
        {"no blank at all", Str(100, 'a'), {a39, a39, Str(22, 'a')}},
        {"no blank, remainder of 40", Str(79, 'a'), {a39, Str(40, 'a')}},
        {"no blank, remainder of 41", Str(80, 'a'), {a39, a39, "aa"}},
    };
    for (const auto& c : cases) {
        Begin(0);
        EXPECT_FALSE(Feed({Entry("FILE.ZIP", c.desc)})) << c.what;
        EXPECT_EQ(Output(), EntryOut("FILE.ZIP", c.pieces)) << c.what;
        // Only a description shorter than 50 characters sets the description mode.
        EXPECT_EQ(Mode(), Len(c.desc) < 50 ? 1 : 0) << c.what;
    }
}

// The blank a piece is cut at and the blank that ends the name are found wherever
// they stand, next to any byte: one that differs from a blank in one bit (0xA0, "!"),
// a NUL, a letter; and a run of blanks at the cut. The reference model says what
// each line gives.
TEST_F(Translate, CutsAndNamesAreFoundAtEveryPlace)
{
    std::vector<Str> lines;
    for (const char fill : {'a', '!', '\xA0', '\0'}) {
        // One blank, or three, before each place of a description cut more than once.
        for (std::size_t at = 0; at < 90; ++at) {
            for (std::size_t run : {1, 3}) {
                Str desc(90, fill);
                for (std::size_t i = at; i < std::min(at + run, desc.size()); ++i) desc[i] = ' ';
                lines.push_back(Entry("FILE.ZIP", desc));
            }
        }
        // A name ending at each place up to column 30, the block and a description.
        for (std::size_t blank = 1; blank < 30; ++blank) {
            Str head = "N" + Str(29, fill);
            head[blank] = ' ';
            head[29] = ' ';
            lines.push_back(head + "desc " + Str(60, fill));
        }
    }
    reference::Translator reference{.basePath = Base};
    std::vector<reference::OutLine> expected;
    for (const Str& line : lines) {
        ASSERT_TRUE(reference.Translate(line, expected));
        EXPECT_FALSE(Feed({line}));
        EXPECT_EQ(Output(), reference::Bytes(expected)) << line;
        expected.clear();
        Begin(0);
        reference.continueMode = false;
    }
}

TEST_F(Translate, ModeSetByAnEntryOrAContinuationStaysSet)
{
    const std::vector<Str> lines = {
        "  heading",
        Entry("LONG.ZIP", Repeat("abcd ", 10)),  // 50 characters: the flag stays 0
        "  still a comment",
        Space(28) + "| more",
        "  now a description",
        Entry("SHORT.ZIP", "short"),
        "  and still",
    };
    EXPECT_FALSE(Feed(lines));
    EXPECT_EQ(Output(), ";  heading\r\n" + EntryOut("LONG.ZIP", {"abcd abcd abcd abcd abcd abcd abcd", "abcd abcd abcd"}) +
                            ";  still a comment\r\n!>more\r\n!>now a description\r\n" + EntryOut("SHORT.ZIP", {"short"}) +
                            "!>and still\r\n");
}

struct ReportCase {
    const char* what;
    Str line;
    std::vector<Str> rows;  // the plain display's rows
};

TEST_F(Translate, ALineNotInPcbLayoutStopsTheRunWithItsReport)
{
    // Eleven lines are translated, the twelfth is refused.
    const std::vector<Str> before = {
        "  heading",
        Entry("ONE.ZIP", "first"),
        Space(28) + "| more",
        Entry("TWO.ZIP", Repeat("abcd ", 10)),
        "  between",
        Entry("THREE.ZIP", ""),
        Entry("FOUR.ZIP", "d"),
        Entry("FIVE.ZIP", "d"),
        Entry("SIX.ZIP", "d"),
        Entry("SEVEN.ZIP", "d"),
        Entry("EIGHT.ZIP", "d"),
    };
    const Str written = ";  heading\r\n" + EntryOut("ONE.ZIP", {"first"}) + "!>more\r\n" +
                        EntryOut("TWO.ZIP", {"abcd abcd abcd abcd abcd abcd abcd", "abcd abcd abcd"}) + "!>between\r\n" +
                        EntryOut("THREE.ZIP", {""}) + EntryOut("FOUR.ZIP", {"d"}) + EntryOut("FIVE.ZIP", {"d"}) +
                        EntryOut("SIX.ZIP", {"d"}) + EntryOut("SEVEN.ZIP", {"d"}) + EntryOut("EIGHT.ZIP", {"d"});
    const Str caret = Space(29) + "^";
    const Str error = "Error: line 12 not PCB format.";
    const Str tabs = "A\tB\tC" + Space(24) + "X";  // the tabs take one cell each
    const Str wide = Str(29, 'W') + "X" + Str(70, 'w');
    const ReportCase cases[] = {
        {"empty line", "", {"", caret, error}},
        {"short line", "SHORT.ZIP 12", {"SHORT.ZIP 12", caret, error}},
        {"tabs before column 30", tabs, {"A\u25CBB\u25CBC" + Space(24) + "X", caret, error}},
        {"wider than the screen", wide, {Str(29, 'W') + "X" + Str(50, 'w'), Str(20, 'w'), caret, error}},
    };
    for (const auto& c : cases) {
        Begin(0);
        const auto stop = Feed(before);
        ASSERT_FALSE(stop) << c.what;
        const auto refused = Feed({c.line});
        ASSERT_TRUE(refused) << c.what;
        EXPECT_EQ(refused->status, 1) << c.what;
        EXPECT_EQ(refused->errorNumber, 0) << c.what;
        EXPECT_EQ(run_.lineCount, 12) << c.what;
        Str display;
        for (const auto& row : c.rows) display += row + "\n";
        EXPECT_EQ(PlainDisplay(), display) << c.what;
        EXPECT_EQ(ScreenRow(static_cast<int>(c.rows.size()) - 1)[29], '^') << c.what;
        EXPECT_EQ(CursorRow(), static_cast<int>(c.rows.size()) + 1) << c.what;
        EXPECT_EQ(CursorCol(), 1) << c.what;
        // Nothing is written for the refused line.
        EXPECT_EQ(Output(), written) << c.what;
    }
}

}  // namespace
