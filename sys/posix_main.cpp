// The process starts here on POSIX systems: the arguments go to the program as the
// bytes that were typed.
#include "sys/system.hpp"

int main(int argc, char** argv)
{
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
    return ProgramMain(arguments);
}
