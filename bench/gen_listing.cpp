// Writes a synthetic FILES.BBS listing, the same bytes for the same arguments on any
// machine (its own random generator, no library distributions).
//
//   gen_listing [--wrap] [--seed N] (--bytes N | --lines N) OUT
//
// The normal mix: entries with short and long descriptions, continuation lines (28
// blanks then "|"), other description lines led by blanks, headings led by blanks and
// by code page 437 box characters, and now and then a line near the longest allowed
// (32,750 bytes). With --wrap every entry has a 20,000-character description.
// Every line is one the program translates without stopping: an entry line has a
// blank in column 30 and no line is empty. Lines end in CR LF; the first line is
// "@C:\FILES\...".
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr std::size_t LongestLine = 32750;
// A line near the longest one comes once in this many bytes of listing.
constexpr std::uint64_t LongLineEvery = 2u << 20;

struct Random {
    std::uint64_t state;
    std::uint64_t Next()  // splitmix64
    {
        std::uint64_t z = (state += 0x9E3779B97F4A7C15u);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
        return z ^ (z >> 31);
    }
    // A number from lo to hi, both included.
    std::uint64_t Range(std::uint64_t lo, std::uint64_t hi) { return lo + Next() % (hi - lo + 1); }
    // The same draw for a length or count of bytes, on a machine of any word size.
    std::size_t Length(std::size_t lo, std::size_t hi) { return static_cast<std::size_t>(Range(lo, hi)); }
    bool Chance(unsigned percent) { return Next() % 100 < percent; }
};

const char* const Words[] = {
    "the", "a", "for", "and", "with", "of", "to", "in", "DOS", "Windows", "OS/2", "BBS", "utility",
    "archive", "viewer", "editor", "game", "shareware", "freeware", "version", "v2.1", "update",
    "registered", "files", "text", "graphics", "VGA", "EGA", "SoundBlaster", "modem", "terminal",
    "door", "PCBoard", "FidoNet", "QWK", "offline", "reader", "mail", "packer", "compression",
    "fast", "small", "complete", "source", "included", "C", "Pascal", "assembler", "library",
    "fonts", "printer", "driver", "mouse", "menu", "system", "disk", "cache", "backup", "virus",
    "scanner", "cleaner", "ANSI", "screens", "music", "MOD", "player", "tracker", "adventure",
    "strategy", "arcade", "puzzle", "(1/3)", "(2/3)", "(3/3)", "-", "&", "1995", "[ASP]",
    "<SHAREWARE>", "**NEW**", "w/docs", "req.", "386+", "4MB", "multi-node", "network",
};
constexpr std::size_t WordCount = sizeof Words / sizeof Words[0];
const char* const Extensions[] = {"ZIP", "ARJ", "LZH", "EXE", "TXT", "GIF", "ZOO", "COM", "DOC", "PAK"};
// Code page 437 box characters a heading may be drawn with.
const unsigned char BoxBytes[] = {0xC9, 0xCD, 0xBB, 0xBA, 0xC8, 0xBC, 0xC4, 0xDA, 0xBF, 0xB3, 0xDB, 0xB0, 0xB1};

class Generator {
public:
    Generator(std::FILE* out, std::uint64_t seed) : out_(out), rnd_{seed} {}

    std::uint64_t written() const { return written_; }
    std::uint64_t linesWritten() const { return lines_; }
    // With a limit, the lines after the first limit lines are dropped.
    void LimitLines(std::uint64_t limit) { lineLimit_ = limit; }

    void Header()
    {
        line_ = "@C:\\FILES\\AREA";
        line_ += std::to_string(rnd_.Range(1, 99));
        line_ += "\\";
        End();
    }

    // One unit of the normal mix: an entry with what follows it, or a heading.
    void MixedUnit()
    {
        if (written_ >= nextLong_) {
            nextLong_ += LongLineEvery;
            LongLine();
            return;
        }
        const unsigned pick = static_cast<unsigned>(rnd_.Range(0, 99));
        if (pick < 4) {
            BoxHeading();
        } else if (pick < 8) {
            BlankHeading();
        } else {
            Entry(rnd_.Chance(70) ? rnd_.Length(0, 48) : rnd_.Length(50, 300));
            if (rnd_.Chance(25)) {
                for (auto n = rnd_.Range(1, 3); n > 0; --n) ContinuationLine();
            } else if (rnd_.Chance(5)) {
                BlankLedLine();
            }
        }
    }

    void WrapUnit()
    {
        if (rnd_.Chance(1)) {
            BoxHeading();
        } else {
            Entry(20000);
        }
    }

private:
    void End()
    {
        line_ += "\r\n";
        if (lineLimit_ != 0 && lines_ >= lineLimit_) {
            line_.clear();
            return;
        }
        ++lines_;
        std::fwrite(line_.data(), 1, line_.size(), out_);
        written_ += line_.size();
        line_.clear();
    }

    // Appends words up to length characters in all (at least one character).
    void Text(std::size_t length)
    {
        const std::size_t target = line_.size() + length;
        while (line_.size() < target) {
            if (rnd_.Chance(1)) {
                // A run with no blank to cut at.
                for (auto n = rnd_.Range(40, 60); n > 0 && line_.size() < target; --n)
                    line_ += static_cast<char>('A' + rnd_.Range(0, 25));
            } else {
                const char* w = Words[rnd_.Range(0, WordCount - 1)];
                const std::size_t room = target - line_.size();
                line_.append(w, std::min(std::strlen(w), room));
            }
            if (line_.size() < target) line_ += rnd_.Chance(3) ? "  " : " ";
        }
        line_.resize(target);
    }

    // Columns 1 to 12 the name, 13 to 20 the size, 22 to 29 the date, 30 a blank.
    void EntryColumns()
    {
        std::string name;
        const auto letters = rnd_.Range(1, 8);
        for (auto n = letters; n > 0; --n) name += static_cast<char>('A' + rnd_.Range(0, 25));
        if (letters < 8 && rnd_.Chance(10)) name += static_cast<char>('0' + rnd_.Range(0, 9));
        name += '.';
        name += Extensions[rnd_.Range(0, 9)];
        // One draw a statement, so that every compiler takes them in one order: the
        // year, the day, the month, then the size, as the listings were always made.
        const auto year = static_cast<unsigned>(rnd_.Range(85, 99));
        const auto day = static_cast<unsigned>(rnd_.Range(1, 28));
        const auto month = static_cast<unsigned>(rnd_.Range(1, 12));
        const auto size = static_cast<unsigned long long>(rnd_.Range(10, 9999999));
        char columns[40];
        std::snprintf(columns, sizeof columns, "%-12s%8llu %02u-%02u-%02u ", name.c_str(), size, month, day, year);
        line_ += columns;
    }

    void Entry(std::size_t descriptionLength)
    {
        EntryColumns();
        if (descriptionLength > 0) Text(descriptionLength);
        if (rnd_.Chance(5)) line_.append(rnd_.Length(1, 20), ' ');  // trailing blanks
        End();
    }

    void ContinuationLine()
    {
        line_.append(28, ' ');
        line_ += '|';
        if (rnd_.Chance(80)) line_ += ' ';
        Text(rnd_.Length(5, 60));
        End();
    }

    void BlankLedLine()
    {
        line_.append(rnd_.Length(1, 27), ' ');
        Text(rnd_.Length(5, 50));
        End();
    }

    void BlankHeading()
    {
        line_.append(rnd_.Length(1, 20), ' ');
        Text(rnd_.Length(10, 60));
        End();
    }

    void BoxHeading()
    {
        const char box = static_cast<char>(BoxBytes[rnd_.Range(0, sizeof BoxBytes - 1)]);
        line_.append(rnd_.Length(1, 3), box);
        if (rnd_.Chance(50)) {
            line_ += "  ";
            Text(rnd_.Length(10, 40));
            line_ += "  ";
        }
        line_.append(rnd_.Length(10, 75), box);
        End();
    }

    // A line of 32,700 to 32,750 bytes: an entry with a long description (cut into
    // some 800 pieces), a heading or a description line.
    void LongLine()
    {
        const std::size_t length = rnd_.Length(LongestLine - 50, LongestLine);
        switch (rnd_.Range(0, 2)) {
        case 0: EntryColumns(); break;
        case 1: line_ += static_cast<char>(BoxBytes[0]); break;
        default: line_.append(28, ' '); line_ += '|'; break;
        }
        Text(length - line_.size());
        End();
    }

    std::FILE* out_;
    Random rnd_;
    std::string line_;
    std::uint64_t written_ = 0;
    std::uint64_t lines_ = 0;
    std::uint64_t lineLimit_ = 0;
    std::uint64_t nextLong_ = 100000;
};

[[noreturn]] void Usage()
{
    std::fputs("usage: gen_listing [--wrap] [--seed N] (--bytes N | --lines N) OUT\n", stderr);
    std::exit(2);
}

}  // namespace

int main(int argc, char** argv)
{
    bool wrap = false;
    std::uint64_t seed = 1, bytes = 0, lines = 0;
    const char* outName = nullptr;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--wrap") {
            wrap = true;
        } else if ((arg == "--seed" || arg == "--bytes" || arg == "--lines") && i + 1 < argc) {
            const std::uint64_t value = std::strtoull(argv[++i], nullptr, 10);
            (arg == "--seed" ? seed : arg == "--bytes" ? bytes : lines) = value;
        } else if (!arg.empty() && arg[0] != '-' && outName == nullptr) {
            outName = argv[i];
        } else {
            Usage();
        }
    }
    if (outName == nullptr || (bytes == 0) == (lines == 0)) Usage();
    std::FILE* out = std::fopen(outName, "wb");
    if (out == nullptr) {
        std::perror(outName);
        return 1;
    }
    static char buffer[1 << 20];
    std::setvbuf(out, buffer, _IOFBF, sizeof buffer);
    Generator gen(out, seed);
    gen.LimitLines(lines);
    gen.Header();
    while (lines ? gen.linesWritten() < lines : gen.written() < bytes) {
        if (wrap) {
            gen.WrapUnit();
        } else {
            gen.MixedUnit();
        }
    }
    if (std::fclose(out) != 0) {
        std::perror(outName);
        return 1;
    }
    return 0;
}
