// The whole run on an arbitrary input file, in-process and through the program's own
// ending: the exit status, whether the output listing was created, its every byte
// and the final screen agree with the reference model of a run (the lines translated
// before the run ended, and nothing else). The first byte of the input chooses the
// size of the blocks the listing is read in (fuzz::BlockSize); the rest is the file,
// its runs laid out (fuzz::WithRuns), so that it meets base paths and lines up to
// the longest and past it, and block edges anywhere.
#include <signal.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "driver/driver.hpp"
#include "driver/finish.hpp"
#include "fuzz/reference.hpp"
#include "fuzz/support.hpp"
#include "io/console.hpp"

namespace {

// A header line and an entry of the longest length and a few more lines, or a few
// hundred short ones.
constexpr std::size_t FileLimit = 72 * 1024;
constexpr std::size_t LineEndLimit = 256;
// Every line after a long header line gives an output line at least as long: after
// such a header the file is cut sooner, so that the output stays within about this
// (more than the output listing's buffer takes before it is written) and a run stays
// quick.
constexpr std::size_t OutputLimit = 512 * 1024;
// The count stands on this row; the rows each ending prints come after it.
constexpr int ProgressRow = 7;
// A refused line up to this long, printed under the count with the caret and the
// error line, never scrolls the count off the 25 rows.
constexpr std::size_t RefusedLineUnscrolled = 800;

std::size_t LineEndsKept(const std::string& bytes)
{
    const std::size_t header = std::min(bytes.find_first_of("\r\n"), bytes.size());
    return std::min(LineEndLimit, OutputLimit / (header + 64));
}

bool RowStartsWith(int row, std::string_view text)
{
    return row >= 1 && row <= ScreenRows() && View(ScreenRow(row)).substr(0, text.size()) == text;
}

std::string CountText(std::size_t count) { return " " + std::to_string(count) + "  lines translated."; }

// The final screen: the count on the progress row is the number of lines read after
// the header, and each ending's own rows stand last, with the cursor after them.
void CheckScreen(const std::string& bytes, const reference::Run& expected, int status)
{
    const int row = CursorRow();
    const reference::Lines lines = reference::SplitLines(bytes);
    const bool refusedLine = status == 1 && expected.outputCreated;
    const std::size_t counted = expected.handled + (refusedLine ? 1 : 0);
    if (status == 0) {
        FUZZ_CHECK(CursorCol() == 1 && RowStartsWith(row - 1, "Done."));
        if (counted > 0) FUZZ_CHECK(row - 1 == ProgressRow + 1 && RowStartsWith(ProgressRow, CountText(counted)));
    } else if (refusedLine) {
        const std::size_t number = counted;
        FUZZ_CHECK(CursorCol() == 1);
        FUZZ_CHECK(RowStartsWith(row - 1, "Error: line " + std::to_string(number) + " not PCB format."));
        FUZZ_CHECK(RowStartsWith(row - 2, std::string(29, ' ') + "^"));
        if (lines.lines[counted].size() <= RefusedLineUnscrolled) FUZZ_CHECK(RowStartsWith(ProgressRow, CountText(counted)));
    } else if (status == 1) {
        // A refusal before any line is counted, on the row after the blank one.
        FUZZ_CHECK(row == ProgressRow && CursorCol() == 1);
        FUZZ_CHECK(RowStartsWith(row - 1, bytes.empty() ? "Error: input file is empty."
                                                        : "Error: First line of file must be '@<path>'"));
    } else {
        // The run-time error report: its own row, with no line end after it.
        const std::string report = "Error " + std::to_string(status) + " at pgm-ctr: ";
        FUZZ_CHECK(RowStartsWith(row, report));
        // The location's digits end at the cursor; what follows on the row was there
        // before.
        FUZZ_CHECK(!PendingWrap() && CursorCol() > static_cast<int>(report.size()) + 1);
        const View number = View(ScreenRow(row)).substr(report.size(), CursorCol() - 1 - report.size());
        FUZZ_CHECK(number[0] != '0' && number.find_first_not_of("0123456789") == View::npos);
        if (counted > 0) FUZZ_CHECK(row == ProgressRow + 2 && RowStartsWith(ProgressRow, CountText(counted)));
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::EnterWorkFolder();
    // The program takes over the signals that end it, to give the terminal back first;
    // libFuzzer installs its own for those (its timer among them) only where none is
    // installed yet, so the standard signals but the break ones get back the actions
    // they had. (The program's real-time timer signal keeps its handler.)
    struct sigaction before[NSIG] = {};
    for (int sig = 1; sig < SIGRTMIN; ++sig) sigaction(sig, nullptr, &before[sig]);
    StartRun({"files.bbs", "files.dir"});
    for (int sig = 1; sig < SIGRTMIN; ++sig) {
        if (sig != SIGINT && sig != SIGTERM && sig != SIGHUP) sigaction(sig, &before[sig], nullptr);
    }
    ConsoleStartPlain();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) return 0;
    std::string bytes = fuzz::WithRuns(data + 1, size - 1, FileLimit);
    fuzz::CutAfterLineEnds(bytes, LineEndsKept(bytes));
    fuzz::WriteAll("files.bbs", bytes);
    unlink("files.dir");
    ConsoleStartPlain();
    int status = -1;
    RunState run;
    run.inputBlockSize = fuzz::BlockSize(data[0], bytes.size());
    try {
        RunDriver(run);
    } catch (const RunEnd& end) {
        status = FinishRun(run, end);
    }

    const reference::Run expected = reference::RunOn(bytes);
    FUZZ_CHECK(status == expected.status);
    FUZZ_CHECK((access("files.dir", F_OK) == 0) == expected.outputCreated);
    FUZZ_CHECK(fuzz::ReadAll("files.dir") == reference::Bytes(expected.output));
    CheckScreen(bytes, expected, status);
    return 0;
}
