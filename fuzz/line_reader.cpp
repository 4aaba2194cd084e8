// The line reader on arbitrary bytes: every line, the end of the text and the stop for
// a line that is too long agree with the reference model of the line rules. The
// reader works in 256 KiB blocks, so the first byte of the input chooses how the rest is laid
// out in the file: as it is, placed just before a block edge, or repeated past an
// edge, so that line ends and end-of-file marks fall on every side of an edge. The
// lines laid before the edge end with CR (a CR listing, where a lone LF is an ordinary
// byte) or, when that byte is 128 or more, with LF (an LF listing, where a lone LF
// ends a line too).
#include <cstdint>
#include <string>

#include "fuzz/reference.hpp"
#include "fuzz/support.hpp"
#include "io/input_listing.hpp"

namespace {

constexpr std::size_t Block = 256 * 1024;

std::string LayOut(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) return {};
    const std::string body(reinterpret_cast<const char*>(data) + 1, size - 1);
    const unsigned mode = data[0] % 4;
    const std::size_t shift = data[0] % 128 / 4;  // 0 to 31 bytes before the edge
    const bool lf = data[0] >= 128;
    switch (mode) {
    case 1: {
        // Short lines up to just before the first edge.
        std::string file;
        const std::string line = lf ? "FILE.ZIP  12 short line\n" : "FILE.ZIP  12 short line\r\n";
        while (file.size() < Block - shift) file += line;
        file.resize(Block - shift);
        return file + body;
    }
    case 2: {
        std::string file;
        if (body.empty()) return file;
        while (file.size() < Block + shift + body.size()) file += body;
        return file;
    }
    case 3: {
        // Long lines, close to the longest allowed, up to just before the edge.
        std::string file;
        while (file.size() < Block - shift) file += std::string(32000 + shift, 'a') + (lf ? "\n" : "\r");
        file.resize(Block - shift);
        return file + body;
    }
    default:
        return body;
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::EnterWorkFolder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string file = LayOut(data, size);
    fuzz::WriteAll("IN.BBS", file);
    const reference::Lines expected = reference::SplitLines(file);

    std::size_t index = 0;
    Str line;
    InputListing input;
    try {
        OpenInput(input, "IN.BBS");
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
