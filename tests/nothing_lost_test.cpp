// Nothing is lost at any ending: over many generated listings (seeded, so every run
// sees the same ones), whether the run finishes, stops at a refused line, stops with
// a run-time error or is broken off by a break signal at a random moment, the output
// listing is exactly the translation of the lines handled before the ending. The expected translation comes
// from the reference model of the translation rules, not from the program.
#include <errno.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "fuzz/reference.hpp"
#include "tests/support/run_program.hpp"

namespace {

class Generator {
public:
    explicit Generator(unsigned seed) : random_(seed) {}

    int Below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }

    // Any byte but CR and the end-of-file mark (and, in an LF listing, LF); mostly
    // letters and blanks.
    char TextByte()
    {
        switch (Below(12)) {
        case 0: return ' ';
        case 1: return (lfListing ? "\t\v\x01\x1b" : "\t\n\x01\x1b")[Below(4)];
        case 2: return static_cast<char>(128 + Below(128));
        default: return static_cast<char>('a' + Below(26));
        }
    }

    std::string Text(int length)
    {
        std::string text;
        while (static_cast<int>(text.size()) < length) {
            if (Below(4) == 0) {
                text += std::string(static_cast<std::size_t>(1 + Below(5)), ' ');
            } else {
                for (int n = 1 + Below(Below(5) == 0 ? 60 : 9); n > 0; --n) text += TextByte();
                text += ' ';
            }
        }
        text.resize(static_cast<std::size_t>(length));
        return text;
    }

    std::string Entry()
    {
        std::string name;
        for (int n = 1 + Below(12); n > 0; --n) name += static_cast<char>('A' + Below(26));
        std::string line = name + " ";
        if (line.size() < 12) line.resize(12, ' ');
        line += Text(17) + " ";
        if (line.size() > 30) line = line.substr(0, 29) + " ";  // a long name runs into the column block
        const int lengths[] = {0, 1, 20, 39, 40, 49, 50, 51, 79, 80, 81, 150, 400};
        return line + Text(Below(3) == 0 ? lengths[Below(13)] : Below(200));
    }

    // A line of the listing after the header: mostly file entries, and continuation
    // lines, near misses of them, headings, box lines and lines of blanks.
    std::string Line()
    {
        const int kind = Below(10);
        if (kind >= 5) return Entry();
        std::string line;
        switch (kind) {
        case 0: line.assign(28, ' '); break;
        case 1: line.assign(static_cast<std::size_t>(27 + 2 * Below(2)), ' '); break;
        case 2: line.assign(1, ' '); break;
        case 3: line.assign(1, static_cast<char>(127 + Below(129))); break;
        default: return std::string(static_cast<std::size_t>(1 + Below(40)), ' ');
        }
        if (kind <= 1) line += '|';
        line.append(Text(Below(90)));
        return line;
    }

    std::string LineEnd()
    {
        if (lfListing) return Below(8) == 0 ? "\r" : Below(8) == 0 ? "\r\n" : "\n";
        return Below(8) == 0 ? "\r" : "\r\n";
    }

    std::string Header()
    {
        std::string path = "@";
        path.append(static_cast<std::size_t>(Below(2)), ' ');
        path += "c:\\files\\";
        // No LF in it: that would be the listing's first line end.
        std::string text = Text(Below(8));
        std::replace(text.begin(), text.end(), '\n', '\v');
        path += text;
        if (Below(2) == 0) path += "\\";
        path.append(static_cast<std::size_t>(Below(3)), ' ');
        return path;
    }

    // A listing of the given number of lines after the header; the last one may lack
    // its line end, and an end-of-file mark with bytes after it may follow.
    std::string Listing(int lines, std::vector<std::string>* body = nullptr)
    {
        std::string listing = Header() + LineEnd();
        for (int i = 0; i < lines; ++i) {
            const std::string line = Line();
            if (body) body->push_back(line);
            listing += line;
            if (i + 1 < lines || Below(2) == 0) listing += LineEnd();
        }
        if (Below(4) == 0) {
            listing += '\x1a';
            listing += Entry();
            listing += "\r\n";
        }
        return listing;
    }

    // Lines end mostly with a lone LF, and no LF stands inside a line.
    bool lfListing = false;

private:
    std::mt19937 random_;
};

std::string Expected(const reference::Run& run) { return reference::Bytes(run.output); }

enum class Ending { Finished, LineReport, RuntimeError };

// Every ending against the program of each build.
class NothingLost : public testing::TestWithParam<Build> {};

TEST_P(NothingLost, EveryEndingKeepsExactlyTheLinesHandled)
{
    Generator generate(1995);
    const char* refusals[] = {"", "SHORT.ZIP 1 2", "NOBLANK.ZIP       1 01-01-95xdescription"};
    for (int i = 0; i < 60; ++i) {
        const auto ending = static_cast<Ending>(i % 3);
        SCOPED_TRACE("listing " + std::to_string(i));
        std::vector<std::string> body;
        std::string listing = generate.Listing(1 + generate.Below(300), &body);
        if (ending != Ending::Finished) {
            // Put the bad line at a random place after the header.
            const std::size_t at = static_cast<std::size_t>(generate.Below(static_cast<int>(body.size()) + 1));
            std::string head = generate.Header() + "\r\n";
            for (std::size_t k = 0; k < at; ++k) head += body[k] + "\r\n";
            const std::string bad = ending == Ending::LineReport ? std::string(refusals[generate.Below(3)])
                                                                  : generate.Text(32751 + generate.Below(100));
            listing = head + bad + "\r\n";
            for (std::size_t k = at; k < body.size(); ++k) listing += body[k] + "\r\n";
        }
        const reference::Run expected = reference::RunOn(listing);
        ASSERT_EQ(expected.status, ending == Ending::Finished ? 0 : ending == Ending::LineReport ? 1 : 15);

        TempDir dir;
        WriteFile(dir / "files.bbs", listing);
        const ProgramResult result = RunProgram({"files.bbs", "files.dir"}, In(dir, GetParam()));
        EXPECT_EQ(result.status, expected.status) << result.display;
        EXPECT_EQ(ReadFile(dir / "files.dir"), Expected(expected));
    }
}

// Listings of many input blocks, with the output written in many blocks too:
// whatever falls on a block edge or stops the run deep in the listing, the run ends
// as the translation rules say.

// The size of the blocks the program reads its input in.
constexpr std::size_t ReadBlock = 256 * 1024;

// Appends entries, then one padded so that its line end begins at offset.
void PutLineEndAt(Generator& generate, std::string& listing, std::size_t offset, const std::string& lineEnd)
{
    while (listing.size() + 400 < offset) listing += generate.Entry() + (generate.lfListing ? "\n" : "\r\n");
    const std::string entry = "EDGE.ZIP          10 01-01-95 ";
    listing += entry + std::string(offset - listing.size() - entry.size(), 'e') + lineEnd;
}

std::string Lines(Generator& generate, int count)
{
    std::string lines;
    for (int i = 0; i < count; ++i) lines += generate.Line() + generate.LineEnd();
    return lines;
}

TEST_P(NothingLost, LongListingsEndAsTheTranslationRulesSay)
{
    Generator generate(2026);
    const std::string header = "@C:\\FILES\\\r\n";
    std::vector<std::pair<std::string, std::string>> cases;
    {
        std::string listing = header;
        for (std::size_t k = 1; k <= 4; ++k) PutLineEndAt(generate, listing, k * ReadBlock - 1, "\r\n");
        PutLineEndAt(generate, listing, 5 * ReadBlock - 1, "\r");  // a lone CR as a block's last byte
        PutLineEndAt(generate, listing, 6 * ReadBlock, "\r\n");    // a CR as a block's first byte
        PutLineEndAt(generate, listing, 7 * ReadBlock - 2, "\r\n");  // CR LF ending a block
        cases.emplace_back("line ends on block edges", listing + Lines(generate, 100));
    }
    {
        // Its first line end a lone LF: a lone LF ends every line.
        Generator lf(2027);
        lf.lfListing = true;
        std::string listing = "@C:\\FILES\\\n";
        for (std::size_t k = 1; k <= 2; ++k) PutLineEndAt(lf, listing, k * ReadBlock - 1, "\n");
        PutLineEndAt(lf, listing, 3 * ReadBlock - 1, "\r\n");  // CR LF split by the edge
        PutLineEndAt(lf, listing, 4 * ReadBlock - 1, "\r");    // a lone CR as a block's last byte
        PutLineEndAt(lf, listing, 5 * ReadBlock, "\n");        // a LF as a block's first byte
        cases.emplace_back("an LF listing, line ends on block edges", listing + Lines(lf, 30000));
    }
    {
        std::string listing = header;
        for (int i = 0; i < 40; ++i) {
            listing += "HUGE.ZIP          10 01-01-95 " + generate.Text(32750 - 30) + "\r\n";
            listing += " " + generate.Text(32749) + "\r\n" + Lines(generate, 3);
        }
        cases.emplace_back("lines of the longest length across blocks", listing);
    }
    const std::string body = Lines(generate, 30000);  // some MB
    const std::string tooLong = generate.Text(32751);
    cases.emplace_back("line one byte too long deep in", header + body + tooLong + "\r\n" + body);
    cases.emplace_back("line too long at the end, without CR", header + body + tooLong);
    cases.emplace_back("line not in PCBoard layout deep in", header + body + "SHORT.ZIP 1 2\r\n" + body);
    cases.emplace_back("end-of-file mark inside a line deep in",
                       header + body + "MARK.ZIP          10 01-01-95 before\x1a after\r\n" + body);
    cases.emplace_back("last line without a line end", header + body + "LAST.ZIP          10 01-01-95 last");
    {
        // Lines led by a blank are comments until the first description line; here
        // that comes after several blocks of entries with long descriptions.
        std::string listing = header;
        while (listing.size() < 3 * ReadBlock) {
            listing += "LONG.ZIP        1234 01-01-95 " + std::string(60, 'd') + " " + generate.Text(30) + "\r\n";
            listing += "  a heading or a description: it depends\r\n";
        }
        listing += "SHORT.ZIP         10 01-01-95 short\r\n";
        cases.emplace_back("comments before the first description line", listing + body);
    }
    cases.emplace_back("a long path on every entry", "@C:\\" + std::string(3000, 'p') + "\r\n" + body);
    {
        // Output lines three times as long as the input's.
        std::string listing = "@C:\\" + std::string(60, 'p') + "\r\n";
        for (int i = 0; i < 40000; ++i) listing += "SHORT.ZIP         10 01-01-95 " + generate.Text(8) + "\r\n";
        cases.emplace_back("short entries under a long path", listing);
    }

    for (const auto& [what, listing] : cases) {
        SCOPED_TRACE(what);
        ASSERT_GT(listing.size(), 2 * ReadBlock);
        const reference::Run expected = reference::RunOn(listing);
        TempDir dir;
        WriteFile(dir / "files.bbs", listing);
        const ProgramResult result = RunProgram({"files.bbs", "files.dir"}, In(dir, GetParam()));
        EXPECT_EQ(result.status, expected.status) << result.display;
        EXPECT_TRUE(ReadFile(dir / "files.dir") == Expected(expected)) << "output differs from the translation";
    }
}

// The count on the progress row of the final screen.
std::size_t ShownLineCount(const std::string& display)
{
    std::size_t end = display.find("  lines translated.");
    if (end == std::string::npos) return 0;
    std::size_t start = end;
    while (start > 0 && display[start - 1] >= '0' && display[start - 1] <= '9') --start;
    return std::stoul(display.substr(start, end - start));
}

// True once the process has a handler for sig (Linux: the caught-signals mask).
bool CatchesSignal(pid_t pid, int sig)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("SigCgt:", 0) == 0) return (std::stoull(line.substr(7), nullptr, 16) >> (sig - 1)) & 1;
    }
    return false;
}

// Whether the child pid has exited, without reaping it: RunProgram does that.
bool HasExited(pid_t pid)
{
    siginfo_t info{};
    return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
}

// Stops the child pid with SIGSTOP and waits until it is stopped: true then, false
// when it exited first (left for RunProgram to reap).
bool Freeze(pid_t pid)
{
    kill(pid, SIGSTOP);
    siginfo_t info{};
    while (waitid(P_PID, static_cast<id_t>(pid), &info, WSTOPPED | WEXITED | WNOWAIT) != 0) {
        if (errno != EINTR) throw std::runtime_error("waitid");
    }
    if (info.si_code != CLD_STOPPED) return false;
    int status = 0;
    waitpid(pid, &status, WUNTRACED);  // takes the stop's report
    return true;
}

// The size of a file, or -1 while it does not exist.
long long FileSize(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : -1;
}

// The output the program holds in its buffers before writing it: a few blocks of some
// hundred KB.
constexpr std::size_t OutputHeld = 2 * 1024 * 1024;

// Each run is frozen with SIGSTOP once it has its break handlers and its output has
// reached a size chosen at random in the first half of the full output; the break
// signal is sent while it is frozen, then SIGCONT. Where the break falls depends only
// on where the run was when frozen, not on how fast either side runs.
//
// Under wine, whose own handlers are there from the start, the program has its
// control handler once it has created its output listing; wine makes SIGINT the
// console's Ctrl+C event, and SIGTERM and SIGHUP end it at once.
TEST_P(NothingLost, BreakSignalsAtRandomMomentsKeepTheLinesHandledBeforeThem)
{
    const Build build = GetParam();
    Generator generate(512);
    std::vector<std::string> body;
    const std::string listing = generate.Listing(400000, &body);  // tens of MB
    const reference::Run expected = reference::RunOn(listing);
    ASSERT_EQ(expected.status, 0);
    const std::string full = Expected(expected);
    ASSERT_GT(full.size(), 8 * OutputHeld);
    reference::Translator translator;
    for (char c : reference::WithoutBlanksAtEnds(reference::SplitLines(listing).lines[0]).substr(1))
        translator.basePath += reference::Upper(c);
    if (translator.basePath.back() != '\\') translator.basePath += '\\';
    // The size of the translation after each number of lines handled.
    std::vector<reference::OutLine> lines;
    std::vector<std::size_t> sizeAfter{0};
    for (const std::string& line : body) {
        const std::size_t before = lines.size();
        ASSERT_TRUE(translator.Translate(line, lines));
        std::size_t bytes = sizeAfter.back();
        for (std::size_t k = before; k < lines.size(); ++k) bytes += lines[k].text.size() + 2;
        sizeAfter.push_back(bytes);
    }
    ASSERT_EQ(sizeAfter.back(), full.size());

    TempDir dir;
    WriteFile(dir / "files.bbs", listing);
    const std::string out = dir / "files.dir";
    const ProgramResult fullRun = RunProgram({"files.bbs", "files.dir"}, In(dir, build));
    ASSERT_EQ(fullRun.status, 0) << fullRun.display;
    ASSERT_EQ(ReadFile(out), full);

    std::mt19937 random(7);
    const std::vector<int> signals =
        build == Build::Windows ? std::vector<int>{SIGINT} : std::vector<int>{SIGTERM, SIGINT, SIGHUP};
    int cutShort = 0, endedFirst = 0;
    for (int i = 0; i < 30; ++i) {
        const int sig = signals[static_cast<std::size_t>(i) % signals.size()];
        const auto at = static_cast<long long>(
            std::uniform_int_distribution<std::size_t>(0, full.size() / 2 - OutputHeld)(random));
        SCOPED_TRACE("signal " + std::to_string(sig) + " once the output has " + std::to_string(at) + " bytes");
        unlink(out.c_str());
        bool frozen = false;
        ProgramOptions options = In(dir, build);
        options.whileRunning = [&](int pid) {
            const auto reached = [&] { return CatchesSignal(pid, sig) && FileSize(out) >= at; };
            bool ended = false;
            while (!frozen && !ended) {
                if (reached()) {
                    ended = !Freeze(pid);
                    frozen = !ended && reached();  // seen again while it cannot move on
                    if (!frozen && !ended) kill(pid, SIGCONT);
                } else {
                    ended = HasExited(pid);
                    if (!ended) usleep(200);
                }
            }
            // A run that ended before it could be frozen (only a stall of this side
            // for the whole second half of the run does that) is judged as a finished
            // one.
            if (frozen) {
                kill(pid, sig);
                kill(pid, SIGCONT);
            }
        };
        const ProgramResult result = RunProgram({"files.bbs", "files.dir"}, options);
        if (!frozen) ++endedFirst;

        EXPECT_EQ(result.status, 0) << result.display;
        const std::string output = ReadFile(out);
        if (result.display.find("Done.") != std::string::npos) {
            EXPECT_EQ(output, full);
            continue;
        }
        // The count shown is that of the line being handled, or of the last one
        // handled when the break came at the count itself.
        const std::size_t shown = ShownLineCount(result.display);
        ASSERT_LT(shown, sizeAfter.size()) << result.display;
        const std::size_t handled = shown == 0 || output.size() == sizeAfter[shown] ? shown : shown - 1;
        EXPECT_EQ(output, full.substr(0, sizeAfter[handled])) << "line " << shown << " shown";
        if (!output.empty()) ++cutShort;
    }
    RecordProperty("runs_cut_short", cutShort);
    RecordProperty("runs_ended_before_frozen", endedFirst);
    EXPECT_GT(cutShort, 0) << "no run was cut short by its signal";
}

INSTANTIATE_TEST_SUITE_P(Builds, NothingLost, testing::ValuesIn(Builds()),
                         [](const testing::TestParamInfo<Build>& param) { return NameOf(param.param); });

}  // namespace
