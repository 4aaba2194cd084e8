// Ending the run: every way the run stops unwinds to main as a RunEnd, so that one
// place writes out and closes the listings, prints the run-time error report, shows
// the final screen, gives the terminal back its settings and sets the status. The
// operations here only raise: nothing is printed on the way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <source_location>
#include <string_view>

// The source files that call operations which can stop the run, numbered from 1 in
// this order, so that a location number names one call site: the file's number
// times 10,000 plus the line of the call. A new file goes at the end, so that the
// numbers of the others, which the documents quote, stay as they are.
inline constexpr std::string_view NumberedFiles[] = {
    "driver.cpp", "classify.cpp", "entry.cpp", "input_listing.cpp", "console.cpp", "keyboard.cpp",
    "strings.cpp", "main.cpp", "output_listing.cpp", "finish.cpp",
};

// Never defined: a call of it is what stops the compilation of a call site whose file
// has no number.
void TheCallingFileNeedsANumberInNumberedFiles();

// The number of the source file at path. The tests and the fuzz targets call the
// operations too, from files in a folder named tests or fuzz or in one below it; they
// are not the program and have 0.
consteval std::uint32_t FileNumber(std::string_view path)
{
    std::size_t slash = path.find_last_of("/\\");
    const std::string_view file = slash == std::string_view::npos ? path : path.substr(slash + 1);
    for (std::uint32_t i = 0; i < std::size(NumberedFiles); ++i) {
        if (NumberedFiles[i] == file) return i + 1;
    }
    for (int up = 0; up < 2 && slash != std::string_view::npos; ++up) {
        path = path.substr(0, slash);
        slash = path.find_last_of("/\\");
        const std::string_view folder = slash == std::string_view::npos ? path : path.substr(slash + 1);
        if (folder == "tests" || folder == "fuzz") return 0;
    }
    TheCallingFileNeedsANumberInNumberedFiles();
    return 0;
}

// A call site: written Loc::current(), as the default argument of an operation that
// can stop the run, it is the caller's place, as with std::source_location, and its
// location number is worked out when the caller is compiled. A call from a file of
// the program that has no number in NumberedFiles does not compile.
class Loc : private std::source_location {
public:
    using std::source_location::current;
    consteval Loc(const std::source_location& where) : number(FileNumber(where.file_name()) * 10000 + where.line()) {}

    std::uint32_t number;
};

struct RunEnd {
    int status;                  // the exit status of the process
    int errorNumber = 0;         // a run-time error to report at the end, or 0
    std::uint32_t location = 0;  // the place in the program it stopped at
};

// The location number of the caller's place.
constexpr std::uint32_t LocationNumber(const Loc& where = Loc::current()) { return where.number; }

// Ends the run with the given exit status.
[[noreturn]] void EndProgram(int status);

// Ends the run with the run-time error report for errorNumber at the caller's
// location; the error number is the exit status, so a listing that could not be
// translated never ends as a success.
[[noreturn]] void RuntimeErrorStop(int errorNumber, const Loc& where = Loc::current());
