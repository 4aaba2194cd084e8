// The tables of run-time errors in the documents against the program's own list: each
// holds exactly the numbers that the systems it is for can give, in the list's order,
// and each entry says the cause the list gives the number on those systems. README.md
// is for both systems, the manual page for POSIX systems, dirxlate.txt for Windows.
#include <gtest/gtest.h>

#include <cctype>
#include <sstream>
#include <string>
#include <vector>

#include "sys/system.hpp"
#include "tests/support/files.hpp"

namespace {

struct Entry {
    int number;
    std::string text;  // lower-cased, its lines joined by one blank
};

std::vector<std::string> Lines(const std::string& document)
{
    std::vector<std::string> lines;
    std::istringstream in(ReadFile(DIRXLATE_SOURCE_DIR "/" + document));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::string Trimmed(const std::string& s)
{
    const auto first = s.find_first_not_of(' ');
    return first == std::string::npos ? "" : s.substr(first, s.find_last_not_of(' ') - first + 1);
}

// Adds text to the last entry, or starts one when number is given.
void Add(std::vector<Entry>& entries, const std::string& text, int number = 0)
{
    if (number != 0) entries.push_back({number, ""});
    if (entries.empty()) return;
    std::string& to = entries.back().text;
    if (!to.empty()) to += ' ';
    for (char c : Trimmed(text)) to += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

// The rows "| N | cause |" after the line "The run-time error numbers:".
std::vector<Entry> ReadmeTable()
{
    std::vector<Entry> entries;
    bool in = false;
    for (const std::string& line : Lines("README.md")) {
        if (line == "The run-time error numbers:") in = true;
        else if (in && !entries.empty() && line.empty()) break;
        else if (in && line.starts_with("| ") && std::isdigit(static_cast<unsigned char>(line[2])))
            Add(entries, line.substr(line.find('|', 2) + 1, line.rfind('|') - line.find('|', 2) - 1), std::stoi(line.substr(2)));
    }
    return entries;
}

// The paragraphs ".TP", ".B N", text, after "The run-time error numbers", up to the
// next section; the escapes of hyphens and quotes are read as those characters, and
// the font macros are left out.
std::vector<Entry> ManualTable()
{
    std::vector<Entry> entries;
    bool in = false;
    for (std::string line : Lines("man/dirxlate.1")) {
        if (line.starts_with("The run\\-time error numbers")) in = true;
        if (!in) continue;
        if (line.starts_with(".SH")) break;
        if (line == ".TP") continue;
        for (std::size_t at; (at = line.find("\\-")) != std::string::npos;) line.erase(at, 1);
        for (std::size_t at; (at = line.find("\\(dq")) != std::string::npos;) line.replace(at, 4, "\"");
        if (line.starts_with(".B ") && std::isdigit(static_cast<unsigned char>(line[3])))
            Add(entries, "", std::stoi(line.substr(3)));
        else if (line.starts_with(".RB ") || line.starts_with(".B "))
            Add(entries, line.substr(line.find(' ') + 1));
        else
            Add(entries, line);
    }
    return entries;
}

// The lines "    N   cause", and the lines below each indented further, after "The
// run-time error numbers", up to the next section (a line that is not indented).
std::vector<Entry> WindowsTextTable()
{
    std::vector<Entry> entries;
    bool in = false;
    for (const std::string& line : Lines("packaging/windows/dirxlate.txt")) {
        if (Trimmed(line).starts_with("The run-time error numbers")) {
            in = true;
            continue;
        }
        if (!in) continue;
        if (!line.empty() && line[0] != ' ') break;
        if (line.size() > 4 && line.starts_with("    ") && std::isdigit(static_cast<unsigned char>(line[4])))
            Add(entries, line.substr(line.find(' ', 4)), std::stoi(line.substr(4)));
        else
            Add(entries, line);
    }
    return entries;
}

struct DocumentCase {
    const char* document;
    std::vector<Entry> (*table)();
    bool posix;    // the document is for POSIX systems
    bool windows;  // and for Windows
};

TEST(ErrorTables, EachDocumentHoldsTheProgramsErrorsWithTheirCauses)
{
    const DocumentCase cases[] = {
        {"README.md", ReadmeTable, true, true},
        {"man/dirxlate.1", ManualTable, true, false},
        {"packaging/windows/dirxlate.txt", WindowsTextTable, false, true},
    };
    for (const DocumentCase& c : cases) {
        std::vector<int> expected;
        std::vector<std::string> causes;
        for (const sys::RunTimeError& error : sys::RunTimeErrors) {
            // A document for both systems gives the POSIX cause of a number both give.
            const std::string_view cause = c.posix && !error.posix.empty() ? error.posix : c.windows ? error.windows : "";
            if (cause.empty()) continue;
            expected.push_back(error.number);
            causes.emplace_back(cause);
        }
        const std::vector<Entry> entries = c.table();
        std::vector<int> numbers;
        for (const Entry& entry : entries) numbers.push_back(entry.number);
        EXPECT_EQ(numbers, expected) << c.document;
        for (std::size_t i = 0; i < entries.size() && i < expected.size(); ++i) {
            if (entries[i].number != expected[i]) continue;
            EXPECT_TRUE(entries[i].text.find(causes[i]) != std::string::npos)
                << c.document << ", error " << expected[i] << ": \"" << entries[i].text << "\" does not say \"" << causes[i] << "\"";
        }
    }
}

}  // namespace
