// The manual page shows the program's texts as the program prints them. The page is
// rendered by groff as man shows it, at two widths; every message it quotes, every
// message heading an entry of its DIAGNOSTICS and its usage block must stand there
// byte for byte as the program prints them in the runs below: no blank stretched by
// justification, no hyphen from hyphenation, no line break inside. In the page a
// message is set in bold, with its variable parts (a number, a name) in italics. The
// plain-text manual of the Windows package is held to the same for the messages it
// quotes.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <vector>

#include "tests/support/run_program.hpp"

namespace {

enum class Style { Plain, Bold, Italic };

struct Cell {
    std::string text;  // one character, UTF-8
    Style style;
};

using Line = std::vector<Cell>;

// The page rendered for a terminal with groff's overstrikes kept: "X\bX" is a bold X,
// "_\bX" an italic X.
std::vector<Line> Render(const std::string& lineLength)
{
    const std::string command =
        "groff -man -Tutf8 -P-c -rLL=" + lineLength + " -rLT=" + lineLength + " '" DIRXLATE_SOURCE_DIR "/man/dirxlate.1' 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return {};
    std::string bytes;
    char buffer[4096];
    for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) bytes.append(buffer, n);
    if (pclose(pipe) != 0) return {};

    const auto next = [&](std::size_t& i) {
        std::size_t length = 1;
        const auto lead = static_cast<unsigned char>(bytes[i]);
        if (lead >= 0xF0) length = 4;
        else if (lead >= 0xE0) length = 3;
        else if (lead >= 0xC0) length = 2;
        std::string c = bytes.substr(i, length);
        i += length;
        return c;
    };
    std::vector<Line> lines(1);
    for (std::size_t i = 0; i < bytes.size();) {
        std::string c = next(i);
        if (c == "\n") {
            lines.emplace_back();
            continue;
        }
        Style style = Style::Plain;
        while (i < bytes.size() && bytes[i] == '\b') {
            ++i;
            const std::string over = next(i);
            style = c == "_" && over != "_" ? Style::Italic : Style::Bold;
            c = over;
        }
        lines.back().push_back({c, style});
    }
    return lines;
}

std::string PlainText(const Line& line, std::size_t from = 0, std::size_t to = std::string::npos)
{
    std::string text;
    for (std::size_t i = from; i < line.size() && i < to; ++i) text += line[i].text;
    return text;
}

// A message as the page shows it: literal bytes, and the variable parts.
struct Message {
    std::string shown;  // as rendered, for the report
    std::vector<std::string> literals;  // the bytes between the variable parts
};

// Takes the cells of a bold text with italic variable parts; false when a cell is
// plain (other than a blank) or none is bold.
bool ToMessage(const std::vector<Cell>& cells, Message& message)
{
    bool bold = false;
    message = Message{};
    message.literals.emplace_back();
    Style before = Style::Plain;
    for (const Cell& cell : cells) {
        message.shown += cell.text;
        if (cell.style == Style::Plain && cell.text != " " && cell.text != "\n") return false;
        bold = bold || cell.style == Style::Bold;
        if (cell.style == Style::Italic) {
            if (before != Style::Italic) message.literals.emplace_back();
        } else {
            message.literals.back() += cell.text;
        }
        before = cell.style;
    }
    return bold;
}

// The messages of the page with a blank inside: the quoted ones anywhere (a quote
// opened on one line and closed on the next gives a message with a line break), and
// the headings of the DIAGNOSTICS entries.
std::vector<Message> MessagesOf(const std::vector<Line>& page)
{
    std::vector<Message> messages;
    std::vector<Cell> quoted;
    bool inQuote = false;
    bool inDiagnostics = false;
    for (const Line& line : page) {
        const std::string text = PlainText(line);
        if (!text.empty() && text[0] != ' ') inDiagnostics = text == "DIAGNOSTICS";
        if (text.find_first_not_of(' ') == std::string::npos) inQuote = false;
        if (inQuote) quoted.push_back({"\n", Style::Plain});
        for (const Cell& cell : line) {
            if (cell.text == "\"" && cell.style == Style::Plain) {
                Message message;
                if (inQuote && ToMessage(quoted, message) && message.shown.find_first_of(" \n") != std::string::npos)
                    messages.push_back(message);
                inQuote = !inQuote;
                quoted.clear();
            } else if (inQuote) {
                quoted.push_back(cell);
            }
        }
        const std::size_t indent = text.find_first_not_of(' ');
        Message message;
        if (inDiagnostics && indent != std::string::npos && indent > 0 &&
            ToMessage(std::vector<Cell>(line.begin() + static_cast<std::ptrdiff_t>(indent), line.end()), message) &&
            message.shown.find(' ') != std::string::npos)
            messages.push_back(message);
    }
    return messages;
}

// True when text holds the message on one of its lines, each variable part standing
// for one or more bytes other than a blank.
bool Holds(const std::string& text, const std::vector<std::string>& literals)
{
    for (const std::string& literal : literals)
        if (literal.find('\n') != std::string::npos) return false;  // the program prints no message on two lines
    const auto matchFrom = [&](auto& self, std::size_t at, std::size_t part) -> bool {
        if (text.compare(at, literals[part].size(), literals[part]) != 0) return false;
        at += literals[part].size();
        if (part + 1 == literals.size()) return true;
        for (std::size_t end = at; end < text.size() && text[end] != ' ' && text[end] != '\n'; ++end)
            if (self(self, end + 1, part + 1)) return true;
        return false;
    };
    for (std::size_t at = 0; at < text.size(); ++at)
        if (matchFrom(matchFrom, at, 0)) return true;
    return false;
}

// What the program prints in the runs the page speaks of: its screens and the
// output listing of the page's example description.
std::string ProgramTexts(const TempDir& dir)
{
    const std::string header = "@c:\\bbs\\files\r\n";
    std::string twelve = header;
    for (int i = 0; i < 12; ++i) twelve += "A.ZIP             10 01-01-95 A file\r\n";
    WriteFile(dir / "empty.bbs", "");
    WriteFile(dir / "noheader.bbs", "FILES\r\n");
    WriteFile(dir / "refused.bbs", header + "SHORT.ZIP\r\n");
    WriteFile(dir / "twelve.bbs", twelve);
    WriteFile(dir / "toolong.bbs", header + std::string(32751, 'a') + "\r\n");
    WriteFile(dir / "example.bbs",
              header + "EDIT.ZIP       48213 05-12-95 Small text editor for DOS, with multilevel undo and a spell checker\r\n");
    const std::vector<std::vector<std::string>> runs = {
        {},
        {"a.bbs", "b.dir", "c"},
        {"missing.bbs", "out.dir"},
        {"empty.bbs", "out.dir"},
        {"noheader.bbs", "out.dir"},
        {"twelve.bbs", "twelve.bbs"},
        {"refused.bbs", "out.dir"},
        {"twelve.bbs", "out.dir"},
        {"toolong.bbs", "out.dir"},
        {"example.bbs", "example.dir"},
    };
    std::string texts;
    for (const auto& args : runs) texts += RunProgram(args, In(dir)).display;
    return texts + ReadFile(dir / "example.dir");
}

TEST(ManualPage, ShowsTheProgramsTextsAsItPrintsThem)
{
    if (std::system("groff --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "groff is missing (Debian package groff-base)";
    TempDir dir;
    const std::string texts = ProgramTexts(dir);
    // The usage block, as the program prints it after its banner, each line indented
    // as in the page.
    const std::string usage = RunProgram({}, In(dir)).display;
    std::string indented;
    for (std::size_t at = usage.find("Syntax:"); at < usage.size();) {
        const std::size_t end = usage.find('\n', at);
        const std::string line = usage.substr(at, end - at);
        indented += (line.empty() ? "" : "       " + line) + "\n";
        at = end + 1;
    }
    while (indented.ends_with("\n\n")) indented.pop_back();

    for (const std::string width : {"78n", "65n"}) {
        const std::vector<Line> page = Render(width);
        ASSERT_GT(page.size(), 100U) << "groff gave no page";
        const std::vector<Message> messages = MessagesOf(page);
        EXPECT_GE(messages.size(), 10U) << "the page's messages were not found";
        for (const Message& message : messages)
            EXPECT_TRUE(Holds(texts, message.literals))
                << "at a line length of " << width << " the page shows \"" << message.shown
                << "\", which the program does not print";

        std::string pageText;
        for (const Line& line : page) pageText += PlainText(line) + "\n";
        EXPECT_NE(pageText.find(indented), std::string::npos)
            << "at a line length of " << width << " the page does not show the usage block:\n" << indented;
    }
}

// The manual text of the Windows package names a variable part of a message with one
// of these words.
const char* const Placeholders[] = {"n", "location", "infile"};

// A message of the manual text as literals between its variable parts.
std::vector<std::string> LiteralsOf(const std::string& message)
{
    const auto isLetter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    std::vector<std::string> literals(1);
    for (std::size_t at = 0; at < message.size();) {
        std::size_t end = at;
        while (end < message.size() && isLetter(message[end])) ++end;
        const std::string word = message.substr(at, end - at);
        bool placeholder = false;
        for (const char* name : Placeholders) placeholder = placeholder || word == name;
        if (placeholder) {
            literals.emplace_back();
        } else {
            literals.back() += word;
            if (end < message.size()) literals.back() += message[end];
            ++end;
        }
        at = end;
    }
    return literals;
}

// The quoted texts of the manual text that hold a blank. A quote opened on one line
// and closed on a later one gives a text with a line break; none runs past an empty
// line.
std::vector<std::string> QuotedIn(const std::string& text)
{
    std::vector<std::string> quoted;
    std::string current;
    bool inQuote = false;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        at = end + 1;
        if (line.ends_with('\r')) line.pop_back();
        if (line.find_first_not_of(' ') == std::string::npos) {
            inQuote = false;
            continue;
        }
        if (inQuote) current += '\n';
        for (char c : line) {
            if (c == '"') {
                if (inQuote && current.find_first_of(" \n") != std::string::npos) quoted.push_back(current);
                inQuote = !inQuote;
                current.clear();
            } else if (inQuote) {
                current += c;
            }
        }
    }
    return quoted;
}

// The Windows package's manual is plain text: the messages it quotes stand there as
// the program prints them, each on one line.
TEST(WindowsManualText, QuotesTheProgramsMessagesAsItPrintsThem)
{
    TempDir dir;
    const std::string texts = ProgramTexts(dir);
    const std::vector<std::string> quoted = QuotedIn(ReadFile(DIRXLATE_SOURCE_DIR "/packaging/windows/dirxlate.txt"));
    EXPECT_FALSE(quoted.empty()) << "dirxlate.txt quotes no message";
    for (const std::string& message : quoted)
        EXPECT_TRUE(Holds(texts, LiteralsOf(message)))
            << "dirxlate.txt quotes \"" << message << "\", which the program does not print";
}

}  // namespace
