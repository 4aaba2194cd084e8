#include "text/ending.hpp"

#include <charconv>
#include <string_view>

#include "text/console.hpp"

namespace {

// The source files that call operations which can stop the run, numbered so that
// a location number names one call site.
constexpr std::string_view NumberedFiles[] = {
    "driver.cpp", "classify.cpp", "entry.cpp", "files.cpp", "console.cpp",
    "keyboard.cpp", "strings.cpp", "main.cpp", "ahead.cpp",
};

void PlaceNumber(std::uint64_t n)
{
    char text[24];
    text[0] = ' ';
    const auto end = std::to_chars(text + 1, text + sizeof text, n).ptr;
    PlaceText(std::string_view(text, static_cast<std::size_t>(end - text)));
}

}  // namespace

std::uint32_t LocationNumber(const Loc& where)
{
    std::string_view file = where.file_name();
    if (const auto slash = file.find_last_of("/\\"); slash != std::string_view::npos) file.remove_prefix(slash + 1);
    std::uint32_t fileNumber = 0;
    for (std::uint32_t i = 0; i < std::size(NumberedFiles); ++i) {
        if (NumberedFiles[i] == file) fileNumber = i + 1;
    }
    return fileNumber * 10000 + where.line();
}

void EndProgram(int status) { throw RunEnd{status, false}; }

void PrintRuntimeErrorReport(int errorNumber, std::uint32_t location)
{
    PrintLineEnd();
    PlaceText("Error");
    PlaceNumber(static_cast<std::uint64_t>(errorNumber));
    PlaceText(" at pgm-ctr:");
    PlaceNumber(location);
}

void RuntimeErrorStop(int errorNumber, const Loc& where)
{
    PrintRuntimeErrorReport(errorNumber, LocationNumber(where));
    // The error number is the exit status: a listing that could not be translated
    // never ends as a success.
    throw RunEnd{errorNumber, true};
}
