// The whole run on an arbitrary input file, in-process: the exit status, whether the
// output listing was created, and its every byte agree with the reference model of a
// run (the lines translated before the run ended, and nothing else).
#include <cstdint>
#include <string>

#include "driver/driver.hpp"
#include "driver/finish.hpp"
#include "fuzz/reference.hpp"
#include "fuzz/support.hpp"
#include "io/console.hpp"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::EnterWorkFolder();
    StartRun({"files.bbs", "files.dir"});
    ConsoleStartPlain(25, 80);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    fuzz::WriteAll("files.bbs", bytes);
    unlink("files.dir");
    ConsoleStartPlain(25, 80);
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
