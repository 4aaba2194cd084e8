// The line reader on arbitrary bytes: every line, the end of the text and the stop for
// a line that is too long agree with the reference model of the line rules, whatever
// the size of the blocks it reads. The first byte of the input chooses that size, so
// that block edges fall among the lines of a small file: 1 to 128 bytes, or 1 to 128
// KiB; a file of more than 64 blocks is read in larger ones, so that a run stays
// quick. The rest is the file, its runs laid out (fuzz::WithRuns) and cut after a few
// hundred line ends.
#include <algorithm>
#include <cstdint>
#include <string>

#include "fuzz/reference.hpp"
#include "fuzz/support.hpp"
#include "io/input_listing.hpp"

namespace {

// Four lines of the longest length and a little more, or a few hundred short ones.
constexpr std::size_t FileLimit = 4 * 32 * 1024;
constexpr std::size_t LineEndLimit = 256;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::EnterWorkFolder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) return 0;
    std::string file = fuzz::WithRuns(data + 1, size - 1, FileLimit);
    fuzz::CutAfterLineEnds(file, LineEndLimit);
    fuzz::WriteAll("IN.BBS", file);
    const reference::Lines expected = reference::SplitLines(file);

    std::size_t index = 0;
    Str line;
    InputListing input;
    try {
        OpenInput(input, "IN.BBS", fuzz::BlockSize(data[0], file.size()));
        FUZZ_CHECK(FileLength(input) == static_cast<std::int64_t>(file.size()));
        while (!AtEnd(input)) {
            line = ReadLine(input);
            FUZZ_CHECK(index < expected.lines.size());
            FUZZ_CHECK(line == expected.lines[index]);
            ++index;
        }
        FUZZ_CHECK(index == expected.lines.size() && !expected.tooLong);
        FUZZ_CHECK(AtEnd(input));
        int pastEnd = 0;  // a read past the end stops with 62
        try {
            line = ReadLine(input);
        } catch (const RunEnd& end) {
            pastEnd = end.status;
        }
        FUZZ_CHECK(pastEnd == 62);
    } catch (const RunEnd& end) {
        // Only a line that is too long stops the reader, and only where the model says.
        FUZZ_CHECK(end.status == 15);
        FUZZ_CHECK(expected.tooLong && index == expected.lines.size());
    }
    CloseInput(input);
    return 0;
}
