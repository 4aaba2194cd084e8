#include "runtime/ending.hpp"

#include <iterator>
#include <string_view>

namespace {

// The source files that call operations which can stop the run, numbered so that
// a location number names one call site.
constexpr std::string_view NumberedFiles[] = {
    "driver.cpp", "classify.cpp", "entry.cpp", "input_listing.cpp", "console.cpp", "keyboard.cpp",
    "strings.cpp", "main.cpp", "output_listing.cpp", "finish.cpp",
};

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

void EndProgram(int status) { throw RunEnd{status}; }

void RuntimeErrorStop(int errorNumber, const Loc& where)
{
    throw RunEnd{errorNumber, errorNumber, LocationNumber(where)};
}
