// The program in a real terminal (a tmux pane): what a person sees, the keys typed,
// the break signals, and the terminal as the program leaves it. The expected screen
// is always the plain display of the same run with standard output a pipe, so the
// live display and the plain display check each other.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "tests/support/listings.hpp"
#include "tests/support/process_state.hpp"
#include "tests/support/run_program.hpp"
#include "tests/support/tmux_pane.hpp"
#include "tests/support/wait.hpp"
#include "sys/characters.hpp"
#include "sys/system.hpp"

namespace {

using namespace std::chrono_literals;

struct Size {
    int rows;
    int cols;
};
// The screen the program shows when it cannot take the terminal's size.
constexpr Size DefaultSize{sys::DefaultDisplaySize.rows, sys::DefaultDisplaySize.cols};

void PrintTo(Size size, std::ostream* os) { *os << size.cols << "x" << size.rows; }

using Files = std::vector<std::pair<std::string, std::string>>;


void WriteFiles(const TempDir& dir, const Files& files)
{
    for (const auto& [name, bytes] : files) WriteFile(dir / name, bytes);
}

std::vector<std::string> Rows(const std::string& display, int rows)
{
    std::vector<std::string> result;
    std::size_t start = 0;
    while (start < display.size()) {
        const std::size_t end = display.find('\n', start);
        result.push_back(display.substr(start, end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    result.resize(static_cast<std::size_t>(rows));
    return result;
}


std::size_t CountLines(const std::string& listing)
{
    std::size_t n = 0;
    for (std::size_t p = listing.find("\r\n"); p != std::string::npos; p = listing.find("\r\n", p + 2)) ++n;
    return n;
}

PaneOptions InPane(const TempDir& dir, const std::vector<std::string>& args, Size size = {25, 80})
{
    PaneOptions options;
    options.rows = size.rows;
    options.cols = size.cols;
    options.directory = dir.path();
    options.args = args;
    return options;
}

// Types keys into a pane that holds its program back, waits until the terminal has
// echoed the last of them (so all stand in its input queue), then starts the program.
void TypeAhead(const TmuxPane& pane, const std::vector<std::string>& keys)
{
    if (!keys.empty()) {
        pane.SendKeys(keys);
        const std::string echo = keys.back() == "Escape" ? "^[" : keys.back();
        ASSERT_TRUE(pane.WaitForScreen([&](const std::vector<std::string>& rows) {
            return rows[0].size() >= echo.size() && rows[0].compare(rows[0].size() - echo.size(), echo.size(), echo) == 0;
        })) << "the keys typed ahead were not echoed";
    }
    pane.Release();
}

void WaitForEnd(const TmuxPane& pane) { ASSERT_TRUE(pane.WaitForEnd()) << "the program did not end"; }

// The cursor is shown again, at the model's cursor (counted from 1; a column of 0
// means just after the text of that row); the terminal has its settings back and
// never went to the alternate screen.
void ExpectRestored(const TmuxPane& pane, int row, int col)
{
    const auto screen = pane.Capture();
    if (col == 0) col = static_cast<int>(screen[static_cast<std::size_t>(row - 1)].size()) + 1;
    EXPECT_EQ(pane.Format("#{cursor_flag}"), "1") << "cursor hidden";
    EXPECT_EQ(pane.Format("#{alternate_on}"), "0") << "alternate screen";
    EXPECT_EQ(pane.FormatNumber("#{cursor_y}") + 1, row) << "cursor row";
    EXPECT_EQ(pane.FormatNumber("#{cursor_x}") + 1, col) << "cursor column";
    EXPECT_FALSE(pane.SttyBefore().empty());
    EXPECT_EQ(pane.SttyAfter(), pane.SttyBefore()) << "terminal settings not restored";
}

// Waits until the file exists and holds at least one byte.
bool WaitForBytes(const std::string& path, std::chrono::milliseconds timeout)
{
    return WaitFor([&] {
        struct stat st;
        return stat(path.c_str(), &st) == 0 && st.st_size > 0;
    }, timeout);
}

// The digits of a progress row: a blank, the count, blanks, "lines translated.";
// empty when the row is not one.
std::string ProgressDigits(const std::string& row)
{
    const std::string text = "lines translated.";
    const std::size_t end = row.find_first_not_of("0123456789", 1);
    if (row.empty() || row[0] != ' ' || end == 1 || end == std::string::npos || row[end] != ' ') return {};
    const std::size_t words = row.find_first_not_of(' ', end);
    if (words == std::string::npos || row.compare(words, std::string::npos, text) != 0) return {};
    return row.substr(1, end - 1);
}

// A long run: a listing of a million lines and its full translation.
struct LongRun {
    TempDir dir;
    std::string translation;
    std::vector<std::string> display;
    LongRun()
    {
        const std::string listing = ShortEntries(1000000);
        TempDir reference;
        WriteFile(reference / "BIG.BBS", listing);
        display = Rows(RunProgram({"BIG.BBS", "BIG.DIR"}, In(reference)).display, 25);
        translation = ReadFile(reference / "BIG.DIR");
        WriteFile(dir / "BIG.BBS", listing);
    }
};

// The long run has ended as the run without a terminal did, with "Done.": status 0,
// the pane showing its plain display, the whole translation written, and the
// terminal given back, the cursor below "Done.".
void ExpectFinishedWhole(const TmuxPane& pane, const LongRun& run, const std::string& written)
{
    WaitForEnd(pane);
    EXPECT_EQ(pane.Status(), 0);
    EXPECT_EQ(pane.Capture(), run.display);
    EXPECT_TRUE(SameBytes(written, run.translation));
    ExpectRestored(pane, 9, 1);
}

// ---------------------------------------------------------------------------------
// Same screen: the pane after the end equals the plain display of the same run.

struct ScreenCase {
    const char* name;
    Files files;
    std::vector<std::string> args;
    std::vector<std::string> keys;  // typed before the program starts
    int status;
    int cursorRow;  // the model's cursor at the end, counted from 1
    int cursorCol;  // 0: just after the text of that row
};

const std::vector<ScreenCase>& ScreenCases()
{
    static const std::string small = ShortEntries(10);
    static const std::vector<ScreenCase> cases = {
        // A hundred thousand lines: the last count is shown although the display
        // is repainted only now and then.
        {"finished", {{"BIG.BBS", ShortEntries(100000)}}, {"BIG.BBS", "BIG.DIR"}, {}, 0, 9, 1},
        {"usage block", {}, {}, {}, 1, 10, 1},
        {"too many parameters", {}, {"A.BBS", "B.DIR", "C"}, {}, 1, 4, 1},
        {"input not found", {}, {"NONE.BBS", "OUT.DIR"}, {}, 1, 4, 1},
        {"empty input", {{"EMPTY.BBS", ""}}, {"EMPTY.BBS", "OUT.DIR"}, {}, 1, 7, 1},
        {"header without @", {{"NOAT.BBS", "c:\\files\r\n"}}, {"NOAT.BBS", "OUT.DIR"}, {}, 1, 7, 1},
        {"same file", {{"S.BBS", small}}, {"S.BBS", "S.BBS"}, {}, 1, 8, 1},
        {"line not in PCBoard layout",
         {{"BAD.BBS", FirstLines(small, 3) + "SHORT.ZIP 12 01-02-95\r\n" + small.substr(FirstLines(small, 3).size())}},
         {"BAD.BBS", "OUT.DIR"}, {}, 1, 11, 1},
        // The report ends inside its row: the line is ended after it.
        {"run-time error", {{"S.BBS", small}}, {"S*.BBS", "OUT.DIR"}, {}, 64, 8, 1},
        {"escape", {{"S.BBS", small}}, {"S.BBS", "OUT.DIR"}, {"a", "b", "c", "d", "Escape"}, 0, 8, 1},
    };
    return cases;
}

std::unique_ptr<TmuxPane> RunCase(const ScreenCase& c, Size size, bool pipe, const TempDir& dir,
                                  Build build = Build::Posix)
{
    WriteFiles(dir, c.files);
    PaneOptions options = InPane(dir, c.args, size);
    options.build = build;
    options.keysAhead = static_cast<int>(c.keys.size());
    options.hold = true;
    options.stdoutToPipe = pipe;
    auto pane = std::make_unique<TmuxPane>(options);
    TypeAhead(*pane, c.keys);
    WaitForEnd(*pane);
    return pane;
}

// Each build's program: the Windows one under wine, in a Windows console of the
// pane's size.
class SameScreen : public testing::TestWithParam<std::tuple<Build, Size>> {
protected:
    void SetUp() override
    {
        if (std::get<0>(GetParam()) == Build::Windows && Builds().back() != Build::Windows)
            GTEST_SKIP() << "this build was given no Windows program";
    }
};

TEST_P(SameScreen, PaneShowsThePlainDisplayOfTheSameRun)
{
    const auto [build, size] = GetParam();
    for (const ScreenCase& c : ScreenCases()) {
        SCOPED_TRACE(c.name);
        TempDir liveDir, plainDir;
        const auto live = RunCase(c, size, false, liveDir, build);
        const auto plain = RunCase(c, size, true, plainDir, build);
        EXPECT_EQ(live->Status(), c.status);
        EXPECT_EQ(plain->Status(), c.status);
        EXPECT_EQ(live->Capture(), Rows(plain->PipedDisplay(), size.rows));
        ExpectRestored(*live, c.cursorRow, c.cursorCol);
    }
}

std::string BuildAndSize(const testing::TestParamInfo<std::tuple<Build, Size>>& param)
{
    const auto [build, size] = param.param;
    return NameOf(build) + "_" + std::to_string(size.cols) + "x" + std::to_string(size.rows);
}

INSTANTIATE_TEST_SUITE_P(Sizes, SameScreen,
                         testing::Combine(testing::Values(Build::Posix), testing::Values(Size{25, 80}, Size{40, 120})),
                         BuildAndSize);
INSTANTIATE_TEST_SUITE_P(WindowsConsole, SameScreen,
                         testing::Combine(testing::Values(Build::Windows), testing::Values(Size{25, 80})), BuildAndSize);

TEST(TerminalSize, ColumnsFollowTheTerminal)
{
    // "Error: " and the name fit on one row of 120 columns, the rest goes to the next.
    const std::string name(100, 'N');
    TempDir dir;
    TmuxPane pane(InPane(dir, {name, "OUT.DIR"}, {40, 120}));
    WaitForEnd(pane);
    EXPECT_EQ(pane.Status(), 1);
    const auto rows = pane.Capture();
    EXPECT_EQ(rows[2], "Error: " + name);
    EXPECT_EQ(rows[3], " file not found.");
    ExpectRestored(pane, 5, 1);
}

// A terminal exactly as wide as the last progress line, whose count is the first
// with one digit more than the count before: the line fills its row, so its line end
// moves the cursor down a row more, and "Done." stands on row 9.
TEST(TerminalSize, ALastCountAsWideAsTheRowLeavesAnEmptyRowBeforeDone)
{
    for (const int lines : {10, 100}) {
        const int cols = static_cast<int>(std::to_string(lines).size()) + 20;
        SCOPED_TRACE(std::to_string(lines) + " lines, " + std::to_string(cols) + " columns");
        TempDir dir;
        WriteFile(dir / "S.BBS", ShortEntries(lines));
        TmuxPane pane(InPane(dir, {"S.BBS", "S.DIR"}, {25, cols}));
        WaitForEnd(pane);
        EXPECT_EQ(pane.Status(), 0);
        const auto rows = pane.Capture();
        EXPECT_EQ(rows[6], " " + std::to_string(lines) + "  lines translated.");
        EXPECT_EQ(rows[8], "Done.");
        ExpectRestored(pane, 10, 1);
    }
}

// Tests run against each build's program.
class EachBuild : public testing::TestWithParam<Build> {};

std::string BuildName(const testing::TestParamInfo<Build>& param) { return NameOf(param.param); }

// What the program draws on a pty of the given size that is its standard output.
struct PtyRun {
    ProgramResult result;
    std::string drawn;
};

PtyRun RunOnPty(const TempDir& dir, const std::vector<std::string>& args, Size size, std::function<void()> beforeExec)
{
    PtyRun run;
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) throw std::runtime_error("no pty");
    const winsize reported{static_cast<unsigned short>(size.rows), static_cast<unsigned short>(size.cols), 0, 0};
    ioctl(master, TIOCSWINSZ, &reported);
    const std::string terminal = ptsname(master);
    std::atomic<bool> ended{false};
    std::atomic<int> pid{0};
    bool tooMuch = false;
    // Many times the largest screen drawn whole (1,000 by 1,000 cells).
    constexpr std::size_t mostDrawn = std::size_t{16} << 20;
    // Takes what the program draws, until it has ended and all it drew is read; ends
    // a program that draws more than that.
    std::thread reader([&] {
        char bytes[65536];
        for (;;) {
            struct pollfd ready {master, POLLIN, 0};
            const int events = poll(&ready, 1, 10);
            const bool over = ended;
            const ssize_t n = events > 0 ? read(master, bytes, sizeof bytes) : 0;
            if (n > 0 && !tooMuch) run.drawn.append(bytes, static_cast<std::size_t>(n));
            if (run.drawn.size() > mostDrawn && !tooMuch && pid != 0) {
                tooMuch = true;
                kill(pid, SIGKILL);
            }
            if (n <= 0 && over) return;
            if (n < 0) std::this_thread::sleep_for(1ms);  // no side of the pty is open yet
        }
    });
    ProgramOptions options = In(dir, [&] {
        const int fd = open(terminal.c_str(), O_RDWR | O_NOCTTY);
        dup2(fd, STDOUT_FILENO);
        close(fd);
        if (beforeExec) beforeExec();
    });
    options.whileRunning = [&](int running) { pid = running; };
    run.result = RunProgram(args, options);
    ended = true;
    reader.join();
    if (tooMuch) ADD_FAILURE() << "the program drew more than " << mostDrawn << " bytes";
    close(master);
    return run;
}

// A terminal that reports more than 1,000 rows or columns shows no such screen: the
// program takes it as 25 by 80, and a 65535 by 65535 one runs in 1 GiB of address
// space.
TEST(TerminalSize, MoreThanAThousandRowsOrColumnsAreTakenAs25By80)
{
    struct HugeCase {
        Size reported;
        Size model;
    };
    const HugeCase cases[] = {
        {{65535, 65535}, DefaultSize}, {{1001, 80}, DefaultSize}, {{30, 1001}, DefaultSize}, {{1000, 1000}, {1000, 1000}}};
    TempDir reference;
    WriteFile(reference / "S.BBS", ShortEntries(3));
    ASSERT_EQ(RunProgram({"S.BBS", "S.DIR"}, In(reference)).status, 0);
    for (const HugeCase& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.reported));
        TempDir dir;
        WriteFile(dir / "S.BBS", ShortEntries(3));
        const PtyRun run = RunOnPty(dir, {"S.BBS", "S.DIR"}, c.reported, [] {
#if defined(__SANITIZE_ADDRESS__)
            // AddressSanitizer reserves terabytes of address space and cannot start
            // under the limit: its allocator gets the same cap instead.
            setenv("ASAN_OPTIONS", "allocator_may_return_null=1:max_allocation_size_mb=1024", 1);
#else
            const rlimit limit{rlim_t{1} << 30, rlim_t{1} << 30};
            setrlimit(RLIMIT_AS, &limit);
#endif
        });
        EXPECT_EQ(run.result.status, 0);
        EXPECT_EQ(ReadFile(dir / "S.DIR"), ReadFile(reference / "S.DIR"));
        // Rows are drawn as their number and then their cells: the last row of the
        // model, and no row after it.
        const std::string lastRow = "\x1b[" + std::to_string(c.model.rows) + ";1H";
        const std::size_t last = run.drawn.rfind(lastRow);
        ASSERT_NE(last, std::string::npos);
        EXPECT_EQ(run.drawn.find("\x1b[" + std::to_string(c.model.rows + 1) + ";1H"), std::string::npos);
        EXPECT_EQ(run.drawn.find('\x1b', last + 1) - last - lastRow.size(), static_cast<std::size_t>(c.model.cols));
        EXPECT_NE(run.drawn.find("\x1b[8;1HDone."), std::string::npos);
    }
}

// A window of 1,001 rows, for each build's program: the screen is 25 by 80, so a
// refused line as long as the screen scrolls it, and nothing shows below row 25.
using ThousandRows = EachBuild;

TEST_P(ThousandRows, AWindowOfMoreIsTakenAs25By80)
{
    const std::string listing = "@c:\\files\r\n" + std::string(29, 'a') + std::string(1971, 'b') + "\r\n";
    TempDir dir, reference;
    WriteFile(dir / "S.BBS", listing);
    WriteFile(reference / "S.BBS", listing);
    const ProgramResult plain = RunProgram({"S.BBS", "S.DIR"}, In(reference, GetParam()));
    ASSERT_EQ(plain.status, 1);
    PaneOptions options = InPane(dir, {"S.BBS", "S.DIR"}, {1001, 80});
    options.build = GetParam();
    TmuxPane pane(options);
    WaitForEnd(pane);
    EXPECT_EQ(pane.Status(), 1);
    EXPECT_EQ(pane.Capture(), Rows(plain.display, 1001));
}

// Windows too small for the progress row (row 7), and just large enough: each build's
// program, the Windows one in a console window of the pane's size.
struct SmallWindowCase {
    const char* name;
    int rows;
    std::string listing;
    const char* oldOutput;  // OUT.DIR before the run; nullptr: none
    int status;
    std::vector<std::string> shown;  // the pane's rows; a report's location as "#"
    const char* output;              // OUT.DIR after the run; nullptr: none
    int cursorRow;                   // as for ExpectRestored
    int cursorCol;
};

using SmallWindow = EachBuild;

TEST_P(SmallWindow, StopsBeforeTheOutputIsOpenedOrScrollsTheCount)
{
    const std::string translated = "C:\\FILES\\F0000001.ZIP        1 01-02-95 F0000001.ZIP  A short description\r\n";
    const std::string path = "Path: C:\\FILES\\";
    const std::vector<SmallWindowCase> cases = {
        // The banner has scrolled away; the report follows the "Path: " line, and no
        // output listing is opened: an existing one stays byte for byte. The line end
        // after the report, on the bottom row, scrolls the terminal once more.
        {"6 rows, an existing output", 6, ShortEntries(3), "kept\r\nas it was\r\n", 5,
         {"Writing: OUT.DIR", "", path, "", "Error 5 at pgm-ctr: #", ""}, "kept\r\nas it was\r\n", 6, 1},
        {"6 rows, no output", 6, ShortEntries(3), nullptr, 5,
         {"Writing: OUT.DIR", "", path, "", "Error 5 at pgm-ctr: #", ""}, nullptr, 6, 1},
        // Without a line to count, no progress row is needed: the run finishes.
        {"6 rows, only the header line", 6, ShortEntries(0), "old\r\n", 0,
         {"Reading: S.BBS", "Writing: OUT.DIR", "", path, "Done.", ""}, "", 6, 1},
        // The count on the bottom row: each line end after it scrolls the screen.
        {"7 rows", 7, ShortEntries(1), "old\r\n", 0,
         {"Reading: S.BBS", "Writing: OUT.DIR", "", path, " 1  lines translated.", "Done.", ""}, translated.c_str(),
         7, 1},
    };
    for (const SmallWindowCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        WriteFile(dir / "S.BBS", c.listing);
        if (c.oldOutput != nullptr) WriteFile(dir / "OUT.DIR", c.oldOutput);
        PaneOptions options = InPane(dir, {"S.BBS", "OUT.DIR"}, {c.rows, 80});
        options.build = GetParam();
        TmuxPane pane(options);
        WaitForEnd(pane);
        EXPECT_EQ(pane.Status(), c.status);
        std::vector<std::string> rows = pane.Capture();
        for (auto& row : rows) row = WithoutLocation(row);
        EXPECT_EQ(rows, c.shown);
        EXPECT_EQ(PathExists(dir / "OUT.DIR"), c.output != nullptr);
        if (c.output != nullptr) {
            EXPECT_EQ(ReadFile(dir / "OUT.DIR"), c.output);
        }
        ExpectRestored(pane, c.cursorRow, c.cursorCol);
    }
}

INSTANTIATE_TEST_SUITE_P(Builds, ThousandRows, testing::ValuesIn(Builds()), BuildName);
INSTANTIATE_TEST_SUITE_P(Builds, SmallWindow, testing::ValuesIn(Builds()), BuildName);

// ---------------------------------------------------------------------------------
// Glyphs only: no byte of a listing line or a name acts on the terminal.

struct GlyphCase {
    const char* name;
    std::string line;                // a listing line not in PCBoard layout, or empty
    std::vector<std::string> args;   // used when line is empty
    std::size_t row;                 // counted from 0
    std::string shown;
};

// What a Windows user types for a name's bytes above 127 is their glyphs, which the
// program turns back into the bytes of code page 437.
std::string TypedFor(Build build, const std::string& name)
{
    if (build == Build::Posix) return name;
    std::string typed;
    for (char c : name) typed += static_cast<unsigned char>(c) < 128 ? std::string(1, c) : sys::Cp437Glyphs[static_cast<unsigned char>(c)];
    return typed;
}

using Glyphs = EachBuild;

TEST_P(Glyphs, ControlBytesAndBoxCharactersShowAsGlyphs)
{
    const Build build = GetParam();
    const std::vector<GlyphCase> cases = {
        {"escape sequences and control bytes in a line",
         std::string("X\x1b[2J\x1b]0;title\x07\t\n") + '\0' + "END", {}, 7, "X←[2J←]0;title•○◙ END"},
        {"box characters in a line", "BOX \xC9\xCD\xCD\xBB \xBA\xB3 \xC8\xCD\xCD\xBC", {}, 7, "BOX ╔══╗ ║│ ╚══╝"},
        {"CR, escape sequence and box character in a name", "", {"A\rB\x1b]0;title\x07\xC4.BBS", "OUT.DIR"}, 2,
         "Error: A♪B←]0;TITLE•─.BBS file not found."},
    };
    for (const GlyphCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Files files = {{"G.BBS", "@c:\\files\r\n" + c.line + "\r\n"}};
        std::vector<std::string> args = c.line.empty() ? c.args : std::vector<std::string>{"G.BBS", "OUT.DIR"};
        for (auto& arg : args) arg = TypedFor(build, arg);
        TempDir liveDir, plainDir;
        WriteFiles(liveDir, files);
        WriteFiles(plainDir, files);
        PaneOptions options = InPane(liveDir, args);
        options.build = build;
        options.hold = true;
        TmuxPane pane(options);
        const std::string title = pane.Format("#{pane_title}");
        pane.Release();
        WaitForEnd(pane);
        const auto rows = pane.Capture();
        EXPECT_EQ(rows[c.row], c.shown);
        EXPECT_EQ(rows, Rows(RunProgram(args, In(plainDir, build)).display, 25));
        EXPECT_EQ(pane.Format("#{pane_title}"), title);
        EXPECT_EQ(pane.Status(), 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Builds, Glyphs, testing::ValuesIn(Builds()), BuildName);

// ---------------------------------------------------------------------------------
// Keys typed ahead stay queued and are taken one per line.

struct KeysCase {
    const char* name;
    std::vector<std::string> keys;
    int stopCount;  // the count shown when Escape stops the run; 0: the run finishes
    // wine turns the terminal's Ctrl+C into the console's Ctrl+C event, never a key.
    bool onWindows = true;
};

using Keys = EachBuild;

TEST_P(Keys, TypedAheadAreTakenOnePerLine)
{
    const Build build = GetParam();
    const std::vector<KeysCase> cases = {
        {"four letters then Escape", {"a", "b", "c", "d", "Escape"}, 5},
        {"sequences and Alt then Escape", {"Up", "F1", "F12", "Home", "NPage", "M-x", "Escape"}, 7},
        {"sequences and Alt", {"Up", "F1", "F12", "Home", "NPage", "M-x", "z"}, 0},
        {"sequences, Alt and Ctrl+C then Escape", {"Up", "F1", "Home", "NPage", "M-x", "C-c", "Escape"}, 7, false},
        {"sequences, Alt and Ctrl+C", {"Up", "F1", "Home", "NPage", "M-x", "C-c", "z"}, 0, false},
    };
    // Long enough to span several input blocks: a stop on the fifth line keeps only
    // the four lines before it.
    const int lines = 20000;
    const std::string listing = ShortEntries(lines);
    TempDir reference;
    WriteFile(reference / "K.BBS", listing);
    RunProgram({"K.BBS", "K.DIR"}, In(reference, build));
    const std::string translation = ReadFile(reference / "K.DIR");
    ASSERT_EQ(CountLines(translation), static_cast<std::size_t>(lines));

    for (const KeysCase& c : cases) {
        if (build == Build::Windows && !c.onWindows) continue;
        SCOPED_TRACE(c.name);
        TempDir dir;
        WriteFile(dir / "K.BBS", listing);
        // Without the terminal's signal keys, Ctrl+C typed ahead stays in its queue.
        PaneOptions options = InPane(dir, {"K.BBS", "K.DIR"});
        options.setup = "stty -isig";
        options.build = build;
        options.keysAhead = static_cast<int>(c.keys.size());
        options.hold = true;
        TmuxPane pane(options);
        TypeAhead(pane, c.keys);
        WaitForEnd(pane);
        EXPECT_EQ(pane.Status(), 0);
        const auto rows = pane.Capture();
        ExpectStoppedAtOrDone(rows, ReadFile(dir / "K.DIR"), translation, c.stopCount);
        if (c.stopCount > 0) {
            for (std::size_t r = 8; r < rows.size(); ++r) EXPECT_EQ(rows[r], "") << "row " << r + 1;
            ExpectRestored(pane, 8, 1);
        } else {
            EXPECT_EQ(rows[6], " " + std::to_string(lines) + "  lines translated.");
            ExpectRestored(pane, 9, 1);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Builds, Keys, testing::ValuesIn(Builds()), BuildName);

// (The POSIX program's: wine never gives Ctrl+C as a key.)
TEST(KeysOnPosix, CtrlCDuringTheRunIsAnOrdinaryKey)
{
    LongRun run;
    TmuxPane pane(InPane(run.dir, {"BIG.BBS", "BIG.DIR"}));
    const int pid = pane.ProgramPid();
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(WaitForBytes(run.dir / "BIG.DIR", 60s));
    // Stopped, the program cannot take the key before it stands in the terminal's
    // queue; had the terminal kept its signal keys, Ctrl+C would never get there.
    ASSERT_EQ(kill(pid, SIGSTOP), 0);
    ASSERT_TRUE(WaitFor([&] { return ProcessState(pid) == 'T'; })) << "the run ended before it could be stopped";
    pane.SendKeys({"C-c"});
    const int tty = open(pane.Tty().c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(tty, 0);
    int queued = 0;
    WaitFor([&] { return ioctl(tty, FIONREAD, &queued) == 0 && queued != 0; });
    close(tty);
    EXPECT_EQ(queued, 1) << "Ctrl+C did not reach the terminal's input queue as a byte";
    kill(pid, SIGCONT);
    WaitForEnd(pane);
    EXPECT_EQ(pane.Status(), 0);
    EXPECT_EQ(pane.Capture(), run.display);
    EXPECT_TRUE(SameBytes(ReadFile(run.dir / "BIG.DIR"), run.translation));
    ExpectRestored(pane, 9, 1);
}

// ---------------------------------------------------------------------------------
// Break: a signal during a long run ends it quietly. The Windows program's break
// events are not tested here: wine has no Ctrl+Break, sends no close, logoff or
// shutdown event, and ends a wine process at once on SIGTERM or SIGHUP.

class Break : public testing::TestWithParam<int> {};

TEST_P(Break, SignalEndsTheRunQuietly)
{
    LongRun run;
    TmuxPane pane(InPane(run.dir, {"BIG.BBS", "BIG.DIR"}));
    const int pid = pane.ProgramPid();
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(WaitForBytes(run.dir / "BIG.DIR", 60s));
    ASSERT_EQ(kill(pid, GetParam()), 0);
    WaitForEnd(pane);
    EXPECT_EQ(pane.Status(), 0);

    const auto rows = pane.Capture();
    ASSERT_NE(rows[7], "Done.") << "the run finished before the signal came";
    // Rows 1 to 6 as always, the progress line, and nothing after it.
    EXPECT_EQ(std::vector<std::string>(rows.begin(), rows.begin() + 6),
              std::vector<std::string>(run.display.begin(), run.display.begin() + 6));
    const std::string digits = ProgressDigits(rows[6]);
    ASSERT_FALSE(digits.empty()) << rows[6];
    for (std::size_t r = 7; r < rows.size(); ++r) EXPECT_EQ(rows[r], "") << "row " << r + 1;

    // The break is taken at the next line's count (the cursor at column 1): the output
    // listing holds every line shown. Or, when the signal came between the count and
    // the text after it, at the text: the line shown is not translated yet, and the
    // line is ended after the count, so the cursor stands on the next row.
    const std::size_t shown = std::stoul(digits);
    const std::string output = ReadFile(run.dir / "BIG.DIR");
    const std::size_t lines = CountLines(output);
    const bool atTheCount = pane.FormatNumber("#{cursor_y}") == 6;
    EXPECT_EQ(lines + (atTheCount ? 0 : 1), shown) << lines << " lines written, " << shown << " shown";
    EXPECT_TRUE(SameBytes(output, FirstLines(run.translation, lines)));
    ExpectRestored(pane, atTheCount ? 7 : 8, 1);
}

INSTANTIATE_TEST_SUITE_P(Signals, Break, testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const testing::TestParamInfo<int>& signal) {
                             return std::string(signal.param == SIGINT ? "SIGINT" : signal.param == SIGTERM ? "SIGTERM" : "SIGHUP");
                         });

// ---------------------------------------------------------------------------------
// Held runs: the output listing is a FIFO that the test reads only as far as it
// chooses, so that on any machine the run is still going until the test lets it end.

class HeldOutput {
public:
    explicit HeldOutput(const std::string& path) : path_(path)
    {
        if (mkfifo(path.c_str(), 0644) != 0) throw std::runtime_error("mkfifo " + path);
        fd_ = open(path.c_str(), O_RDONLY | O_NONBLOCK);
        if (fd_ < 0) throw std::runtime_error("open " + path);
    }
    ~HeldOutput() { close(fd_); }
    HeldOutput(const HeldOutput&) = delete;
    HeldOutput& operator=(const HeldOutput&) = delete;

    // Lets the program go on, a FIFO's worth at a time, until test() holds; false
    // when the program closed its output first, after a minute, or once it wrote
    // more than any translation of a test (a program that writes without end).
    bool ReadUntil(const std::function<bool()>& test)
    {
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        while (!test()) {
            if (ended_ || std::chrono::steady_clock::now() >= deadline || bytes_.size() > MostHeld) return false;
            ReadSome();
        }
        return true;
    }
    // Reads until the program has closed its output; false after a minute.
    bool ReadToEnd() { return ReadUntil([&] { return ended_; }); }
    // What the program wrote so far.
    const std::string& Bytes() const { return bytes_; }
    // The FIFO takes nothing more (a writer of its own finds no room): the program
    // cannot write until the test reads.
    bool Full() const
    {
        const int probe = open(path_.c_str(), O_WRONLY | O_NONBLOCK);
        if (probe < 0) return false;
        struct pollfd room {probe, POLLOUT, 0};
        const bool full = poll(&room, 1, 0) == 0;
        close(probe);
        return full;
    }

private:
    // Several times the translation of the longest listing of these tests.
    static constexpr std::size_t MostHeld = std::size_t{512} << 20;

    void ReadSome()
    {
        struct pollfd ready {fd_, POLLIN, 0};
        if (poll(&ready, 1, 10) <= 0) return;
        char buffer[65536];
        const ssize_t n = read(fd_, buffer, sizeof buffer);
        if (n > 0) bytes_.append(buffer, static_cast<std::size_t>(n));
        if (n == 0) ended_ = true;  // the writer has gone (a FIFO never written reports no end)
    }

    std::string path_;
    int fd_ = -1;
    std::string bytes_;
    bool ended_ = false;
};

// Every thread of the process sleeps waiting for its output (in a poll or a write to
// a pipe) or for another of its threads (Linux /proc).
bool WaitsForOutput(int pid)
{
    const std::string task = "/proc/" + std::to_string(pid) + "/task";
    std::error_code error;
    bool any = false;
    for (const auto& thread : std::filesystem::directory_iterator(task, error)) {
        const std::string channel = WaitChannelIn(thread.path());
        if (StateIn(thread.path()) != 'S') return false;
        if (channel.find("poll") == std::string::npos && channel.find("pipe") == std::string::npos &&
            channel.find("futex") == std::string::npos)
            return false;
        any = true;
    }
    return any;
}

// The pane's terminal seen from outside: its modes, its size and the bytes typed
// that nobody has read yet.
class Terminal {
public:
    explicit Terminal(const std::string& tty) : fd_(open(tty.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK)) {}
    ~Terminal()
    {
        if (fd_ >= 0) close(fd_);
    }
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;
    bool IsOpen() const { return fd_ >= 0; }
    // The program's key mode: no line editing and no signal keys (a shell's line
    // editor keeps the signal keys).
    bool InKeyMode() const
    {
        struct termios modes;
        return tcgetattr(fd_, &modes) == 0 && (modes.c_lflag & (ICANON | ISIG)) == 0;
    }
    // Line editing, echo and the signal keys on, as a shell puts them back.
    void SetLineMode() const
    {
        struct termios modes;
        if (tcgetattr(fd_, &modes) != 0) return;
        modes.c_lflag |= ICANON | ECHO | ISIG | IEXTEN;
        modes.c_cc[VMIN] = 1;
        tcsetattr(fd_, TCSANOW, &modes);
    }
    int Columns() const
    {
        struct winsize size {};
        return ioctl(fd_, TIOCGWINSZ, &size) == 0 ? size.ws_col : -1;
    }
    int KeysWaiting() const
    {
        int n = 0;
        return ioctl(fd_, FIONREAD, &n) == 0 ? n : -1;
    }
    // Stops and restarts the terminal's output, as XOFF and XON do: a write to it
    // waits while it is stopped.
    void StopOutput() const { tcflow(fd_, TCOOFF); }
    void RestartOutput() const { tcflow(fd_, TCOON); }

private:
    int fd_;
};

// The count on the progress row (row 7: the program draws it there whatever the
// pane's size); empty when none shows.
std::string ShownCount(const TmuxPane& pane) { return ProgressDigits(pane.Capture()[6]); }

// Lets the held run go on until the pane shows a count other than count, which it
// then holds.
bool ShowsAnotherCount(const TmuxPane& pane, HeldOutput& output, std::string& count)
{
    const std::string before = count;
    return output.ReadUntil([&] {
        count = ShownCount(pane);
        return !count.empty() && count != before;
    });
}

// Stops a held run with the Escape key, typed while the program waits for its output:
// the program reads it there and ends, its write given up, before the test reads
// anything more. written: what it wrote.
void StopWithEscape(const TmuxPane& pane, HeldOutput& output, int pid, std::string& written)
{
    ASSERT_TRUE(WaitFor([&] { return output.Full() && WaitsForOutput(pid); }))
        << "the program never waited for its output";
    pane.SendKeys({"Escape"});
    ASSERT_TRUE(WaitFor([&] { return pane.Status() != -1; }, 60s)) << "Escape did not end the run while its output waits";
    ASSERT_TRUE(output.ReadToEnd()) << "the program did not close its output";
    written = output.Bytes();
}

// The pane after a long run was stopped: rows 1 to 6 as in the plain display of the
// run, a count on row 7 and nothing below it. count: the count shown.
void ExpectStoppedAtACount(const TmuxPane& pane, const LongRun& run, std::size_t& count)
{
    const auto rows = pane.Capture();
    EXPECT_EQ(std::vector<std::string>(rows.begin(), rows.begin() + 6),
              std::vector<std::string>(run.display.begin(), run.display.begin() + 6));
    const std::string digits = ProgressDigits(rows[6]);
    ASSERT_FALSE(digits.empty()) << rows[6];
    for (std::size_t r = 7; r < rows.size(); ++r) EXPECT_EQ(rows[r], "") << "row " << r + 1;
    count = std::stoul(digits);
}

// The output of a run whose write of the lines before the one counted was given up
// while it waited: a start of those lines, not all of them.
void ExpectWriteGivenUp(const std::string& written, const LongRun& run, std::size_t count)
{
    const std::string before = FirstLines(run.translation, count - 1);
    EXPECT_LT(written.size(), before.size()) << "the write that waited was not given up";
    EXPECT_TRUE(before.compare(0, written.size(), written) == 0) << "not the start of the translation";
}

// The output of a run that Escape stopped, taken either while the write of the lines
// before the count waited (the write given up) or at the count: a start of those
// lines, or all of them.
void ExpectAStartOfTheLinesBefore(const std::string& written, const LongRun& run, std::size_t count)
{
    const std::string before = FirstLines(run.translation, count - 1);
    EXPECT_TRUE(written.size() <= before.size() && before.compare(0, written.size(), written) == 0)
        << "not the start of the lines before the count";
}

// The pane after Escape stopped a long run while its output waited, the terminal
// restored.
void ExpectStoppedByEscape(const TmuxPane& pane, const LongRun& run, const std::string& written)
{
    std::size_t count = 0;
    ASSERT_NO_FATAL_FAILURE(ExpectStoppedAtACount(pane, run, count));
    ExpectWriteGivenUp(written, run, count);
    ExpectRestored(pane, 8, 1);
}

// How a held run is started: by the pane itself, or typed into an interactive shell
// in the pane, as its foreground job or in the background.
enum class StartedBy { Pane, Shell, ShellInBackground };

// A long run in a pane, its output listing a FIFO that the test reads as it chooses.
struct HeldRun {
    explicit HeldRun(StartedBy start = StartedBy::Pane) : pane{Options(run, start)}, pid{Start(pane, start)} {}

    LongRun run;
    HeldOutput output{run.dir / "BIG.DIR"};
    TmuxPane pane;
    Terminal terminal{pane.Tty()};
    int pid;

private:
    static PaneOptions Options(const LongRun& run, StartedBy start)
    {
        PaneOptions options = InPane(run.dir, {"BIG.BBS", "BIG.DIR"});
        options.shell = start != StartedBy::Pane;
        return options;
    }
    static int Start(TmuxPane& pane, StartedBy start)
    {
        if (start == StartedBy::Shell) pane.Type(pane.ProgramCommand());
        if (start == StartedBy::ShellInBackground) pane.Type(pane.ProgramCommand() + " &");
        return pane.ProgramPid();
    }
};

// Holds a run until it waits for its output, then lets more time pass than the
// program's repaint interval (a few tens of milliseconds, on the clock the program
// reads too): as soon as the run goes on, its next count is drawn.
void HoldPastARepaintInterval(const HeldOutput& output, int pid)
{
    ASSERT_TRUE(WaitFor([&] { return output.Full() && WaitsForOutput(pid); }))
        << "the program never waited for its output";
    std::this_thread::sleep_for(200ms);
}

// The report of a refused line as long as the screen scrolls rows that the display
// had drawn during the run: they are drawn again where they moved.
TEST(LiveDisplay, AScrollMovesRowsAlreadyDrawn)
{
    const std::string listing = ShortEntries(1000000) + std::string(29, 'a') + std::string(1971, 'b') + "\r\n";
    TempDir dir, reference;
    WriteFile(reference / "BIG.BBS", listing);
    const ProgramResult plain = RunProgram({"BIG.BBS", "BIG.DIR"}, In(reference));
    ASSERT_EQ(plain.status, 1);
    WriteFile(dir / "BIG.BBS", listing);
    HeldOutput output(dir / "BIG.DIR");
    TmuxPane pane(InPane(dir, {"BIG.BBS", "BIG.DIR"}));
    const int pid = pane.ProgramPid();
    ASSERT_GT(pid, 0);
    ASSERT_NO_FATAL_FAILURE(HoldPastARepaintInterval(output, pid));
    ASSERT_TRUE(output.ReadUntil([&] { return !ShownCount(pane).empty(); })) << "no count was drawn";
    ASSERT_TRUE(output.ReadToEnd()) << "the run did not go on to its end";
    WaitForEnd(pane);
    EXPECT_EQ(pane.Status(), 1);
    EXPECT_EQ(pane.Capture(), Rows(plain.display, 25));
    EXPECT_TRUE(SameBytes(output.Bytes(), ReadFile(reference / "BIG.DIR")));
}

// A break that comes while the display waits (the terminal's output stopped while a
// count is drawn) ends the run. Drawn at a line, the break is acted on at the next
// print item, the next line's count: the screen shows the count of the last line
// written, the cursor at the start of its row. Drawn while the output waits (which
// the program may come to first), the write is given up with it, the cursor below the
// count. The program is frozen while the break is sent and the terminal's output
// restarted, so that the break finds a terminal that takes the rest of the screen.
TEST(BreakWhileTheDisplayWaits, EndsTheRunBeforeTheNextCount)
{
    HeldRun held;
    auto& [run, output, pane, terminal, pid] = held;
    ASSERT_TRUE(terminal.IsOpen());
    ASSERT_GT(pid, 0);
    ASSERT_NO_FATAL_FAILURE(HoldPastARepaintInterval(output, pid));
    terminal.StopOutput();
    // Asleep while its output listing has room: the program waits for the display.
    const bool waits = output.ReadUntil([&] { return ProcessState(pid) == 'S' && !output.Full(); });
    const bool frozen = waits && kill(pid, SIGSTOP) == 0 && WaitFor([&] { return ProcessState(pid) == 'T'; });
    if (frozen) kill(pid, SIGTERM);
    terminal.RestartOutput();
    kill(pid, SIGCONT);
    ASSERT_TRUE(waits) << "the program never waited for the display";
    ASSERT_TRUE(frozen) << "the program could not be stopped";
    ASSERT_TRUE(output.ReadToEnd()) << "the program did not end";
    WaitForEnd(pane);
    EXPECT_EQ(pane.Status(), 0);
    std::size_t count = 0;
    ASSERT_NO_FATAL_FAILURE(ExpectStoppedAtACount(pane, run, count));
    if (pane.FormatNumber("#{cursor_y}") + 1 == 7) {
        EXPECT_TRUE(SameBytes(output.Bytes(), FirstLines(run.translation, count)));
        ExpectRestored(pane, 7, 1);
    } else {
        ExpectWriteGivenUp(output.Bytes(), run, count);
        ExpectRestored(pane, 8, 1);
    }
}

// A break discards the keys waiting in the terminal with the run: none is left for
// whatever reads the terminal next (the shell).
TEST(BreakWhileTheOutputWaits, DiscardsTheKeysWaiting)
{
    HeldRun held;
    auto& [run, output, pane, terminal, pid] = held;
    ASSERT_TRUE(terminal.IsOpen());
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(output.ReadUntil([&] { return terminal.InKeyMode(); })) << "the program never took its key mode";
    ASSERT_TRUE(WaitFor([&] { return output.Full() && WaitsForOutput(pid); }))
        << "the program never waited for its output";
    // Typed while the program is stopped, so they stand in the terminal's queue (as
    // it waits, it reads them), and the break comes before it runs again.
    ASSERT_EQ(kill(pid, SIGSTOP), 0);
    ASSERT_TRUE(WaitFor([&] { return ProcessState(pid) == 'T'; })) << "the program did not stop";
    pane.SendKeys({"-l", std::string(100, 'k')});
    const bool typed = WaitFor([&] { return terminal.KeysWaiting() == 100; });
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    ASSERT_EQ(kill(pid, SIGCONT), 0);
    ASSERT_TRUE(typed) << "the keys never reached the terminal";
    ASSERT_TRUE(output.ReadToEnd()) << "the program did not end";
    WaitForEnd(pane);
    EXPECT_EQ(pane.Status(), 0);
    EXPECT_EQ(terminal.KeysWaiting(), 0);
}

// ---------------------------------------------------------------------------------
// While the output waits: the output listing a FIFO that the test does not read until
// the program has ended or the test lets it go on.

// The program waits for its output and is neither blind nor deaf: it draws its
// screen, the banner and the count; with the terminal cleared behind its back and a
// resize signalled, it draws the banner's rows, which it had drawn already, again;
// then Escape ends the run, the write given up.
TEST(WhileTheOutputWaits, TheScreenIsDrawnAgainAndEscapeEndsTheRun)
{
    HeldRun held;
    auto& [run, output, pane, terminal, pid] = held;
    ASSERT_TRUE(terminal.IsOpen());
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(WaitFor([&] { return output.Full() && WaitsForOutput(pid); }))
        << "the program never waited for its output";
    const auto bannerRows = [&](const std::vector<std::string>& rows) {
        return std::equal(run.display.begin(), run.display.begin() + 6, rows.begin());
    };
    EXPECT_TRUE(pane.WaitForScreen([&](const std::vector<std::string>& rows) {
        return bannerRows(rows) && !ProgressDigits(rows[6]).empty();
    })) << "the screen was not drawn while the output waits";
    const int tty = open(pane.Tty().c_str(), O_WRONLY | O_NOCTTY);
    ASSERT_GE(tty, 0);
    const std::string clear = "\x1b[H\x1b[2J";
    const bool written = write(tty, clear.data(), clear.size()) == static_cast<ssize_t>(clear.size());
    close(tty);
    ASSERT_TRUE(written);
    ASSERT_TRUE(pane.WaitForScreen([](const std::vector<std::string>& rows) {
        return std::all_of(rows.begin(), rows.begin() + 6, [](const std::string& row) { return row.empty(); });
    })) << "the pane was not cleared";
    ASSERT_EQ(kill(pid, SIGWINCH), 0);
    EXPECT_TRUE(pane.WaitForScreen(bannerRows)) << "the screen was not drawn again while the output waits";
    EXPECT_TRUE(output.Bytes().empty() && output.Full()) << "the output no longer waits";
    std::string stopped;
    ASSERT_NO_FATAL_FAILURE(StopWithEscape(pane, output, pid, stopped));
    WaitForEnd(pane);
    EXPECT_EQ(pane.Status(), 0);
    ExpectStoppedByEscape(pane, run, stopped);
}

// A listing whose whole translation waits to be written at its end: Escape while that
// write waits ends the run as at any other line, without "Done.".
TEST(WhileTheOutputWaits, EscapeWhileTheLastLinesWaitLeavesNoDone)
{
    const std::string listing = ShortEntries(2000);
    TempDir dir, reference;
    WriteFile(dir / "S.BBS", listing);
    WriteFile(reference / "S.BBS", listing);
    const ProgramResult plain = RunProgram({"S.BBS", "S.DIR"}, In(reference));
    ASSERT_EQ(plain.status, 0);
    const std::string translation = ReadFile(reference / "S.DIR");
    HeldOutput output(dir / "S.DIR");
    TmuxPane pane(InPane(dir, {"S.BBS", "S.DIR"}));
    const int pid = pane.ProgramPid();
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(WaitFor([&] { return output.Full() && WaitsForOutput(pid); }))
        << "the program never waited for its output";
    pane.SendKeys({"Escape"});
    ASSERT_TRUE(WaitFor([&] { return pane.Status() != -1; }, 60s)) << "Escape did not end the run while its output waits";
    ASSERT_TRUE(output.ReadToEnd()) << "the program did not close its output";
    WaitForEnd(pane);
    EXPECT_EQ(pane.Status(), 0);
    std::vector<std::string> expected = Rows(plain.display, 25);
    ASSERT_EQ(expected[7], "Done.");
    expected[7].clear();
    EXPECT_EQ(pane.Capture(), expected);
    EXPECT_LT(output.Bytes().size(), translation.size()) << "the write that waited was not given up";
    EXPECT_TRUE(translation.compare(0, output.Bytes().size(), output.Bytes()) == 0) << "not the start of the translation";
    ExpectRestored(pane, 8, 1);
}

// Stopped, continued in the background (bg) and brought back (fg, which sends a
// running job no SIGCONT) while its output waits: the program takes its key mode back
// while the output still waits, draws its screen again over what the shell printed,
// and runs to its end.
TEST(WhileTheOutputWaits, BackInTheForegroundItTakesItsKeyMode)
{
    HeldRun held(StartedBy::Shell);
    auto& [run, output, pane, terminal, pid] = held;
    ASSERT_TRUE(terminal.IsOpen());
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(WaitFor([&] { return terminal.InKeyMode() && output.Full() && WaitsForOutput(pid); }))
        << "the program never waited for its output in its key mode";
    ASSERT_EQ(kill(pid, SIGSTOP), 0);
    ASSERT_TRUE(WaitFor([&] { return ProcessState(pid) == 'T' && !terminal.InKeyMode(); }))
        << "the shell did not take the terminal back";
    pane.Type("bg");
    ASSERT_TRUE(WaitFor([&] { return ProcessState(pid) != 'T'; })) << "bg did not continue the program";
    pane.Type("fg; " + pane.EndCommands("$?"));
    EXPECT_TRUE(WaitFor([&] { return terminal.InKeyMode(); }))
        << "back in the foreground, the program did not take its key mode while its output waits";
    EXPECT_TRUE(output.Bytes().empty() && output.Full()) << "the output no longer waits";
    ASSERT_TRUE(output.ReadToEnd()) << "the run did not go on to its end";
    ExpectFinishedWhole(pane, run, output.Bytes());
}

// Resized mid-run, narrower and back, while a line longer than the pane stands in
// its history: the terminal reflows what it showed, and the program draws every row
// again, so that the pane ends as the plain display of the run.
TEST(TerminalSize, AResizeMidRunLeavesThePaneAsThePlainDisplay)
{
    LongRun run;
    HeldOutput output(run.dir / "BIG.DIR");
    PaneOptions options = InPane(run.dir, {"BIG.BBS", "BIG.DIR"});
    options.setup = "printf '%0200d\\n' 0";
    TmuxPane pane(options);
    const Terminal terminal(pane.Tty());
    ASSERT_TRUE(terminal.IsOpen());
    const int pid = pane.ProgramPid();
    ASSERT_GT(pid, 0);
    std::string count;
    ASSERT_TRUE(ShowsAnotherCount(pane, output, count)) << "no count was shown";
    // Each size in force before the count read with it, so the next count shown is
    // drawn at that size.
    for (const int cols : {50, 80}) {
        pane.Resize(25, cols);
        ASSERT_TRUE(WaitFor([&] { return terminal.Columns() == cols; })) << "the pane never got " << cols << " columns";
        count = ShownCount(pane);
        ASSERT_TRUE(ShowsAnotherCount(pane, output, count)) << "no count was drawn at " << cols << " columns";
    }
    std::string written;
    ASSERT_NO_FATAL_FAILURE(StopWithEscape(pane, output, pid, written));
    WaitForEnd(pane);
    EXPECT_EQ(pane.Status(), 0);
    ExpectStoppedByEscape(pane, run, written);
}

// Resized mid-run to fewer rows and columns than the screen has, then to more: at the
// small size the pane shows the screen's top left corner, each row cut at its edge
// (none wraps onto the next or scrolls the banner away), and the terminal moves what
// it kept when it grows. Drawing every row again clears all around the screen's 80
// columns and 25 rows, so that the pane ends as the plain display with nothing beside
// or below it.
TEST(TerminalSize, ShrunkThenGrownThePaneShowsNothingAroundTheScreen)
{
    HeldRun held;
    auto& [run, output, pane, terminal, pid] = held;
    ASSERT_TRUE(terminal.IsOpen());
    std::string count;
    ASSERT_TRUE(ShowsAnotherCount(pane, output, count)) << "no count was shown";
    for (const Size size : {Size{20, 60}, Size{30, 100}}) {
        pane.Resize(size.rows, size.cols);
        ASSERT_TRUE(WaitFor([&] { return terminal.Columns() == size.cols; })) << "the pane never got " << size.cols << " columns";
        count = ShownCount(pane);
        ASSERT_TRUE(ShowsAnotherCount(pane, output, count)) << "no count was drawn at " << size.cols << " columns";
        if (size.cols >= 80) continue;
        const std::vector<std::string> shown = pane.Capture();
        for (std::size_t r = 0; r < 6; ++r) {
            std::string cut = run.display[r].substr(0, static_cast<std::size_t>(size.cols));
            while (!cut.empty() && cut.back() == ' ') cut.pop_back();
            EXPECT_EQ(shown[r], cut) << "row " << r + 1 << " at " << size.cols << " columns";
        }
        EXPECT_EQ(ProgressDigits(shown[6]), count) << "the count is not on row 7 at " << size.cols << " columns";
    }
    ASSERT_TRUE(output.ReadToEnd()) << "the run did not go on to its end";
    WaitForEnd(pane);
    EXPECT_EQ(pane.Status(), 0);
    std::vector<std::string> expected = run.display;
    expected.resize(30);
    EXPECT_EQ(pane.Capture(), expected);
    ExpectRestored(pane, 9, 1);
}

// ---------------------------------------------------------------------------------
// Job control: the program run from an interactive shell, stopped and continued, or
// started in the background.

TEST(JobControl, StoppedAndContinuedItTakesTheTerminalBack)
{
    HeldRun held(StartedBy::Shell);
    auto& [run, output, pane, terminal, pid] = held;
    ASSERT_TRUE(terminal.IsOpen());
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(output.ReadUntil([&] { return terminal.InKeyMode(); })) << "the program never took its key mode";
    ASSERT_EQ(kill(pid, SIGSTOP), 0);
    // The shell reports the stop and puts its own modes back.
    ASSERT_TRUE(WaitFor([&] { return ProcessState(pid) == 'T' && !terminal.InKeyMode(); }))
        << "the shell did not take the terminal back";
    pane.Type("fg; " + pane.EndCommands("$?"));
    ASSERT_TRUE(output.ReadUntil([&] { return ProcessState(pid) != 'T' && terminal.InKeyMode(); }))
        << "continued, the program did not put its key mode back";
    std::string written;
    ASSERT_NO_FATAL_FAILURE(StopWithEscape(pane, output, pid, written));
    WaitForEnd(pane);
    EXPECT_EQ(pane.Status(), 0);
    ExpectStoppedByEscape(pane, run, written);
}

// Whatever mode the terminal is put in under the running program, a key poll never
// waits: the run goes on to its end.
TEST(JobControl, AKeyPollNeverWaitsWhateverTheTerminalsMode)
{
    HeldRun held;
    auto& [run, output, pane, terminal, pid] = held;
    ASSERT_TRUE(terminal.IsOpen());
    ASSERT_TRUE(output.ReadUntil([&] { return terminal.InKeyMode(); })) << "the program never took its key mode";
    terminal.SetLineMode();
    ASSERT_TRUE(output.ReadToEnd()) << "the run did not go on to its end";
    ExpectFinishedWhole(pane, run, output.Bytes());
}

TEST(JobControl, StartedInTheBackgroundItRunsToTheEnd)
{
    const std::string listing = ShortEntries(2000);
    TempDir dir, reference;
    WriteFile(dir / "S.BBS", listing);
    WriteFile(reference / "S.BBS", listing);
    const ProgramResult plain = RunProgram({"S.BBS", "S.DIR"}, In(reference));
    ASSERT_EQ(plain.status, 0);
    PaneOptions options = InPane(dir, {"S.BBS", "S.DIR"});
    options.shell = true;
    TmuxPane pane(options);
    pane.Type(pane.ProgramCommand() + " >log &");
    // The shell reports the job as soon as it stops or ends.
    std::string report;
    ASSERT_TRUE(pane.WaitForScreen([&](const std::vector<std::string>& rows) {
        for (const auto& row : rows) {
            if (row.rfind("[1]+ ", 0) == 0 && (row.find("Done") != std::string::npos || row.find("Stopped") != std::string::npos)) {
                report = row;
                return true;
            }
        }
        return false;
    })) << "the shell never reported the job";
    EXPECT_NE(report.find("Done"), std::string::npos) << report;
    pane.Type("wait $!; " + pane.EndCommands("$?"));
    WaitForEnd(pane);
    EXPECT_EQ(pane.Status(), 0);
    EXPECT_EQ(ReadFile(dir / "log"), plain.display);
    EXPECT_TRUE(SameBytes(ReadFile(dir / "S.DIR"), ReadFile(reference / "S.DIR")));
    EXPECT_EQ(pane.SttyAfter(), pane.SttyBefore()) << "the terminal's settings were changed";
}

// Stopped from outside with SIGTSTP (its own signal keys are off), the program gives
// the terminal back its modes and shows the cursor before it stops: the shell is
// frozen meanwhile, so that what the terminal shows at the stop is the program's
// doing. Brought back with fg, it takes both again at once, while its output still
// waits (so Ctrl+C typed then is a key, not a break), and runs to its end.
TEST(JobControl, StoppedWithSigtstpItGivesTheTerminalBackFirst)
{
    HeldRun held(StartedBy::Shell);
    auto& [run, output, pane, terminal, pid] = held;
    ASSERT_TRUE(terminal.IsOpen());
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(output.ReadUntil([&] { return terminal.InKeyMode(); })) << "the program never took its key mode";
    ASSERT_TRUE(WaitFor([&] { return output.Full() && WaitsForOutput(pid); })) << "the program never waited for its output";
    const int shell = ParentOf(pid);
    ASSERT_GT(shell, 1);
    ASSERT_EQ(kill(shell, SIGSTOP), 0);
    ASSERT_TRUE(WaitFor([&] { return ProcessState(shell) == 'T'; })) << "the shell did not stop";
    ASSERT_EQ(kill(pid, SIGTSTP), 0);
    ASSERT_TRUE(WaitFor([&] { return ProcessState(pid) == 'T'; })) << "the program did not stop";
    std::string modes = RunCommand({"stty", "-g", "-F", pane.Tty()});
    while (!modes.empty() && modes.back() == '\n') modes.pop_back();
    EXPECT_EQ(modes, pane.SttyBefore()) << "the terminal's modes not given back";
    // (The pane shows what the program wrote once tmux has read it.)
    EXPECT_TRUE(WaitFor([&] { return pane.Format("#{cursor_flag}") == "1"; })) << "cursor hidden at the stop";
    ASSERT_EQ(kill(shell, SIGCONT), 0);
    pane.Type("fg; " + pane.EndCommands("$?"));
    ASSERT_TRUE(WaitFor([&] {
        return ProcessState(pid) != 'T' && terminal.InKeyMode() && pane.Format("#{cursor_flag}") == "0";
    })) << "continued, the program did not take its key mode and the cursor back while its output waits";
    // Typed while the program (which reads keys as its output waits) and the shell
    // are frozen, Ctrl+C stands in the terminal's queue as a key.
    ASSERT_EQ(kill(shell, SIGSTOP), 0);
    ASSERT_TRUE(WaitFor([&] { return ProcessState(shell) == 'T'; })) << "the shell did not stop";
    ASSERT_EQ(kill(pid, SIGSTOP), 0);
    ASSERT_TRUE(WaitFor([&] { return ProcessState(pid) == 'T'; })) << "the program did not stop";
    pane.SendKeys({"C-c"});
    const bool queued = WaitFor([&] { return terminal.KeysWaiting() > 0; });
    kill(pid, SIGCONT);
    const bool going = WaitFor([&] { return ProcessState(pid) != 'T'; });
    kill(shell, SIGCONT);
    ASSERT_TRUE(queued) << "Ctrl+C never reached the terminal's queue";
    ASSERT_TRUE(going) << "the program was not continued";
    ASSERT_TRUE(output.ReadToEnd()) << "the run did not go on to its end";
    ExpectFinishedWhole(pane, run, output.Bytes());
}

// Stopped with SIGTSTP and continued in the background with bg, the program leaves
// the terminal's settings alone (setting them from the background would stop it
// again, with SIGTTOU) and runs to its end.
TEST(JobControl, ContinuedInTheBackgroundItRunsToTheEnd)
{
    HeldRun held(StartedBy::Shell);
    auto& [run, output, pane, terminal, pid] = held;
    ASSERT_TRUE(terminal.IsOpen());
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(output.ReadUntil([&] { return terminal.InKeyMode(); })) << "the program never took its key mode";
    ASSERT_TRUE(WaitFor([&] { return output.Full() && WaitsForOutput(pid); })) << "the program never waited for its output";
    ASSERT_EQ(kill(pid, SIGTSTP), 0);
    ASSERT_TRUE(WaitFor([&] { return ProcessState(pid) == 'T' && !terminal.InKeyMode(); }))
        << "the program did not stop, or the shell did not take the terminal back";
    pane.Type("bg");
    // Stopped again, the shell reports the job stopped a second time.
    const auto stoppedAgain = [&] {
        if (ProcessState(pid) != 'T') return false;
        int reports = 0;
        for (const auto& row : pane.Capture()) reports += row.starts_with("[1]+  Stopped") ? 1 : 0;
        return reports > 1;
    };
    const bool stopped = output.ReadUntil(stoppedAgain);
    if (stopped) kill(pid, SIGKILL);
    ASSERT_FALSE(stopped) << "continued in the background, the program was stopped again";
    pane.Type("wait $!; " + pane.EndCommands("$?"));
    WaitForEnd(pane);
    EXPECT_EQ(pane.Status(), 0);
    EXPECT_TRUE(SameBytes(output.Bytes(), run.translation));
    EXPECT_EQ(pane.SttyAfter(), pane.SttyBefore()) << "the terminal's settings were changed";
}

// Started in the background and brought to the foreground with fg (which sends a
// running job no SIGCONT), the program takes the terminal over and draws every row
// again: what the shell printed meanwhile is gone.
TEST(JobControl, BroughtToTheForegroundItDrawsEveryRowAgain)
{
    HeldRun held(StartedBy::ShellInBackground);
    auto& [run, output, pane, terminal, pid] = held;
    ASSERT_TRUE(terminal.IsOpen());
    std::string count;
    ASSERT_TRUE(ShowsAnotherCount(pane, output, count)) << "no count was shown";
    pane.Type("fg; " + pane.EndCommands("$?"));
    ASSERT_TRUE(output.ReadUntil([&] { return terminal.InKeyMode(); })) << "in the foreground, the program never took its key mode";
    ASSERT_TRUE(output.ReadToEnd()) << "the run did not go on to its end";
    ExpectFinishedWhole(pane, run, output.Bytes());
}

// ---------------------------------------------------------------------------------
// The POSIX program's reads of the terminal and writes of its screen.

// More Up keys than one read of the terminal takes, standing in its queue before the
// start: the first read ends just after the ESC of a sequence, and the reads after it
// give the rest (171 keys take three reads, the second ending just after an ESC as
// well), so every one is a cursor key and none the Escape key. The output is let go
// only until the program has read every key, so that each read comes before the end.
TEST(KeysOnPosix, CursorKeysBeyondOneReadAreNeverEscape)
{
    LongRun run;
    for (const int ups : {86, 171}) {
        SCOPED_TRACE(std::to_string(ups) + " Up keys");
        const std::string name = "UP" + std::to_string(ups) + ".DIR";
        HeldOutput output(run.dir / name);
        PaneOptions options = InPane(run.dir, {"BIG.BBS", name});
        // Without line editing the bytes typed are readable as they come.
        options.setup = "stty -icanon -echo";
        options.hold = true;
        TmuxPane pane(options);
        const Terminal terminal(pane.Tty());
        ASSERT_TRUE(terminal.IsOpen());
        pane.SendKeys(std::vector<std::string>(static_cast<std::size_t>(ups), "Up"));
        ASSERT_TRUE(WaitFor([&] { return terminal.KeysWaiting() == 3 * ups; }))
            << terminal.KeysWaiting() << " bytes typed ahead";
        pane.Release();
        ASSERT_TRUE(output.ReadUntil([&] { return terminal.KeysWaiting() == 0; }))
            << "the run ended with " << terminal.KeysWaiting() << " bytes of the keys unread";
        ASSERT_TRUE(output.ReadToEnd()) << "the run did not go on to its end";
        WaitForEnd(pane);
        EXPECT_EQ(pane.Status(), 0);
        EXPECT_EQ(pane.Capture()[7], "Done.");
        EXPECT_TRUE(SameBytes(output.Bytes(), run.translation));
        ExpectRestored(pane, 9, 1);
    }
}

// ---------------------------------------------------------------------------------
// The Escape key as people press it, and looks for keys that never wait.

// The tmux send-keys arguments that type these bytes as they are.
std::vector<std::string> TypedBytes(const std::string& bytes)
{
    std::vector<std::string> keys = {"-H"};
    char hex[3];
    for (const char c : bytes) {
        std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned char>(c));
        keys.emplace_back(hex);
    }
    return keys;
}

// A pane that holds its program back, its terminal passing the bytes typed on as
// they come, with the escape delay that setup gives.
PaneOptions HeldForKeys(const TempDir& dir, const std::vector<std::string>& args, const std::string& setup)
{
    PaneOptions options = InPane(dir, args);
    options.setup = "stty -icanon -echo; " + setup;
    options.hold = true;
    return options;
}

// Bytes typed before the start, in one read: Escape pressed twice or held is the
// Escape key at once, however long the escape delay; ESC x is Alt+x and never stops
// the run; a lone ESC is the Escape key at once when the delay is 0; a sequence whose
// number is too large for any key is one key, so the Escape after it is taken on the
// second line.
TEST(KeysOnPosix, EscapeTypedAheadIsTakenAsPressed)
{
    struct TypedCase {
        const char* what;
        std::string bytes;
        const char* escapeDelay;
        int stopCount;  // the count shown when Escape stops the run; 0: the run finishes
    };
    const TypedCase cases[] = {
        {"Escape pressed twice", "\x1b\x1b", "3600000", 1},
        {"Escape held", "\x1b\x1b\x1b\x1b", "3600000", 1},
        {"Alt+x", "\x1bx", "3600000", 0},
        {"a lone Escape, no delay", "\x1b", "0", 1},
        {"a number too large for any key, then Escape", "\x1b[99999999999~\x1b", "0", 2},
    };
    const int lines = 20000;
    const std::string listing = ShortEntries(lines);
    TempDir reference;
    WriteFile(reference / "K.BBS", listing);
    RunProgram({"K.BBS", "K.DIR"}, In(reference));
    const std::string translation = ReadFile(reference / "K.DIR");
    ASSERT_EQ(CountLines(translation), static_cast<std::size_t>(lines));

    for (const TypedCase& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        WriteFile(dir / "K.BBS", listing);
        TmuxPane pane(HeldForKeys(dir, {"K.BBS", "K.DIR"}, std::string("export ESCDELAY=") + c.escapeDelay));
        const Terminal terminal(pane.Tty());
        ASSERT_TRUE(terminal.IsOpen());
        pane.SendKeys(TypedBytes(c.bytes));
        ASSERT_TRUE(WaitFor([&] { return terminal.KeysWaiting() == static_cast<int>(c.bytes.size()); }))
            << terminal.KeysWaiting() << " bytes typed ahead";
        pane.Release();
        WaitForEnd(pane);
        EXPECT_EQ(pane.Status(), 0);
        ExpectStoppedAtOrDone(pane.Capture(), ReadFile(dir / "K.DIR"), translation, c.stopCount);
        ExpectRestored(pane, c.stopCount > 0 ? 8 : 9, 1);
    }
}

// An ESC that is all the program has read waits for what comes after it, here for
// longer than the run: "[A" typed after the program has read the ESC (while it is
// stopped, so that the bytes stand in the terminal's queue before it looks again)
// makes it the Up key, and the run goes on to its end.
TEST(KeysOnPosix, AnEscapeReadAloneIsDecodedWithTheBytesAfterIt)
{
    LongRun run;
    HeldOutput output(run.dir / "BIG.DIR");
    TmuxPane pane(HeldForKeys(run.dir, {"BIG.BBS", "BIG.DIR"}, "export ESCDELAY=3600000"));
    const Terminal terminal(pane.Tty());
    ASSERT_TRUE(terminal.IsOpen());
    pane.SendKeys({"Escape"});
    ASSERT_TRUE(WaitFor([&] { return terminal.KeysWaiting() == 1; })) << "the ESC never reached the terminal";
    pane.Release();
    const int pid = pane.ProgramPid();
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(output.ReadUntil([&] { return terminal.KeysWaiting() == 0; })) << "the program never read the ESC";
    ASSERT_EQ(kill(pid, SIGSTOP), 0);
    ASSERT_TRUE(WaitFor([&] { return ProcessState(pid) == 'T'; })) << "the program ended at the ESC";
    pane.SendKeys({"-l", "[A"});
    ASSERT_TRUE(WaitFor([&] { return terminal.KeysWaiting() == 2; })) << "the rest never reached the terminal";
    ASSERT_EQ(kill(pid, SIGCONT), 0);
    ASSERT_TRUE(output.ReadUntil([&] { return terminal.KeysWaiting() == 0; })) << "the program never read the rest";
    ASSERT_TRUE(output.ReadToEnd()) << "the run did not go on to its end";
    ExpectFinishedWhole(pane, run, output.Bytes());
}

// A lone ESC that nothing follows is the Escape key once the escape delay has passed:
// 100 ms when ESCDELAY is not set or is not a number. The run is held for longer than
// that after the program has read the ESC, so the Escape stops it at a later line
// than the one that read it.
TEST(KeysOnPosix, ALoneEscapeIsTheEscapeKeyOnceTheDelayHasPassed)
{
    for (const char* setup : {"unset ESCDELAY", "export ESCDELAY=soon"}) {
        SCOPED_TRACE(setup);
        LongRun run;
        HeldOutput output(run.dir / "BIG.DIR");
        TmuxPane pane(HeldForKeys(run.dir, {"BIG.BBS", "BIG.DIR"}, setup));
        const Terminal terminal(pane.Tty());
        ASSERT_TRUE(terminal.IsOpen());
        pane.SendKeys({"Escape"});
        ASSERT_TRUE(WaitFor([&] { return terminal.KeysWaiting() == 1; })) << "the ESC never reached the terminal";
        pane.Release();
        const int pid = pane.ProgramPid();
        ASSERT_GT(pid, 0);
        ASSERT_TRUE(output.ReadUntil([&] { return terminal.KeysWaiting() == 0; })) << "the program never read the ESC";
        ASSERT_TRUE(WaitFor([&] { return output.Full() && WaitsForOutput(pid); }))
            << "the program never waited for its output";
        // Three times the delay, on any clock.
        std::this_thread::sleep_for(300ms);
        ASSERT_TRUE(output.ReadToEnd()) << "the program did not end";
        WaitForEnd(pane);
        EXPECT_EQ(pane.Status(), 0);
        std::size_t count = 0;
        ASSERT_NO_FATAL_FAILURE(ExpectStoppedAtACount(pane, run, count));
        EXPECT_GT(count, 1u) << "the ESC was taken at the line that read it";
        ExpectAStartOfTheLinesBefore(output.Bytes(), run, count);
        ExpectRestored(pane, 8, 1);
    }
}

// Sets a minimum count and a timer for reads on a terminal, from a descriptor of the
// caller's own, as another program sharing the terminal may.
void SetReadMinimum(const std::string& tty, cc_t count, cc_t tenths)
{
    const int fd = open(tty.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    struct termios modes;
    ASSERT_EQ(tcgetattr(fd, &modes), 0);
    modes.c_cc[VMIN] = count;
    modes.c_cc[VTIME] = tenths;
    EXPECT_EQ(tcsetattr(fd, TCSANOW, &modes), 0);
    close(fd);
}

// A minimum count for reads, with or without a timer, set on the terminal during the
// run: a look for a key still reads only the bytes already there, so the Escape typed
// next stops the run (no escape delay). A read that waited for the count would never
// see it alone: without the timer it is never read, with it the letters typed after
// it join it as Alt+a and letters.
TEST(KeysOnPosix, AMinimumCountForReadsNeverMakesALookWait)
{
    const struct {
        const char* what;
        cc_t count;
        cc_t tenths;
    } cases[] = {{"VMIN 5, VTIME 10", 5, 10}, {"VMIN 5", 5, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LongRun run;
        HeldOutput output(run.dir / "BIG.DIR");
        PaneOptions options = InPane(run.dir, {"BIG.BBS", "BIG.DIR"});
        // Letters that reach the terminal after the end are not echoed into the pane.
        options.setup = "stty -echo; export ESCDELAY=0";
        TmuxPane pane(options);
        const Terminal terminal(pane.Tty());
        ASSERT_TRUE(terminal.IsOpen());
        const int pid = pane.ProgramPid();
        ASSERT_GT(pid, 0);
        ASSERT_TRUE(output.ReadUntil([&] { return terminal.InKeyMode(); })) << "the program never took its key mode";
        ASSERT_NO_FATAL_FAILURE(SetReadMinimum(pane.Tty(), c.count, c.tenths));
        ASSERT_TRUE(WaitFor([&] { return output.Full() && WaitsForOutput(pid); }))
            << "the program never waited for its output";
        pane.SendKeys({"Escape"});
        // (A program that reads keys while its output waits may have ended already.)
        ASSERT_TRUE(WaitFor([&] { return terminal.KeysWaiting() > 0 || pane.Status() != -1; }))
            << "the Escape key never reached the terminal";
        ASSERT_TRUE(output.ReadUntil([&] { return terminal.KeysWaiting() == 0; })) << "the program never took the Escape key";
        pane.SendKeys({"-l", "abcd"});
        ASSERT_TRUE(output.ReadToEnd()) << "the program did not end after the Escape key";
        WaitForEnd(pane);
        EXPECT_EQ(pane.Status(), 0);
        // The test reads the output while it waits for the program to take the key, so
        // the key may be taken in a wait or at a count.
        std::size_t count = 0;
        ASSERT_NO_FATAL_FAILURE(ExpectStoppedAtACount(pane, run, count));
        ExpectAStartOfTheLinesBefore(output.Bytes(), run, count);
        ExpectRestored(pane, 8, 1);
    }
}

// The program sleeps in a write of its screen, or in the wait before one.
bool WaitsForDisplay(int pid)
{
    const std::string channel = WaitChannelOf(pid);
    return ProcessState(pid) == 'S' && (channel.find("poll") != std::string::npos || channel.find("tty") != std::string::npos ||
                                        channel.find("wait_woken") != std::string::npos);
}

// The terminal's output stopped (tcflow, as XOFF does): before the start, so that the
// break comes while the program waits to write its screen; or during the run, while
// the program waits for its output listing, so that the break ending's screen cannot
// be written. Either way the break ends the run at once, while the terminal's output
// is still stopped, and gives the terminal back its settings.
TEST(BreakOnPosix, SignalEndsARunWhoseTerminalOutputIsStopped)
{
    for (const bool fromTheStart : {true, false}) {
        SCOPED_TRACE(fromTheStart ? "stopped before the start" : "stopped during the run");
        LongRun run;
        HeldOutput output(run.dir / "BIG.DIR");
        PaneOptions options = InPane(run.dir, {"BIG.BBS", "BIG.DIR"});
        options.hold = fromTheStart;
        TmuxPane pane(options);
        const int tty = open(pane.Tty().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        ASSERT_GE(tty, 0);
        if (fromTheStart) {
            ASSERT_EQ(tcflow(tty, TCOOFF), 0);
            pane.Release();
        }
        const int pid = pane.ProgramPid();
        ASSERT_GT(pid, 0);
        bool waits = false;
        if (fromTheStart) {
            waits = WaitFor([&] { return WaitsForDisplay(pid); }, 60s);
        } else {
            std::string count;
            ASSERT_TRUE(ShowsAnotherCount(pane, output, count)) << "no count was shown";
            waits = WaitFor([&] { return output.Full() && WaitsForOutput(pid); }, 60s);
            ASSERT_EQ(tcflow(tty, TCOOFF), 0);
        }
        ASSERT_EQ(kill(pid, SIGTERM), 0);
        const bool ended = WaitFor([&] { return pane.Status() != -1; }, 60s);
        tcflow(tty, TCOON);
        close(tty);
        EXPECT_TRUE(waits) << "the program never waited";
        ASSERT_TRUE(ended) << "the program did not end while its terminal's output was stopped";
        // (Stopped from the start, it ends before it opens its output.)
        if (!fromTheStart) {
            ASSERT_TRUE(output.ReadToEnd());
        }
        WaitForEnd(pane);
        EXPECT_EQ(pane.Status(), 0);
        EXPECT_EQ(pane.SttyAfter(), pane.SttyBefore()) << "terminal settings not restored";
        EXPECT_TRUE(run.translation.compare(0, output.Bytes().size(), output.Bytes()) == 0) << "not the start of the translation";
    }
}

// Stopped with SIGTSTP while the terminal's output is stopped (Ctrl+S), so that the
// program waits to write its screen: it stops at once, although the cursor it shows
// before it stops cannot be written. Continued once the output goes on, it runs to
// its end.
TEST(JobControl, StoppedWhileTheTerminalsOutputIsStoppedItStopsAtOnce)
{
    TempDir dir;
    WriteFile(dir / "S.BBS", ShortEntries(10));
    PaneOptions options = InPane(dir, {"S.BBS", "S.DIR"});
    options.shell = true;
    TmuxPane pane(options);
    const int tty = open(pane.Tty().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(tty, 0);
    // The command waits for a line, so that the shell has echoed it and given the
    // terminal its line mode back (a change that waits while output is stopped) before
    // the terminal's output stops; the line typed then starts the program.
    pane.Type("read line; " + pane.ProgramCommand());
    ASSERT_TRUE(pane.WaitForScreen([](const std::vector<std::string>& rows) { return rows[0].starts_with("read line"); }));
    ASSERT_TRUE(WaitFor([&] {
        struct termios modes;
        return tcgetattr(tty, &modes) == 0 && (modes.c_lflag & ICANON) != 0;
    })) << "the shell never gave the terminal its line mode back";
    ASSERT_EQ(tcflow(tty, TCOOFF), 0);
    pane.SendKeys({"Enter"});
    const int pid = pane.ProgramPid();
    ASSERT_GT(pid, 0);
    const bool waits = WaitFor([&] { return WaitsForDisplay(pid); }, 60s);
    const bool stopped = waits && kill(pid, SIGTSTP) == 0 && WaitFor([&] { return ProcessState(pid) == 'T'; });
    tcflow(tty, TCOON);
    close(tty);
    EXPECT_TRUE(waits) << "the program never waited to write its screen";
    EXPECT_TRUE(stopped) << "the program did not stop while its terminal's output was stopped";
    pane.Type("fg; " + pane.EndCommands("$?"));
    WaitForEnd(pane);
    EXPECT_EQ(pane.Status(), 0);
    EXPECT_EQ(pane.Capture()[7], "Done.");
}

}  // namespace
