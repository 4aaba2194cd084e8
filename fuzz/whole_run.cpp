// The whole run on an arbitrary input file, in-process: the exit status, whether the
// output listing was created, and its every byte agree with the reference model of a
// run (the lines translated before the run ended, and nothing else). The input file
// is the fuzz input with its runs laid out (fuzz::WithRuns), so that it meets base
// paths and lines up to the longest and past it.
#include <algorithm>
#include <cstdint>
#include <string>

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

std::size_t LineEndsKept(const std::string& bytes)
{
    const std::size_t header = std::min(bytes.find_first_of("\r\n"), bytes.size());
    return std::min(LineEndLimit, OutputLimit / (header + 64));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::EnterWorkFolder();
    StartRun({"files.bbs", "files.dir"});
    ConsoleStartPlain();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string bytes = fuzz::WithRuns(data, size, FileLimit);
    fuzz::CutAfterLineEnds(bytes, LineEndsKept(bytes));
    fuzz::WriteAll("files.bbs", bytes);
    unlink("files.dir");
    ConsoleStartPlain();
    int status = -1;
    RunState run;
    try {
        RunDriver(run);
    } catch (const RunEnd& end) {
        status = end.status;
    }
    CloseInput(run.input);
    FUZZ_CHECK(CloseOutput(run.output) == 0);

    const reference::Run expected = reference::RunOn(bytes);
    FUZZ_CHECK(status == expected.status);
    FUZZ_CHECK((access("files.dir", F_OK) == 0) == expected.outputCreated);
    FUZZ_CHECK(fuzz::ReadAll("files.dir") == reference::Bytes(expected.output));
    return 0;
}
