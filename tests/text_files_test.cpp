// The text files on real files in a temporary folder: where a line of the input
// ends and which bytes it holds, when the input is at its end, how the output
// listing is created and written, and which names the existence test accepts.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/run_program.hpp"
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
        ConsoleStartPlain(25, 80);
        char* cwd = getcwd(nullptr, 0);
        saved_ = cwd;
        free(cwd);
        ASSERT_EQ(chdir(dir_.path().c_str()), 0);
    }
    void TearDown() override
    {
        CloseAll();
        ASSERT_EQ(chdir(saved_.c_str()), 0);
    }
    TempDir dir_;
    std::string saved_;
};


// ----- The line reader -----

struct ReadCase {
    std::string what;
    Str bytes;
    std::vector<Str> lines;  // every line read while AtEnd gave false
    int error = 62;          // 62: the input ended, and one read more stops with 62
};

// A file whose byte at crIndex is a CR, followed by after; the lines before it are
// of ordinary length, the line that the CR ends fills up to it.
ReadCase CrAt(std::string what, std::size_t crIndex, const Str& after, std::vector<Str> linesAfter)
{
    ReadCase c{std::move(what), "", {}, 62};
    while (crIndex - c.bytes.size() > 30000) {
        c.lines.push_back(Repeat('a', 20000));
        c.bytes += c.lines.back() + "\r\n";
    }
    c.lines.push_back(Repeat('b', crIndex - c.bytes.size()));
    c.bytes += c.lines.back() + "\r" + after;
    for (auto& l : linesAfter) c.lines.push_back(std::move(l));
    return c;
}

// Reads the whole file as the driver does; fills lines and gives the error number
// of the stop, checking that once AtEnd is true it stays so and a read gives 62.
int ReadAll(const std::string& name, std::vector<Str>& lines)
{
    const auto stop = StopOf([&] {
        OpenInput(input, name);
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
        {"CR LF", "one\r\ntwo\r\n", {"one", "two"}},
        {"empty lines", "\r\n\r\n", {"", ""}},
        {"lone CR", "one\rtwo\r", {"one", "two"}},
        {"CR CR LF", "one\r\r\ntwo\r\n", {"one", "", "two"}},
        {"CR CR at the end", "one\r\r", {"one", ""}},
        {"LF is an ordinary byte", "one\ntwo\n\r\n", {"one\ntwo\n"}},
        {"LF CR", "one\n\rtwo", {"one\n", "two"}},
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
        {"LF-only lines longer than MaxStringLength", Repeat('x', 20000) + "\n" + Repeat('y', 20000) + "\n", {}, 15},
    };
    // The reader works in blocks; a line end or a mark may fall on a block edge.
    for (std::size_t block : {std::size_t{128}, std::size_t{256 * 1024}}) {
        const std::string at = " at " + std::to_string(block);
        cases.push_back(CrAt("CR LF split" + at, block - 1, "\nnext\r\n", {"next"}));
        cases.push_back(CrAt("CR, then the mark" + at, block - 1, mark + "next\r\n", {}));
        cases.push_back(CrAt("lone CR" + at, block - 1, "next", {"next"}));
        cases.push_back(CrAt("CR CR LF split" + at, block - 1, "\r\nnext", {"", "next"}));
        cases.push_back(CrAt("CR as the last byte" + at, block - 1, "", {}));
        cases.push_back(CrAt("CR LF ending one block early" + at, block - 2, "\nnext", {"next"}));
    }
    const Str half = Repeat('h', 30000);
    cases.push_back({"lines spanning blocks", Repeat('a', 32000) + "\r\n" + half + "\r\n" + half + "\r\n" + half,
                     {Repeat('a', 32000), half, half, half}});
    cases.push_back({"mark in a later block",
                     Repeat('a', 32000) + "\r\n" + Repeat('b', 32000) + "\r\n" + half + mark + "\r\nnever\r\n",
                     {Repeat('a', 32000), Repeat('b', 32000), half}});
    cases.push_back({"text in the blocks after the mark", "one\r\n" + mark + Repeat(half + "\r\n", 3), {"one"}});
    cases.push_back({"too long line spanning blocks",
                     Repeat('a', 32750) + "\r\n" + Repeat('b', 32750) + "\r\n" + Repeat('c', 32751) + "\r\n",
                     {Repeat('a', 32750), Repeat('b', 32750)}, 15});

    for (const auto& c : cases) {
        WriteFile("in.bbs", c.bytes);
        std::vector<Str> lines;
        const int error = ReadAll("in.bbs", lines);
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

struct StopCase {
    const char* what;
    std::function<void()> op;
    int error;
};

TEST_F(TextFiles, OpeningAndMisuseStops)
{
    WriteFile("files.bbs", "@C:\\\r\n");
    ASSERT_EQ(mkdir("folder", 0755), 0);
    const StopCase cases[] = {
        {"input name with ?", [] { OpenInput(input, "FILES.BB?"); }, 64},
        {"input name with *", [] { OpenInput(input, "*.BBS"); }, 64},
        {"empty input name", [] { OpenInput(input, ""); }, 64},
        {"missing input", [] { OpenInput(input, "MISSING.BBS"); }, 53},
        {"input in a missing folder", [] { OpenInput(input, "NOWHERE/FILES.BBS"); }, 76},
        {"input that is a folder", [] { OpenInput(input, "FOLDER"); }, 75},
        {"input that is a device", [] { OpenInput(input, "/dev/null"); }, 75},
        {"empty output name", [] { OpenOutput(output, ""); }, 64},
        {"output name with *", [] { OpenOutput(output, "*.dir"); }, 64},
        {"output name with ?", [] { OpenOutput(output, "files.di?"); }, 64},
        {"output in a missing folder", [] { OpenOutput(output, "nowhere/files.dir"); }, 76},
        {"output that is a folder", [] { OpenOutput(output, "folder"); }, 75},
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
    struct stat st;
    ASSERT_EQ(stat("files.dir", &st), 0);
    EXPECT_EQ(st.st_size, 0);
    CloseAll();
    EXPECT_EQ(ReadFile("files.dir"), "");
    EXPECT_FALSE(PathExists("FILES.DIR"));
}

TEST_F(TextFiles, OpenOutputCreatesAMissingFileUnderTheSpellingTyped)
{
    ASSERT_EQ(mkdir("Lists", 0755), 0);
    OpenOutput(output, "lists/New.Dir");
    CloseAll();
    EXPECT_TRUE(PathExists("Lists/New.Dir"));
    EXPECT_EQ(ReadFile("Lists/New.Dir"), "");
    EXPECT_FALSE(PathExists("Lists/NEW.DIR"));
    EXPECT_FALSE(PathExists("lists"));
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

int OpenDescriptors()
{
    int n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
    return n;
}

TEST_F(TextFiles, CloseAllClosesInputAndOutput)
{
    WriteFile("files.bbs", "one\r\n");
    const int before = OpenDescriptors();
    OpenInput(input, "FILES.BBS");
    OpenOutput(output, "out.dir");
    WriteText(output, "x");
    EXPECT_EQ(OpenDescriptors(), before + 2);
    CloseAll();
    EXPECT_EQ(OpenDescriptors(), before);
    EXPECT_EQ(ReadFile("out.dir"), "x");
    EXPECT_EQ(ReadFile("files.bbs"), "one\r\n");
}

// ----- Names -----

struct LookupCase {
    const char* what;
    std::vector<std::pair<std::string, std::string>> files;  // created: name, content
    const char* name;                                          // opened, as typed
    const char* expected;                                      // first line read; none: not found
};

TEST_F(TextFiles, NamesFindTheirFilesInLookupOrder)
{
    const LookupCase cases[] = {
        {"lower-case file", {{"files.bbs", "lower"}}, "FILES.BBS", "lower"},
        {"spelling typed first", {{"files.bbs", "lower"}, {"FILES.BBS", "upper"}}, "files.bbs", "lower"},
        {"upper-cased spelling next", {{"files.bbs", "lower"}, {"FILES.BBS", "upper"}}, "Files.bbs", "upper"},
        {"lowest spelling when none is typed", {{"files.bbs", "lower"}, {"Files.bbs", "mixed"}}, "FILES.BBS", "mixed"},
        {"the first regular file", {{"Files.bbs/inner", "folder"}, {"files.bbs", "lower"}}, "FILES.BBS", "lower"},
        {"folder and file", {{"Sub/Inner.Txt", "inner"}}, "SUB/INNER.TXT", "inner"},
        // Bytes above 127 are equal or not: "\x84" and "\x8E" are not the same letter.
        {"high byte as typed", {{"\x84rger.bbs", "umlaut"}}, "\x84RGER.BBS", "umlaut"},
        {"high byte of another letter", {{"\x84rger.bbs", "umlaut"}}, "\x8E" "RGER.BBS", nullptr},
        {"UTF-8 look-alike", {{"\xC3\xA4.bbs", "a umlaut"}}, "\xC3\xA5.bbs", nullptr},
    };
    for (const auto& c : cases) {
        TempDir here;
        for (const auto& [name, content] : c.files) {
            if (const auto slash = name.find('/'); slash != std::string::npos)
                mkdir((here.path() + "/" + name.substr(0, slash)).c_str(), 0755);
            WriteFile(here / name, content + "\r\n");
        }
        ASSERT_EQ(chdir(here.path().c_str()), 0);
        std::vector<Str> lines;
        EXPECT_EQ(ReadAll(c.name, lines), c.expected ? 62 : 53) << c.what;
        EXPECT_EQ(lines, c.expected ? std::vector<Str>{c.expected} : std::vector<Str>{}) << c.what;
        ASSERT_EQ(chdir(dir_.path().c_str()), 0);
    }
}

TEST_F(TextFiles, FileExistsCountsNormalFilesOnly)
{
    WriteFile("files.bbs", "x");
    WriteFile(".hidden", "x");
    ASSERT_EQ(mkdir("onlydir", 0755), 0);
    ASSERT_EQ(mkdir("Sub", 0755), 0);
    WriteFile("Sub/Inner.txt", "x");
    ASSERT_EQ(mkdir("quiet", 0755), 0);
    WriteFile("quiet/.secret", "x");
    ASSERT_EQ(mkdir("quiet/inside", 0755), 0);
    ASSERT_EQ(symlink("files.bbs", "link.bbs"), 0);
    ASSERT_EQ(symlink("missing", "dangling"), 0);
    ASSERT_EQ(mkfifo("pipe.bbs", 0644), 0);
    ASSERT_EQ(mkdir("DATA", 0755), 0);  // a folder spelled exactly, a file spelled otherwise
    WriteFile("data", "x");
    ASSERT_EQ(mkdir("nodot", 0755), 0);
    WriteFile("nodot/readme", "x");
    WriteFile("\x84rger.bbs", "x");

    const std::pair<const char*, bool> cases[] = {
        {"FILES.BBS", true},       {"FILES.B?S", true},     {"?ILES.BBS", true},   {"F*", true},
        {"*.BBS", true},           {"*.*", true},           {"*", true},           {"FILES.BB", false},
        {"FILES.BBSX", false},     {"MISSING.BBS", false},  {"", false},           {".HIDDEN", false},
        {".H*", false},            {"*HIDDEN", false},      {"ONLYDIR", false},    {"ONLY*", false},
        {"LINK.BBS", true},        {"DANGLING", false},     {"PIPE.BBS", false},   {"PIPE.*", false},
        {"SUB/INNER.TXT", true},   {"SUB/I*", true},        {"SUB", false},        {"SUB/", false},
        {"NOSUCH/FILES.BBS", false}, {"QUIET/*.*", false},  {"QUIET/*", false},    {"DATA", true},
        {"NODOT/*.*", true},       {"NODOT/*", true},       {"NODOT/R?ADME", true}, {"\x84RGER.BBS", true},
        {"\x8E" "RGER.BBS", false}, {"\x84R*", true},     {"\x8E*", false},     {"DATA/", false},
    };
    for (const auto& [name, expected] : cases) EXPECT_EQ(FileExists(name), expected) << name;
    EXPECT_TRUE(FileExists(UCase(dir_ / "files.bbs")));
    EXPECT_FALSE(FileExists(UCase(dir_ / "onlydir")));
    EXPECT_FALSE(FileExists("/DEV/NULL"));
}

}  // namespace
