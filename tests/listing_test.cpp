// The translated listing as the built program writes it: the shipped example, the
// report for a line not in PCBoard layout, the longest lines, odd bytes and long
// descriptions, each run as a process in a folder of its own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/run_program.hpp"

namespace {

using namespace std::string_literals;
using Rows = std::vector<std::string>;

const std::string Banner = " DIRXLATE FILES.DIR format translator. Version 950512";

// The plain display of a run of FILES.BBS into FILES.DIR whose header line gave
// basePath C:\FILES\, followed by the given rows.
std::string Screen(const Rows& more, const std::string& path = "C:\\FILES\\")
{
    std::string text = Banner + "\n\nReading: FILES.BBS\nWriting: FILES.DIR\n\nPath: " + path + "\n";
    for (const auto& row : more) text += row + "\n";
    return text;
}

// A file-entry line in PCBoard layout: the name in columns 1 to 12, the size right
// aligned up to column 20, the date in 22 to 29, a blank in 30, the description after.
std::string PcbLine(const std::string& name, const std::string& size, const std::string& date, const std::string& desc)
{
    std::string line = name;
    line.resize(12, ' ');
    return line + std::string(8 - size.size(), ' ') + size + " " + date + " " + desc;
}

std::string Lines(const std::vector<std::string>& lines)
{
    std::string text;
    for (const auto& line : lines) text += line + "\r\n";
    return text;
}

struct Translated {
    ProgramResult result;
    std::string output;  // the bytes of FILES.DIR afterwards
};

// Runs `dirxlate files.bbs files.dir` on the given input listing.
Translated Translate(const std::string& input)
{
    TempDir dir;
    WriteFile(dir / "files.bbs", input);
    ProgramOptions options;
    options.directory = dir.path();
    Translated run{RunProgram({"files.bbs", "files.dir"}, options), ""};
    EXPECT_TRUE(PathExists(dir / "files.dir")) << "no output listing";
    run.output = ReadFile(dir / "files.dir");
    EXPECT_EQ(ReadFile(dir / "files.bbs"), input) << "the input listing changed";
    return run;
}

std::string FileOf(const std::string& path)
{
    EXPECT_TRUE(PathExists(path)) << path;
    return ReadFile(path);
}

TEST(ExampleListing, TranslatesToTheExpectedListing)
{
    TempDir dir;
    WriteFile(dir / "FILES.BBS", FileOf(DIRXLATE_SOURCE_DIR "/examples/FILES.BBS"));
    ProgramOptions options;
    options.directory = dir.path();
    const ProgramResult result = RunProgram({"FILES.BBS", "FILES.DIR"}, options);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.display, Screen({" 14  lines translated.", "Done."}, "C:\\BBS\\FILES\\UTIL\\"));
    EXPECT_EQ(ReadFile(dir / "FILES.DIR"), FileOf(E2E_FIXTURES "/FILES.DIR"));
}

// Eleven lines of every kind, then the line under test as line 12, then one more that
// must never be read.
const std::vector<std::string> FirstElevenLines = {
    "  Text tools",
    "\xc4\xc4\xc4\xc4",
    PcbLine("BIG.ZIP", "4096", "03-03-95", "alpha beta gamma delta epsilon zeta eta theta iota kappa"),
    "  (heading after a cut entry)",
    PcbLine("SMALL.ZIP", "512", "04-04-95", "Small one"),
    std::string(28, ' ') + "| second line",
    "  (needs DOS 5)",
    std::string(27, ' ') + "| 27 blanks",
    "   ",
    PcbLine("x.ZIP", "10", "05-05-95", "Starts with x"),
    PcbLine("\x01" "CTRL.ZIP", "99", "06-06-95", "Control byte first"),
};

const std::string FirstElevenTranslated =
    ";  Text tools\r\n"
    ";\xc4\xc4\xc4\xc4\r\n"
    "C:\\FILES\\BIG.ZIP     4096 03-03-95 BIG.ZIP  alpha beta gamma delta epsilon zeta\r\n"
    "!>eta theta iota kappa\r\n"
    ";  (heading after a cut entry)\r\n"
    "C:\\FILES\\SMALL.ZIP      512 04-04-95 SMALL.ZIP  Small one\r\n"
    "!>second line\r\n"
    "!>(needs DOS 5)\r\n"
    "!>| 27 blanks\r\n"
    "!>\r\n"
    "C:\\FILES\\x.ZIP       10 05-05-95 x.ZIP  Starts with x\r\n"
    "C:\\FILES\\\x01" "CTRL.ZIP       99 06-06-95 \x01" "CTRL.ZIP  Control byte first\r\n";

const std::string Caret = std::string(29, ' ') + "^";

struct NotPcbCase {
    std::string title;
    std::string line12;
    Rows shown;  // the rows that show the line as read
};

void PrintTo(const NotPcbCase& c, std::ostream* os) { *os << c.title; }

const std::string Wide = PcbLine("WIDE.ZIP", "1", "01-01-95", "").substr(0, 29) + std::string(71, 'w');

const NotPcbCase NotPcbCases[] = {
    {"empty_line", "", {""}},
    {"29_characters", PcbLine("SHORT.ZIP", "10", "01-01-95", "").substr(0, 29), {"SHORT.ZIP         10 01-01-95"}},
    {"no_blank_in_column_30", "NOBLANK.ZIP 100 01-01-95 described", {"NOBLANK.ZIP 100 01-01-95 described"}},
    // A tab and a NUL are cells of their own: the caret still stands under column 30,
    // and a NUL at the end of the row shows as a blank cell that is not cut off.
    {"tab_first_and_nul_last", "\tTAB.ZIP 5 01-01-95\0"s, {"\u25cbTAB.ZIP 5 01-01-95 "}},
    // A line wider than the screen wraps onto the next row.
    {"wider_than_the_screen", Wide, {Wide.substr(0, 80), Wide.substr(80)}},
};

class NotPcbFormat : public testing::TestWithParam<NotPcbCase> {};

TEST_P(NotPcbFormat, ReportsLine12AndKeepsTheTranslationOfLines1To11)
{
    const NotPcbCase& c = GetParam();
    std::vector<std::string> lines = FirstElevenLines;
    lines.push_back(c.line12);
    lines.push_back(PcbLine("LATE.ZIP", "10", "07-07-95", "Never read"));
    const Translated run = Translate("@c:\\files\r\n" + Lines(lines));

    Rows rows = {" 12  lines translated."};
    rows.insert(rows.end(), c.shown.begin(), c.shown.end());
    rows.insert(rows.end(), {Caret, "Error: line 12 not PCB format."});
    EXPECT_EQ(run.result.status, 1);
    EXPECT_EQ(run.result.display, Screen(rows));
    EXPECT_EQ(run.output, FirstElevenTranslated);
}

INSTANTIATE_TEST_SUITE_P(Line12, NotPcbFormat, testing::ValuesIn(NotPcbCases),
                         [](const testing::TestParamInfo<NotPcbCase>& param) { return param.param.title; });

// A refused line of 32,000 bytes fills 400 rows exactly: the screen scrolls, and the
// line end after its last full row leaves an empty row above the caret line.
TEST(NotPcbFormatReport, OfAHugeLineShowsTheScreenScrolled)
{
    const Translated run = Translate("@c:\\files\r\n" + std::string(29, 'a') + std::string(31971, 'b') + "\r\n");
    Rows rows(21, std::string(80, 'b'));
    rows.insert(rows.end(), {"", Caret, "Error: line 1 not PCB format."});
    std::string screen;
    for (const auto& row : rows) screen += row + "\n";
    EXPECT_EQ(run.result.status, 1);
    EXPECT_EQ(run.result.display, screen);
    EXPECT_EQ(run.output, "");
}

// "abcdefghi " repeated: the last blank among the first 39 characters is the 30th, so
// every piece but the last holds three words.
std::string Words(int count)
{
    std::string words;
    for (int i = 0; i < count; ++i) words += "abcdefghi ";
    return words;
}

TEST(LongestLine, OfExactly32750BytesIsTranslated)
{
    std::string heading(32750, '-');
    heading[0] = ' ';
    const std::string entry = PcbLine("BIG.ZIP", "1", "01-01-95", Words(3272));
    ASSERT_EQ(heading.size(), 32750u);
    ASSERT_EQ(entry.size(), 32750u);
    const Translated run = Translate("@c:\\files\r\n" + Lines({heading, entry}));

    std::string expected = ";" + heading + "\r\n" +
                           "C:\\FILES\\BIG.ZIP        1 01-01-95 BIG.ZIP  abcdefghi abcdefghi abcdefghi\r\n";
    // 32,720 characters of description: 1,090 cuts of 30, then 20 left.
    for (int i = 1; i < 1090; ++i) expected += "!>abcdefghi abcdefghi abcdefghi\r\n";
    expected += "!>abcdefghi abcdefghi\r\n";
    EXPECT_EQ(run.result.status, 0);
    EXPECT_EQ(run.result.display, Screen({" 2  lines translated.", "Done."}));
    EXPECT_EQ(run.output, expected);
}

TEST(LongestLine, OneByteLongerStopsTheReadWithError15)
{
    const std::string tooLong = PcbLine("BIG.ZIP", "1", "01-01-95", Words(3272)) + "x";
    ASSERT_EQ(tooLong.size(), 32751u);
    const Translated run = Translate("@c:\\files\r\n" + Lines({PcbLine("A.ZIP", "1", "01-01-95", "first"), tooLong}));
    EXPECT_EQ(run.result.status, 15);
    EXPECT_EQ(WithoutLocation(run.result.display), Screen({" 1  lines translated.", "", "Error 15 at pgm-ctr: #"}));
    EXPECT_EQ(run.output, "C:\\FILES\\A.ZIP        1 01-01-95 A.ZIP  first\r\n");
}

// Listing lines go out byte for byte: nothing is upper-cased, expanded or dropped.
struct BytesCase {
    std::string title;
    std::vector<std::string> lines;  // after the header line @c:\x
    std::string output;
};

void PrintTo(const BytesCase& c, std::ostream* os) { *os << c.title; }

const BytesCase BytesCases[] = {
    {"nul_bytes_in_name_and_description",
     {PcbLine("N\0L.ZIP"s, "1", "01-01-95", "with \0 inside"s)},
     "C:\\X\\N\0L.ZIP        1 01-01-95 N\0L.ZIP  with \0 inside\r\n"s},
    {"bytes_above_127_kept_as_read",
     {PcbLine("caf\x82.txt", "1", "01-01-95", "\xe9t\xe9 \xff\xfe")},
     "C:\\X\\caf\x82.txt        1 01-01-95 caf\x82.txt  \xe9t\xe9 \xff\xfe\r\n"},
    {"first_byte_127_or_128_before_any_entry_is_a_comment",
     {"\x7f" "del line", "\x80  boxed"},
     ";\x7f" "del line\r\n;\x80  boxed\r\n"},
    {"first_byte_above_127_after_an_entry_is_a_description_line",
     {PcbLine("A.ZIP", "1", "01-01-95", "a"), "\xb3  boxed  "},
     "C:\\X\\A.ZIP        1 01-01-95 A.ZIP  a\r\n!>\xb3  boxed  \r\n"},
    {"tab_first_is_a_file_entry",
     {PcbLine("\tTAB.ZIP", "1", "01-01-95", "d")},
     "C:\\X\\\tTAB.ZIP        1 01-01-95 \tTAB.ZIP  d\r\n"},
    // With tabs only between the words there is no blank to cut at: the piece is the
    // first 39 characters, and the tabs at the ends of the pieces stay.
    {"tabs_are_not_blanks",
     {PcbLine("T.ZIP", "1", "01-01-95",
              "abcd\tabcd\tabcd\tabcd\tabcd\tabcd\tabcd\tabcd\tabcd\tabcd\tabcd\tabcd\t")},
     "C:\\X\\T.ZIP        1 01-01-95 T.ZIP  abcd\tabcd\tabcd\tabcd\tabcd\tabcd\tabcd\tabcd\r\n"
     "!>\tabcd\tabcd\tabcd\tabcd\t\r\n"},
    // After a first line ended by CR LF, a lone LF is an ordinary byte: lines that end
    // in LF alone are one line holding the LF bytes.
    {"lone_lfs_in_a_cr_lf_listing",
     {PcbLine("A.ZIP", "1", "01-01-95", "First file\n") + PcbLine("B.ZIP", "2", "01-01-95", "Second file\n")},
     "C:\\X\\A.ZIP        1 01-01-95 A.ZIP  First file\nB.ZIP              2\r\n"
     "!>01-01-95 Second file\n\r\n"},
};

class ListingBytes : public testing::TestWithParam<BytesCase> {};

TEST_P(ListingBytes, GoOutUnchanged)
{
    const BytesCase& c = GetParam();
    const Translated run = Translate("@c:\\x\r\n" + Lines(c.lines));
    EXPECT_EQ(run.result.status, 0);
    std::string progress(1, ' ');
    progress.append(std::to_string(c.lines.size())).append("  lines translated.");
    EXPECT_EQ(run.result.display, Screen({progress, "Done."}, "C:\\X\\"));
    EXPECT_EQ(run.output, c.output);
}

INSTANTIATE_TEST_SUITE_P(Lines, ListingBytes, testing::ValuesIn(BytesCases),
                         [](const testing::TestParamInfo<BytesCase>& param) { return param.param.title; });

// Every CR LF of text made a lone LF.
std::string WithLfLineEnds(const std::string& text)
{
    std::string lf;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (text[i] != '\r' || i + 1 == text.size() || text[i + 1] != '\n') lf += text[i];
    return lf;
}

// A listing whose first line ends with a lone LF reads as the same listing with CR LF:
// the shipped example, and its lines repeated far past the longest line and the
// blocks the input is read in.
TEST(LfLineEnds, AListingReadsAsWithCrLf)
{
    const std::string example = FileOf(DIRXLATE_SOURCE_DIR "/examples/FILES.BBS");
    const std::size_t body = example.find("\r\n") + 2;
    std::string longer = example.substr(0, body);
    for (int i = 0; i < 700; ++i) longer += example.substr(body);
    ASSERT_GT(longer.size(), 600000u);

    for (const std::string& withCrLf : {example, longer}) {
        SCOPED_TRACE(withCrLf.size());
        const std::string withLf = WithLfLineEnds(withCrLf);
        ASSERT_EQ(withLf.find('\r'), std::string::npos);
        const Translated dos = Translate(withCrLf);
        const Translated run = Translate(withLf);
        EXPECT_EQ(run.result.status, 0);
        EXPECT_EQ(run.result.display, dos.result.display);
        EXPECT_TRUE(run.output == dos.output) << "the output listings differ";
    }
    const Translated run = Translate(WithLfLineEnds(example));
    EXPECT_EQ(run.result.display, Screen({" 14  lines translated.", "Done."}, "C:\\BBS\\FILES\\UTIL\\"));
    EXPECT_EQ(run.output, FileOf(E2E_FIXTURES "/FILES.DIR"));
}

// In an LF listing LF CR is two line ends: the empty line 12 between them is not in
// PCBoard layout.
TEST(LfLineEnds, LfCrGivesAnEmptyLineThatIsReported)
{
    std::string listing = "@c:\\files\n";
    for (const auto& line : FirstElevenLines) listing += line + "\n";
    listing += "\r" + PcbLine("LATE.ZIP", "10", "07-07-95", "Never read") + "\n";
    const Translated run = Translate(listing);
    EXPECT_EQ(run.result.status, 1);
    EXPECT_EQ(run.result.display, Screen({" 12  lines translated.", "", Caret, "Error: line 12 not PCB format."}));
    EXPECT_EQ(run.output, FirstElevenTranslated);
}

std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
        lines.push_back(text.substr(start, end - start));
    }
    EXPECT_EQ(start, text.size()) << "the listing does not end with CR LF";
    return lines;
}

// A description of 32,000 characters in words of 1 to 13 letters: every piece is
// trimmed, at most 39 characters long (the last at most 40), cut at the last blank that
// fits, and the pieces joined by blanks give back the description.
TEST(LongDescription, IsCutIntoPiecesAtTheLastBlankThatFits)
{
    std::string desc;
    for (int i = 0; desc.size() < 31986; ++i) {
        if (!desc.empty()) desc += ' ';
        desc += std::string(static_cast<std::size_t>(i * 7 % 13 + 1), static_cast<char>('a' + i % 26));
    }
    if (desc.size() < 31999) desc += ' ';
    desc.resize(32000, 'z');
    ASSERT_NE(desc.back(), ' ');
    const Translated run = Translate("@c:\\x\r\n" + PcbLine("LONG.ZIP", "1", "01-01-95", desc) + "\r\n");
    EXPECT_EQ(run.result.status, 0);

    const std::vector<std::string> lines = SplitLines(run.output);
    const std::string head = "C:\\X\\LONG.ZIP        1 01-01-95 LONG.ZIP  ";
    ASSERT_GT(lines.size(), 1u);
    ASSERT_EQ(lines[0].substr(0, head.size()), head);
    std::vector<std::string> pieces = {lines[0].substr(head.size())};
    for (std::size_t i = 1; i < lines.size(); ++i) {
        ASSERT_EQ(lines[i].substr(0, 2), "!>") << "line " << i;
        pieces.push_back(lines[i].substr(2));
    }
    std::string joined, rest = desc;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const std::string& piece = pieces[i];
        ASSERT_FALSE(piece.empty()) << "piece " << i;
        EXPECT_NE(piece.front(), ' ') << "piece " << i;
        EXPECT_NE(piece.back(), ' ') << "piece " << i;
        if (i + 1 < pieces.size()) {
            EXPECT_LE(piece.size(), 39u) << "piece " << i;
            EXPECT_GT(rest.size(), 40u) << "piece " << i << ": what remained fitted whole";
            const std::size_t nextWord = pieces[i + 1].find(' ');
            const std::size_t wordLength = nextWord == std::string::npos ? pieces[i + 1].size() : nextWord;
            EXPECT_GT(piece.size() + 1 + wordLength + 1, 39u) << "piece " << i << ": the next word fitted";
            rest = rest.substr(piece.size() + 1);
        } else {
            EXPECT_LE(piece.size(), 40u) << "the last piece";
        }
        joined += (i == 0 ? "" : " ") + piece;
    }
    EXPECT_EQ(joined, desc);
}

}  // namespace
