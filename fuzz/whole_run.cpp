// The whole run on an arbitrary input file, in-process: the exit status, whether the
// output listing was created, and its every byte agree with the reference model of a
// run (the lines translated before the run ended, and nothing else). An input led by
// the byte 255 stands for a long listing (see below).
#include <cstdint>
#include <string>

#include "driver/driver.hpp"
#include "fuzz/reference.hpp"
#include "fuzz/support.hpp"
#include "text/files.hpp"
#include "text/keyboard.hpp"
#include "text/run.hpp"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::EnterWorkFolder();
    static char program[] = "dirxlate";
    static char input[] = "files.bbs";
    static char output[] = "files.dir";
    static char* arguments[] = {program, input, output, nullptr};
    StartRun(3, arguments);
    KeyboardRestore();
    ConsoleStartPlain(25, 80);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string bytes(reinterpret_cast<const char*>(data), size);
    // An input led by the byte 255 stands for a long listing, read and translated
    // ahead in blocks: its first line, then the rest repeated past 256 KB, so that
    // it takes two blocks.
    if (size > 1 && data[0] == 0xFF) {
        const std::size_t cr = bytes.find('\r', 1);
        // The first line with its CR and the byte after it.
        const std::string head = bytes.substr(1, cr == std::string::npos ? std::string::npos : cr + 1);
        const std::string body = bytes.substr(1 + head.size());
        bytes = head;
        while (!body.empty() && bytes.size() < 272 * 1024) bytes += body;
    }
    fuzz::WriteAll("files.bbs", bytes);
    unlink("files.dir");
    ConsoleStartPlain(25, 80);
    int status = -1;
    try {
        RunDriver();
    } catch (const RunEnd& end) {
        status = end.status;
    }
    FUZZ_CHECK(CloseAllQuietly() == 0);

    const reference::Run expected = reference::RunOn(bytes);
    FUZZ_CHECK(status == expected.status);
    FUZZ_CHECK((access("files.dir", F_OK) == 0) == expected.outputCreated);
    FUZZ_CHECK(fuzz::ReadAll("files.dir") == reference::Bytes(expected.output));
    return 0;
}
