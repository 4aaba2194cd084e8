// The translation of arbitrary listing lines. The input is split at CR into lines, as
// the reader gives them; the first piece is the directory of the entries. The output
// must be a sequence of CR LF lines, each an entry line that begins with the directory,
// a "!>" line or a ";" line; a line from cutting holds at most 40 characters after the
// "!>"; every non-blank byte of a description reappears in order; and the whole output
// is the one the reference model gives. Each line lies in a buffer of exactly its
// size.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/reference.hpp"
#include "fuzz/support.hpp"
#include "translate/translate.hpp"

namespace {

std::vector<std::string> SplitAtCr(const std::uint8_t* data, std::size_t size)
{
    std::vector<std::string> pieces(1);
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == '\r') {
            pieces.emplace_back();
        } else if (pieces.back().size() < reference::MaxLine) {
            pieces.back() += static_cast<char>(data[i]);
        }
    }
    return pieces;
}

std::string NonBlanks(const std::string& s)
{
    std::string result;
    for (char c : s)
        if (c != ' ') result += c;
    return result;
}

// The output split at CR LF; every CR must begin a line end and the output must end
// with one.
std::vector<std::string> OutputLines(const std::string& bytes)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < bytes.size()) {
        const std::size_t cr = bytes.find('\r', start);
        FUZZ_CHECK(cr != std::string::npos && cr + 1 < bytes.size() && bytes[cr + 1] == '\n');
        lines.push_back(bytes.substr(start, cr - start));
        start = cr + 2;
    }
    return lines;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::EnterWorkFolder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::vector<std::string> pieces = SplitAtCr(data, size);
    OutputBuffer buffer;
    buffer.Reserve(LineOutputMax);
    Translation run;
    run.basePath = pieces[0].substr(0, 200);
    if (run.basePath.empty() || run.basePath.back() != '\\') run.basePath += '\\';
    run.out = &buffer;
    std::string written;

    reference::Translator translator;
    translator.basePath = run.basePath;
    std::vector<reference::OutLine> expected;
    std::vector<std::size_t> linesPerInput;  // output lines of each line translated
    for (std::size_t i = 1; i < pieces.size(); ++i) {
        const std::size_t before = expected.size();
        const bool accepted = translator.Translate(pieces[i], expected);
        // The line in a buffer of exactly its size, so that a read one byte past it (onto
        // a string's closing NUL, or into its spare capacity) is found by AddressSanitizer.
        const std::unique_ptr<char[]> exact(new char[pieces[i].size()]);
        std::copy(pieces[i].begin(), pieces[i].end(), exact.get());
        const LineKind kind = TranslateLine(run, View(exact.get(), pieces[i].size()));
        FUZZ_CHECK(buffer.used <= buffer.capacity);
        written.append(buffer.bytes.get(), buffer.used);
        buffer.Drop(buffer.used);
        if (kind == LineKind::NotPcbFormat) {
            FUZZ_CHECK(!accepted && expected.size() == before);
            break;
        }
        FUZZ_CHECK(accepted);
        linesPerInput.push_back(expected.size() - before);
    }

    const std::vector<std::string> actual = OutputLines(written);
    FUZZ_CHECK(actual.size() == expected.size());
    std::size_t at = 0;
    for (std::size_t i = 0; i < linesPerInput.size(); ++i) {
        const std::string& line = pieces[i + 1];
        std::string descriptionOut;
        for (std::size_t k = 0; k < linesPerInput[i]; ++k, ++at) {
            const std::string& out = actual[at];
            FUZZ_CHECK(out == expected[at].text);
            switch (expected[at].kind) {
            case reference::Kind::Entry:
                FUZZ_CHECK(k == 0 && out.compare(0, run.basePath.size(), run.basePath) == 0);
                descriptionOut += out.substr(run.basePath.size() + 2 * (line.find(' ') + 1) + 19);
                break;
            case reference::Kind::Cut:
                FUZZ_CHECK(k > 0 && out.compare(0, 2, "!>") == 0 && out.size() - 2 <= 40);
                descriptionOut += out.substr(2);
                break;
            case reference::Kind::Description:
                FUZZ_CHECK(linesPerInput[i] == 1 && out.compare(0, 2, "!>") == 0);
                break;
            case reference::Kind::Comment:
                FUZZ_CHECK(linesPerInput[i] == 1 && out == ";" + line);
                break;
            }
        }
        if (expected[at - 1].kind == reference::Kind::Entry || expected[at - 1].kind == reference::Kind::Cut) {
            FUZZ_CHECK(NonBlanks(descriptionOut) == NonBlanks(line.substr(30)));
        }
    }
    FUZZ_CHECK(at == actual.size());
    return 0;
}
