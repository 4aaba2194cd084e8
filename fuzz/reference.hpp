// A small model of the translator's rules, written apart from the program so that
// its output can be checked against it: how the bytes of a listing split into lines,
// which output lines each listing line gives, and how a whole run ends.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace reference {

constexpr std::size_t MaxLine = 32750;

struct Lines {
    std::vector<std::string> lines;
    bool tooLong = false;  // the line after the last one given holds more than MaxLine bytes
};

// The readable text ends at the first byte 26 or at the end of the bytes; nothing
// after it counts. CR LF or a lone CR ends a line. A lone LF ends a line too when the
// first CR or LF byte of the readable text is a LF; otherwise it is an ordinary byte.
inline Lines SplitLines(const std::string& bytes)
{
    const std::size_t end = std::min(bytes.find('\x1a'), bytes.size());
    // The next CR and the next LF (npos when none, or for a LF that is no line end);
    // each search starts where the one before stopped.
    std::size_t cr = bytes.find('\r');
    std::size_t lf = bytes.find('\n');
    const bool lfEnds = lf < end && lf < cr;
    if (!lfEnds) lf = std::string::npos;
    Lines result;
    std::size_t pos = 0;
    while (pos < end) {
        if (cr < pos) cr = bytes.find('\r', pos);
        if (lf < pos) lf = bytes.find('\n', pos);
        const std::size_t at = std::min({cr, lf, end});
        std::string line = bytes.substr(pos, at - pos);
        pos = at;
        if (line.size() > MaxLine) {
            result.tooLong = true;
            break;
        }
        if (pos < end) {
            const bool atCr = bytes[pos] == '\r';
            ++pos;  // the CR, or a lone LF
            if (atCr && pos < end && bytes[pos] == '\n') ++pos;
        }
        result.lines.push_back(line);
    }
    return result;
}

inline char Upper(char c)
{
    switch (static_cast<unsigned char>(c)) {
    case 0x81: return '\x9a';
    case 0x82: return '\x90';
    case 0x84: return '\x8e';
    case 0x86: return '\x8f';
    case 0x87: return '\x80';
    case 0x94: return '\x99';
    case 0xa4: return '\xa5';
    default: return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    }
}

inline std::string WithoutLeadingBlanks(const std::string& s)
{
    std::size_t i = 0;
    while (i < s.size() && s[i] == ' ') ++i;
    return s.substr(i);
}

inline std::string WithoutBlanksAtEnds(const std::string& s)
{
    std::string t = WithoutLeadingBlanks(s);
    while (!t.empty() && t.back() == ' ') t.pop_back();
    return t;
}

enum class Kind { Entry, Cut, Description, Comment };

struct OutLine {
    Kind kind;
    std::string text;  // without its CR LF
};

// Translates listing lines one after the other, keeping the one flag that passes
// from line to line.
struct Translator {
    std::string basePath;
    bool continueMode = false;

    // Appends the output lines of one listing line; false when the line is refused
    // (a file entry without a blank in column 30).
    bool Translate(const std::string& line, std::vector<OutLine>& out)
    {
        const unsigned char first = line.empty() ? 'x' : static_cast<unsigned char>(line[0]);
        if (first == ' ' || first > 126) {
            std::string text = line;
            if (line.size() >= 29 && line.compare(0, 29, std::string(28, ' ') + "|") == 0) {
                continueMode = true;
                text = line.substr(29);
            }
            if (continueMode) {
                out.push_back({Kind::Description, "!>" + WithoutLeadingBlanks(text)});
            } else {
                out.push_back({Kind::Comment, ";" + text});
            }
            return true;
        }
        if (line.size() < 30 || line[29] != ' ') return false;
        const std::string name = line.substr(0, line.find(' ') + 1);
        const std::string head = basePath + name + line.substr(12, 18) + name + " ";
        std::string_view desc(line);
        desc.remove_prefix(30);
        if (desc.size() < 50) {
            out.push_back({Kind::Entry, head + WithoutBlanksAtEnds(std::string(desc))});
            continueMode = true;
            return true;
        }
        bool firstPiece = true;
        auto piece = [&](std::string_view p) {
            if (firstPiece) {
                out.push_back({Kind::Entry, head + WithoutBlanksAtEnds(std::string(p))});
            } else {
                out.push_back({Kind::Cut, "!>" + WithoutBlanksAtEnds(std::string(p))});
            }
            firstPiece = false;
        };
        while (desc.size() > 40) {
            // Cut after the last blank among the first 39 characters, or after the
            // 39th when there is none.
            std::size_t length = 39;
            for (std::size_t i = 39; i-- > 0;) {
                if (desc[i] == ' ') {
                    length = i + 1;
                    break;
                }
            }
            piece(desc.substr(0, length));
            desc.remove_prefix(length);
        }
        if (!desc.empty()) piece(desc);
        return true;
    }
};

inline std::string Bytes(const std::vector<OutLine>& lines)
{
    std::string bytes;
    for (const auto& l : lines) bytes += l.text + "\r\n";
    return bytes;
}

// How a whole run over an input file ends (standard input not a terminal, no signal).
struct Run {
    int status = 0;
    bool outputCreated = false;
    std::size_t handled = 0;  // listing lines after the header whose output was written
    std::vector<OutLine> output;
};

inline Run RunOn(const std::string& bytes)
{
    Run run;
    if (bytes.empty()) {
        run.status = 1;  // the input file is empty
        return run;
    }
    const Lines lines = SplitLines(bytes);
    if (lines.lines.empty()) {
        run.status = lines.tooLong ? 15 : 62;
        return run;
    }
    const std::string& header = lines.lines[0];
    if (header.empty() || header[0] != '@') {
        run.status = 1;
        return run;
    }
    Translator translator;
    translator.basePath = WithoutBlanksAtEnds(header).substr(1);
    for (char& c : translator.basePath) c = Upper(c);
    if (translator.basePath.empty() || translator.basePath.back() != '\\') translator.basePath += '\\';
    run.outputCreated = true;
    for (std::size_t i = 1; i < lines.lines.size(); ++i) {
        if (!translator.Translate(lines.lines[i], run.output)) {
            run.status = 1;
            return run;
        }
        ++run.handled;
    }
    run.status = lines.tooLong ? 15 : 0;
    return run;
}

}  // namespace reference
