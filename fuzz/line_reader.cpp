// The line reader on arbitrary bytes: every line, the end of the text and the stop for
// a line that is too long agree with the reference model of the line rules, whatever
// the size of the blocks it reads. The first bytes of the input choose that size, so
// that block edges fall among the lines of a small file: a first byte below 128 gives
// its value and one, 1 to 128 bytes; another gives with the two bytes after it any
// size from 1 byte to 256 KiB (its low seven bits and the two bytes, high first, as
// one number, taken modulo 256 KiB, and one). A file of more than 64 blocks is read
// in larger ones, so that a run stays quick. The rest is the file, its runs laid out
// (fuzz::WithRuns) and cut after a few hundred line ends.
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

constexpr std::size_t LargestBlock = 256 * 1024;

// The block size the first bytes of data choose; used counts those bytes.
std::size_t ChosenBlockSize(const std::uint8_t* data, std::size_t size, std::size_t& used)
{
    used = data[0] < 128 || size < 3 ? 1 : 3;
    if (used == 1) return std::size_t{data[0]} + 1;
    const std::size_t number = std::size_t{data[0] & 0x7Fu} << 16 | std::size_t{data[1]} << 8 | data[2];
    return number % LargestBlock + 1;
}

// Reads IN.BBS in blocks of blockSize with ReadLine and AtEnd or, after the first
// line, as the run does (FindLineEnd, its stops handed to NextLineAtStop),
// and checks every line and the ending against the model.
void CheckLines(const reference::Lines& expected, std::size_t blockSize, std::size_t fileSize, bool asTheRun)
{
    std::size_t index = 0;
    Str line;
    InputListing input;
    const auto take = [&](View read) {
        line = read;
        FUZZ_CHECK(index < expected.lines.size());
        FUZZ_CHECK(line == expected.lines[index]);
        ++index;
    };
    try {
        OpenInput(input, "IN.BBS", blockSize);
        FUZZ_CHECK(FileLength(input) == static_cast<std::int64_t>(fileSize));
        if (asTheRun && !AtEnd(input)) {
            take(ReadLine(input));
            const bool lfEnds = input.lineEnds != LineEnds::Cr;
            for (;;) {
                View read;
                const char* stop = nullptr;
                if (!FindLineEnd(input.scan, lfEnds, read, stop) && !NextLineAtStop(input, stop, read, Loc::current())) {
                    break;
                }
                take(read);
            }
        }
        while (!AtEnd(input)) take(ReadLine(input));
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
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::EnterWorkFolder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) return 0;
    std::size_t used = 0;
    const std::size_t chosen = ChosenBlockSize(data, size, used);
    std::string file = fuzz::WithRuns(data + used, size - used, FileLimit);
    fuzz::CutAfterLineEnds(file, LineEndLimit);
    fuzz::WriteAll("IN.BBS", file);
    const reference::Lines expected = reference::SplitLines(file);
    const std::size_t blockSize = std::max(chosen, file.size() / 64);
    CheckLines(expected, blockSize, file.size(), false);
    CheckLines(expected, blockSize, file.size(), true);
    return 0;
}
