// The process starts here on POSIX systems: the arguments go to the program as the
// bytes that were typed.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <new>

#include "sys/system.hpp"

int main(int argc, char** argv)
{
    // A standard stream that is closed at the start (a daemon's, a script's ">&-") is
    // opened on /dev/null before anything else is opened, so that no pipe or file of
    // the program's own ever takes descriptor 0, 1 or 2.
    for (;;) {
        const int fd = open("/dev/null", O_RDWR);
        if (fd < 0) break;
        if (fd > STDERR_FILENO) {
            close(fd);
            break;
        }
    }
    // With no memory left at all, not even the exception that ends a run can be made:
    // such a run ends at once, with the status of an allocation that failed. The
    // probe is kept where the compiler must keep it.
    void* volatile probe = std::malloc(1);
    if (probe == nullptr) return sys::OutOfMemory;
    std::free(probe);
    std::vector<std::string> arguments;
    try {
        for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
    } catch (const std::bad_alloc&) {
        return sys::OutOfMemory;
    }
    return ProgramMain(arguments);
}
