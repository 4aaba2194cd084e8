// The text files on real files in a temporary folder: where a line of the input
// ends and which bytes it holds, when the input is at its end, how the output
// listing is created and written, and which names the existence test accepts.
#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#ifdef __SANITIZE_ADDRESS__
#include <sanitizer/asan_interface.h>
#endif

#include "tests/support/files.hpp"
#include "tests/support/stop_of.hpp"
#include "io/console.hpp"
#include "runtime/ending.hpp"
#include "io/input_listing.hpp"
#include "io/output_listing.hpp"
#include "runtime/strings.hpp"

namespace {

Str Repeat(char c, std::size_t n) { return Str(n, c); }

Str Repeat(const Str& s, std::size_t n)
{
    Str r;
    for (std::size_t i = 0; i < n; ++i) r += s;
    return r;
}

// The listings of the test run; CloseAll closes both and gives the error number of
// a refused write, or 0.
InputListing input;
OutputListing output;

int CloseAll()
{
    CloseInput(input);
    return CloseOutput(output);
}

// Each test runs inside a fresh temporary folder, so names are given as typed.
class TextFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        ConsoleStartPlain();
        saved_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_.path());
    }
    void TearDown() override
    {
        CloseAll();
        std::filesystem::current_path(saved_);
    }
    TempDir dir_;
    std::filesystem::path saved_;
};

void MakeFolder(const std::string& name) { ASSERT_TRUE(std::filesystem::create_directory(name)) << name; }


// ----- The line reader -----

struct ReadCase {
    std::string what;
    Str bytes;
    std::vector<Str> lines;  // every line read while AtEnd gave false
    int error = 62;          // 62: the input ended, and one read more stops with 62
    std::size_t block = InputBlockSize;  // the size of each read
};

// Every CR LF of s made a lone LF.
Str WithLfLineEnds(const Str& s)
{
    Str r;
    for (std::size_t i = 0; i < s.size(); ++i)
        if (s[i] != '\r' || i + 1 == s.size() || s[i + 1] != '\n') r += s[i];
    return r;
}

// A file whose byte at index is the first of after (a line end, then what follows);
// the line that this line end ends fills up to it. Before that line come lines of
// ordinary length ended by fill; an empty fill puts none, and the line end at index
// is the listing's first.
ReadCase EndAt(std::string what, const Str& fill, std::size_t index, const Str& after, std::vector<Str> linesAfter)
{
    ReadCase c{std::move(what), "", {}, 62};
    while (!fill.empty() && (c.bytes.empty() || index - c.bytes.size() > 30000)) {
        c.lines.push_back(Repeat('a', std::min<std::size_t>(20000, index / 4)));
        c.bytes += c.lines.back() + fill;
    }
    c.lines.push_back(Repeat('b', index - c.bytes.size()));
    c.bytes += c.lines.back() + after;
    for (auto& l : linesAfter) c.lines.push_back(std::move(l));
    return c;
}

// Reads the whole file as the driver does; fills lines and gives the error number
// of the stop, checking that once AtEnd is true it stays so and a read gives 62.
int ReadAll(const std::string& name, std::vector<Str>& lines, std::size_t block = InputBlockSize)
{
    const auto stop = StopOf([&] {
        OpenInput(input, name, block);
        Str line = "left over";
        while (!AtEnd(input)) {
            line = ReadLine(input);
            lines.push_back(line);
        }
        if (!AtEnd(input)) lines.push_back("AtEnd changed its mind");
        line = ReadLine(input);
    });
    CloseAll();
    return stop ? stop->errorNumber : 0;
}

TEST_F(TextFiles, LineEndsAndTheEndOfTheText)
{
    const Str mark(1, '\x1a');
    const Str high = "\x80\xff\xdb";
    std::vector<ReadCase> cases = {
        // A listing whose first line end is a CR: a lone LF is an ordinary byte.
        {"CR LF", "one\r\ntwo\r\n", {"one", "two"}},
        {"empty lines", "\r\n\r\n", {"", ""}},
        {"lone CR", "one\rtwo\r", {"one", "two"}},
        {"CR CR LF", "one\r\r\ntwo\r\n", {"one", "", "two"}},
        {"CR CR at the end", "one\r\r", {"one", ""}},
        {"lone LF after a CR LF is an ordinary byte", "zero\r\none\ntwo\n\r\n", {"zero", "one\ntwo\n"}},
        {"lone LF after a lone CR is an ordinary byte", "zero\rone\ntwo\n", {"zero", "one\ntwo\n"}},
        {"LF CR after a CR LF", "zero\r\none\n\rtwo", {"zero", "one\n", "two"}},
        {"last line without line end", "one\r\ntwo", {"one", "two"}},
        {"mark in the middle of a line", "one" + mark + "two\r\nthree\r\n", {"one"}},
        {"mark after the last line end", "one\r\n" + mark + "two\r\n", {"one"}},
        {"mark right after a CR", "one\r" + mark + "\ntwo", {"one"}},
        {"mark as the last byte", "one" + mark, {"one"}},
        {"0 bytes", "", {}},
        {"only the mark", mark, {}},
        {"mark first, text after it", mark + "one\r\n", {}},
        {"NUL, tab and high bytes kept", Str("a\0\tb", 4) + high + "\r\n", {Str("a\0\tb", 4) + high}},
        {"line of MaxStringLength", Repeat('x', 32750) + "\r\nend", {Repeat('x', 32750), "end"}},
        {"line of MaxStringLength at the physical end", Repeat('x', 32750), {Repeat('x', 32750)}},
        {"line of MaxStringLength before the mark", Repeat('x', 32750) + mark + "y", {Repeat('x', 32750)}},
        {"line one byte too long", "first\r\n" + Repeat('x', 32751) + "\r\n", {"first"}, 15},
        {"line one byte too long at the physical end", Repeat('x', 32751), {}, 15},
        // A listing whose first line end is a lone LF: a lone LF ends a line too.
        {"LF", "one\ntwo\n", {"one", "two"}},
        {"empty LF lines", "\n\n", {"", ""}},
        {"CR LF and lone CR in an LF listing", "one\ntwo\r\nthree\rfour\n", {"one", "two", "three", "four"}},
        {"LF CR is two line ends", "one\n\rtwo\n", {"one", "", "two"}},
        {"LF CR LF is two line ends", "one\n\r\ntwo", {"one", "", "two"}},
        {"CR LF LF is two line ends", "one\ntwo\r\n\nthree", {"one", "two", "", "three"}},
        {"NUL, tab and high bytes kept in an LF listing", Str("a\0\tb", 4) + high + "\n", {Str("a\0\tb", 4) + high}},
        {"last LF line without line end", "one\ntwo", {"one", "two"}},
        {"mark right after the first LF", "one\n" + mark + "two\n", {"one"}},
        {"LF-only lines, longer than MaxStringLength together",
         Repeat('x', 20000) + "\n" + Repeat('y', 20000) + "\n", {Repeat('x', 20000), Repeat('y', 20000)}},
        {"LF line of MaxStringLength", "first\n" + Repeat('x', 32750) + "\nend", {"first", Repeat('x', 32750), "end"}},
        {"LF line one byte too long", "first\n" + Repeat('x', 32751) + "\n", {"first"}, 15},
        {"first line one byte too long, then a LF", Repeat('x', 32751) + "\nnext\n", {}, 15},
        // Nothing after the mark is looked at, so a line end there decides nothing.
        {"mark before any line end, LF after it", "one" + mark + "\ntwo\n", {"one"}},
        {"mark before any line end, CR after it", "one" + mark + "\rtwo\n", {"one"}},
        {"mark first, LF lines after it", mark + "one\ntwo\n", {}},
    };
    // The reader works in blocks; a line end or a mark may fall on a block edge.
    for (std::size_t block : {std::size_t{128}, std::size_t{256 * 1024}}) {
        const std::string at = " at " + std::to_string(block);
        const std::size_t before = cases.size();
        // In a CR listing. In a block of 128 bytes the line end on the edge can be
        // the listing's first.
        const Str crFill = block - 1 > static_cast<std::size_t>(MaxStringLength) ? "\r\n" : "";
        cases.push_back(EndAt("CR LF split" + at, crFill, block - 1, "\r\nnext\r\n", {"next"}));
        cases.push_back(EndAt("CR, then the mark" + at, crFill, block - 1, "\r" + mark + "next\r\n", {}));
        cases.push_back(EndAt("lone CR" + at, crFill, block - 1, "\rnext", {"next"}));
        cases.push_back(EndAt("CR CR LF split" + at, crFill, block - 1, "\r\r\nnext", {"", "next"}));
        cases.push_back(EndAt("CR as the last byte" + at, crFill, block - 1, "\r", {}));
        cases.push_back(EndAt("CR LF ending one block early" + at, crFill, block - 2, "\r\nnext", {"next"}));
        cases.push_back(EndAt("CR LF split, then a lone LF" + at, crFill, block - 1, "\r\nx\ny\r\n", {"x\ny"}));
        // In an LF listing.
        cases.push_back(EndAt("LF as the last byte" + at, "\n", block - 1, "\nnext\n", {"next"}));
        cases.push_back(EndAt("CR LF split in an LF listing" + at, "\n", block - 1, "\r\nnext\n", {"next"}));
        cases.push_back(EndAt("lone CR in an LF listing" + at, "\n", block - 1, "\rnext", {"next"}));
        cases.push_back(EndAt("CR LF split, then a LF" + at, "\n", block - 1, "\r\n\nnext", {"", "next"}));
        cases.push_back(EndAt("LF CR split" + at, "\n", block - 1, "\n\rnext", {"", "next"}));
        cases.push_back(EndAt("LF, then the mark" + at, "\n", block - 1, "\n" + mark + "next\n", {}));
        cases.push_back(EndAt("LF as the last byte of the file" + at, "\n", block - 1, "\n", {}));
        cases.push_back(EndAt("CR LF ending one block early in an LF listing" + at, "\n", block - 2, "\r\nnext\n",
                              {"next"}));
        // The listing's first line end as the last byte of a block: in the first block
        // of 256 KiB that line is too long.
        const bool fits = block - 1 <= static_cast<std::size_t>(MaxStringLength);
        const Str first = Repeat('b', block - 1);
        cases.push_back({"first line end a LF as the last byte" + at, first + "\nx\r\ny\n",
                         fits ? std::vector<Str>{first, "x", "y"} : std::vector<Str>{}, fits ? 62 : 15});
        cases.push_back({"first line end a CR as the last byte" + at, first + "\r\nx\ny\r",
                         fits ? std::vector<Str>{first, "x\ny"} : std::vector<Str>{}, fits ? 62 : 15});
        // The longest line with its CR as the last byte of a block, then a full block:
        // the buffer holds the whole line and its CR when the next block is read
        // behind them.
        ReadCase longest{"longest line, its CR the last byte of a block" + at, "", {}, 62};
        const auto longestLine = static_cast<std::size_t>(MaxStringLength);
        const std::size_t lineStart = (block - (longestLine + 1) % block) % block;
        while (longest.bytes.size() < lineStart) {
            const std::size_t left = lineStart - longest.bytes.size();
            longest.lines.push_back(Repeat('p', left > 30002 ? 20000 : left - 2));
            longest.bytes += longest.lines.back() + "\r\n";
        }
        longest.lines.push_back(Repeat('x', longestLine));
        longest.bytes += longest.lines.back() + "\r";
        while (longest.bytes.size() < lineStart + longestLine + 1 + block) {
            longest.lines.push_back("next line");
            longest.bytes += "next line\r\n";
        }
        cases.push_back(longest);
        for (std::size_t i = before; i < cases.size(); ++i) cases[i].block = block;
    }
    const Str half = Repeat('h', 30000);
    std::vector<ReadCase> spanning = {
        {"lines spanning blocks", Repeat('a', 32000) + "\r\n" + half + "\r\n" + half + "\r\n" + half,
         {Repeat('a', 32000), half, half, half}},
        {"mark in a later block",
         Repeat('a', 32000) + "\r\n" + Repeat('b', 32000) + "\r\n" + half + mark + "\r\nnever\r\n",
         {Repeat('a', 32000), Repeat('b', 32000), half}},
        {"text in the blocks after the mark", "one\r\n" + mark + Repeat(half + "\r\n", 3), {"one"}},
        {"too long line spanning blocks",
         Repeat('a', 32750) + "\r\n" + Repeat('b', 32750) + "\r\n" + Repeat('c', 32751) + "\r\n",
         {Repeat('a', 32750), Repeat('b', 32750)}, 15},
    };
    // The same in an LF listing.
    for (const ReadCase& c : std::vector<ReadCase>(spanning)) {
        spanning.push_back({c.what + " in an LF listing", WithLfLineEnds(c.bytes), c.lines, c.error});
    }
    // A line of the longest length whose CR is the last byte of a block or the first
    // of the next, followed by a full block: the line, or the line and its CR, take
    // all the room before that block.
    const std::size_t block = 256 * 1024;
    for (const std::size_t crAt : {block - 1, block}) {
        for (const Str& afterCr : {Str("\n"), Str()}) {
            ReadCase c{"line of MaxStringLength, its CR at " + std::to_string(crAt) +
                           (afterCr.empty() ? ", a lone CR" : ", CR LF") + ", then a full block",
                       "", {}, 62};
            const std::size_t lineAt = crAt - 32750;
            while (lineAt - c.bytes.size() > 20002 + 2) {
                c.lines.push_back(Repeat('a', 20000));
                c.bytes += c.lines.back() + "\r\n";
            }
            c.lines.push_back(Repeat('a', lineAt - c.bytes.size() - 2));
            c.bytes += c.lines.back() + "\r\n";
            c.lines.push_back(Repeat('x', 32750));
            c.bytes += c.lines.back() + "\r" + afterCr;
            while (c.bytes.size() < crAt + block + 1000) {
                c.lines.push_back(Repeat('y', 999));
                c.bytes += c.lines.back() + "\r\n";
            }
            spanning.push_back(c);
        }
    }
    // An LF listing whose first CR comes blocks after its start.
    Str noCr;
    std::vector<Str> noCrLines;
    while (noCr.size() < 600000) {
        noCrLines.push_back(Repeat('n', 999));
        noCr += noCrLines.back() + "\n";
    }
    noCrLines.insert(noCrLines.end(), {"x", "y", "z"});
    spanning.push_back({"CRs only in a later block of an LF listing", noCr + "x\ry\r\nz\n", noCrLines});
    cases.insert(cases.end(), spanning.begin(), spanning.end());

    for (const auto& c : cases) {
        WriteFile("in.bbs", c.bytes);
        std::vector<Str> lines;
        const int error = ReadAll("in.bbs", lines, c.block);
        EXPECT_EQ(error, c.error) << c.what;
        EXPECT_EQ(lines.size(), c.lines.size()) << c.what;
        for (std::size_t i = 0; i < std::min(lines.size(), c.lines.size()); ++i)
            EXPECT_EQ(lines[i], c.lines[i]) << c.what << ", line " << i + 1;
    }
}

TEST_F(TextFiles, FileLengthCountsEveryByte)
{
    for (const Str& bytes : {Str(), Str("\x1a"), Str("one\r\n\x1a\x1a tail"), Repeat('z', 200000)}) {
        WriteFile("in.bbs", bytes);
        OpenInput(input, "in.bbs");
        EXPECT_EQ(FileLength(input), static_cast<std::int64_t>(bytes.size()));
        CloseAll();
    }
}

TEST_F(TextFiles, FirstReadOfAnEmptyOrMarkOnlyFileStopsWith62)
{
    for (const Str& bytes : {Str(), Str("\x1a")}) {
        WriteFile("in.bbs", bytes);
        const auto stop = StopOf([] {
            OpenInput(input, "in.bbs");
            ReadLine(input);
        });
        ASSERT_TRUE(stop);
        EXPECT_EQ(stop->status, 62);
        EXPECT_EQ(stop->errorNumber, 62);
        CloseAll();
    }
}

// ----- Opening, writing, closing -----

#ifdef _WIN32
const char* const NullDevice = "NUL";
#else
const char* const NullDevice = "/dev/null";
#endif

struct StopCase {
    const char* what;
    std::function<void()> op;
    int error;
};

TEST_F(TextFiles, OpeningAndMisuseStops)
{
    WriteFile("files.bbs", "@C:\\\r\n");
    MakeFolder("folder");
    const StopCase cases[] = {
        {"input name with ?", [] { OpenInput(input, "FILES.BB?"); }, 64},
        {"input name with *", [] { OpenInput(input, "*.BBS"); }, 64},
        {"empty input name", [] { OpenInput(input, ""); }, 64},
        {"missing input", [] { OpenInput(input, "MISSING.BBS"); }, 53},
        {"input in a missing folder", [] { OpenInput(input, "NOWHERE/FILES.BBS"); }, 76},
        {"input that is a folder", [] { OpenInput(input, "FOLDER"); }, 75},
        {"input that is a device", [] { OpenInput(input, NullDevice); }, 75},
        {"empty output name", [] { OpenOutput(output, ""); }, 64},
        {"output name with *", [] { OpenOutput(output, "*.dir"); }, 64},
        {"output name with ?", [] { OpenOutput(output, "files.di?"); }, 64},
        {"output in a missing folder", [] { OpenOutput(output, "nowhere/files.dir"); }, 76},
        {"output that is a folder", [] { OpenOutput(output, "folder"); }, 75},
        // A name longer than 255 bytes is never cut to another name.
        {"input name of 256 bytes", [] { OpenInput(input, Repeat('n', 256)); }, 76},
        {"output name of 256 bytes", [] { OpenOutput(output, Repeat('n', 256)); }, 76},
        {"input in a folder that is a file", [] { OpenInput(input, "FILES.BBS/INNER"); }, 76},
#ifdef _WIN32
        {"output name that Windows cannot hold", [] { OpenOutput(output, "bad|name.dir"); }, 64},
#endif
    };
    for (const auto& c : cases) {
        const auto stop = StopOf(c.op);
        ASSERT_TRUE(stop) << c.what << ": did not stop";
        EXPECT_EQ(stop->status, c.error) << c.what;
        EXPECT_EQ(stop->errorNumber, c.error) << c.what;
        CloseAll();
    }
    EXPECT_FALSE(PathExists("NOWHERE"));
    EXPECT_EQ(ReadFile("files.bbs"), "@C:\\\r\n");
}

TEST_F(TextFiles, OpenOutputEmptiesAnExistingFileAtOnce)
{
    WriteFile("files.dir", Repeat('o', 100000));
    OpenOutput(output, "FILES.DIR");
    // Before anything is written or closed: the old content is already gone.
    EXPECT_EQ(std::filesystem::file_size("files.dir"), 0u);
    CloseAll();
    EXPECT_EQ(ReadFile("files.dir"), "");
    EXPECT_EQ(NamesIn("."), std::set<std::string>{"files.dir"});
}

TEST_F(TextFiles, OpenOutputCreatesAMissingFileUnderTheSpellingTyped)
{
    MakeFolder("Lists");
    OpenOutput(output, "lists/New.Dir");
    CloseAll();
    EXPECT_EQ(ReadFile("Lists/New.Dir"), "");
    EXPECT_EQ(NamesIn("Lists"), std::set<std::string>{"New.Dir"});
    EXPECT_EQ(NamesIn("."), std::set<std::string>{"Lists"});
}

TEST_F(TextFiles, WrittenBytesGoOutExactly)
{
    OutputListing& out = output;
    OpenOutput(out, "out.dir");
    const Str odd("a\0\t\x1a\xff", 5);
    WriteText(out, "abc");
    WriteText(out, "");
    WriteText(out, odd);
    WriteLineEnd(out);
    WriteLineEnd(out);
    // Far more than a buffer holds: every byte arrives, in order.
    Str big;
    for (char c = 'a'; c <= 't'; ++c) {
        WriteText(out, Repeat(c, 32750));
        WriteLineEnd(out);
        big += Repeat(c, 32750) + "\r\n";
    }
    EXPECT_EQ(CloseAll(), 0);
    EXPECT_EQ(CloseAll(), 0);  // nothing is open any more: does nothing
    EXPECT_EQ(ReadFile("out.dir"), "abc" + odd + "\r\n\r\n" + big);
}

// In sanitizer builds the room the buffers keep past their text is off limits, so
// that the tests find code that reaches one byte past what it may touch; without the
// marks they would all pass blind. The build is told by the compiler's own mark, so
// that marks lost to a wrong test in runtime/poison.hpp are found too.
TEST_F(TextFiles, RoomPastTheTextIsOffLimitsInSanitizerBuilds)
{
#ifndef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "the room is marked in sanitizer builds only";
#else
    const auto offLimits = [](const char* at) { return __asan_address_is_poisoned(at) != 0; };
    WriteFile("files.bbs", "@c:\\files\r\nEDITOR.ZIP\r\n");
    OpenInput(input, "files.bbs");
    ReadLine(input);
    const View line = ReadLine(input);
    // The marks are taken of up to 255 bytes after the byte 26 that ends the text.
    EXPECT_FALSE(offLimits(input.end + ScanPadding - 1));
    EXPECT_TRUE(offLimits(input.end + ScanPadding));
    {
        const LineFence fence(line);
        EXPECT_FALSE(offLimits(&line.back()));
        EXPECT_TRUE(offLimits(line.data() + line.size()));
    }
    EXPECT_FALSE(offLimits(line.data() + line.size()));

    OpenOutput(output, "out.dir");
    OutputBuffer& pending = output.pending;
    WriteText(output, "abc");
    EXPECT_FALSE(offLimits(pending.End() - 1));
    EXPECT_TRUE(offLimits(pending.End()));
    // The room a copy of a fixed size is meant to write over, and not a byte more; it
    // is off limits again once the line is counted.
    AllowWrite(pending.End(), 40);
    EXPECT_FALSE(offLimits(pending.End() + 39));
    EXPECT_TRUE(offLimits(pending.End() + 40));
    WriteLineEnd(output);
    EXPECT_TRUE(offLimits(pending.End()));
    EXPECT_TRUE(offLimits(pending.End() + 37));
    EXPECT_EQ(CloseAll(), 0);
    EXPECT_EQ(ReadFile("out.dir"), "abc\r\n");
#endif
}

#ifdef _WIN32
// The listings still open: a file that some handle holds cannot be opened with no
// sharing at all.
int OpenListings()
{
    int open = 0;
    for (const char* name : {"files.bbs", "out.dir"}) {
        const HANDLE h = CreateFileA(name, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        if (h == INVALID_HANDLE_VALUE) {
            ++open;
            continue;
        }
        CloseHandle(h);
    }
    return open;
}
#else
// The listings still open: the descriptors of this process that stand for them.
int OpenListings()
{
    int open = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        const std::string name = std::filesystem::read_symlink(entry.path(), error).filename().string();
        if (!error && (name == "files.bbs" || name == "out.dir")) ++open;
    }
    return open;
}
#endif

TEST_F(TextFiles, CloseAllClosesInputAndOutput)
{
    WriteFile("files.bbs", "one\r\n");
    WriteFile("out.dir", "");
    EXPECT_EQ(OpenListings(), 0);
    OpenInput(input, "FILES.BBS");
    OpenOutput(output, "out.dir");
    WriteText(output, "x");
    EXPECT_EQ(OpenListings(), 2);
    CloseAll();
    EXPECT_EQ(OpenListings(), 0);
    EXPECT_EQ(ReadFile("out.dir"), "x");
    EXPECT_EQ(ReadFile("files.bbs"), "one\r\n");
}

// ----- Names -----

struct LookupCase {
    const char* what;
    std::vector<std::pair<std::string, std::string>> files;  // created: name, content
    const char* name;                                          // opened, as typed
    const char* expected;                                      // first line read; none: not found
    // A Windows file system holds one file for all the spellings of a name and folds
    // every letter, not only a to z: there only the cases of one spelling apply.
    bool onWindows = true;
};

TEST_F(TextFiles, NamesFindTheirFilesInLookupOrder)
{
    const LookupCase cases[] = {
        {"lower-case file", {{"files.bbs", "lower"}}, "FILES.BBS", "lower"},
        {"spelling typed first", {{"files.bbs", "lower"}, {"FILES.BBS", "upper"}}, "files.bbs", "lower", false},
        {"upper-cased spelling next", {{"files.bbs", "lower"}, {"FILES.BBS", "upper"}}, "Files.bbs", "upper", false},
        {"lowest spelling when none is typed", {{"files.bbs", "lower"}, {"Files.bbs", "mixed"}}, "FILES.BBS", "mixed",
         false},
        {"the first regular file", {{"Files.bbs/inner", "folder"}, {"files.bbs", "lower"}}, "FILES.BBS", "lower",
         false},
        {"folder and file", {{"Sub/Inner.Txt", "inner"}}, "SUB/INNER.TXT", "inner"},
        // Bytes above 127 are equal or not: "\x84" and "\x8E" are not the same letter.
        {"high byte as typed", {{"\x84rger.bbs", "umlaut"}}, "\x84RGER.BBS", "umlaut"},
        {"high byte of another letter", {{"\x84rger.bbs", "umlaut"}}, "\x8E" "RGER.BBS", nullptr, false},
        // In code page 437 these are two cases of one letter, which Windows folds.
        {"UTF-8 look-alike", {{"\xC3\xA4.bbs", "a umlaut"}}, "\xC3\xA5.bbs", nullptr, false},
    };
    for (const auto& c : cases) {
#ifdef _WIN32
        if (!c.onWindows) continue;
#endif
        TempDir here;
        for (const auto& [name, content] : c.files) {
            if (const auto slash = name.find('/'); slash != std::string::npos)
                std::filesystem::create_directory(here.path() + "/" + name.substr(0, slash));
            WriteFile(here / name, content + "\r\n");
        }
        std::filesystem::current_path(here.path());
        std::vector<Str> lines;
        EXPECT_EQ(ReadAll(c.name, lines), c.expected ? 62 : 53) << c.what;
        EXPECT_EQ(lines, c.expected ? std::vector<Str>{c.expected} : std::vector<Str>{}) << c.what;
        std::filesystem::current_path(dir_.path());
    }
}

TEST_F(TextFiles, FileExistsCountsNormalFilesOnly)
{
    WriteFile("files.bbs", "x");
    WriteFile(".hidden", "x");
    MakeFolder("onlydir");
    MakeFolder("Sub");
    WriteFile("Sub/Inner.txt", "x");
    MakeFolder("quiet");
    WriteFile("quiet/.secret", "x");
    MakeFolder("quiet/inside");
    MakeFolder("nodot");
    WriteFile("nodot/readme", "x");
    WriteFile("\x84rger.bbs", "x");

    std::vector<std::pair<std::string, bool>> cases = {
        {"FILES.BBS", true},       {"FILES.B?S", true},     {"?ILES.BBS", true},   {"F*", true},
        {"*.BBS", true},           {"*.*", true},           {"*", true},           {"FILES.BB", false},
        {"FILES.BBSX", false},     {"MISSING.BBS", false},  {"", false},           {".HIDDEN", false},
        {".H*", false},            {"*HIDDEN", false},      {"ONLYDIR", false},    {"ONLY*", false},
        {"SUB/INNER.TXT", true},   {"SUB/I*", true},        {"SUB", false},        {"SUB/", false},
        {"NOSUCH/FILES.BBS", false}, {"QUIET/*.*", false},  {"QUIET/*", false},
        {"NODOT/*.*", true},       {"NODOT/*", true},       {"NODOT/R?ADME", true}, {"\x84RGER.BBS", true},
        {"\x84R*", true},         {"\x8E*", false},
        {UCase(dir_ / "files.bbs"), true}, {UCase(dir_ / "onlydir"), false},
    };
#ifdef _WIN32
    // Hidden and system files are so by their attributes (wine gives names that
    // begin with "." the hidden one as well); devices have their names in every
    // folder, with any extension.
    SetFileAttributesA(".hidden", FILE_ATTRIBUTE_HIDDEN);
    SetFileAttributesA("quiet/.secret", FILE_ATTRIBUTE_HIDDEN);
    WriteFile("system.bbs", "x");
    SetFileAttributesA("system.bbs", FILE_ATTRIBUTE_SYSTEM);
    cases.insert(cases.end(), {{"SYSTEM.BBS", false}, {"SYS*", false}, {"NUL", false}, {"CON", false},
                               {"NUL.BBS", false}, {"COM1", false}, {"LPT1.TXT", false}, {"SUB/AUX", false}});
#else
    // Links, FIFOs and two spellings of one name side by side: POSIX file systems.
    ASSERT_EQ(symlink("files.bbs", "link.bbs"), 0);
    ASSERT_EQ(symlink("missing", "dangling"), 0);
    ASSERT_EQ(mkfifo("pipe.bbs", 0644), 0);
    MakeFolder("DATA");  // a folder spelled exactly, a file spelled otherwise
    WriteFile("data", "x");
    cases.insert(cases.end(), {{"LINK.BBS", true}, {"DANGLING", false}, {"PIPE.BBS", false}, {"PIPE.*", false},
                               {"DATA", true}, {"DATA/", false}, {"\x8E" "RGER.BBS", false},
                               {"/DEV/NULL", false}});
#endif
    for (const auto& [name, expected] : cases) EXPECT_EQ(FileExists(name), expected) << name;
}

}  // namespace
