// The process starts here on Windows: the C runtime parses the command line as it
// was typed, in UTF-16, and each argument goes to the program in code page 437.
#include <new>

#include "sys/system.hpp"
#include "sys/windows_text.hpp"

int wmain(int argc, wchar_t** argv)
{
    std::vector<std::string> arguments;
    try {
        for (int i = 1; i < argc; ++i) arguments.push_back(sys::Cp437Of(argv[i]));
    } catch (const std::bad_alloc&) {
        return sys::OutOfMemory;
    }
    return ProgramMain(arguments);
}
