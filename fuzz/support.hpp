// What the fuzz targets share: a folder of their own to work in, whole-file reads and
// writes, and a check that stops the fuzzer with a message.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "io/console.hpp"

#define FUZZ_CHECK(condition)                                                              \
    do {                                                                                   \
        if (!(condition)) {                                                                \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                                  \
        }                                                                                  \
    } while (0)

namespace fuzz {

// Moves into a fresh temporary folder (removed at exit), so that the program's names
// are short and plain, and gives the console a plain screen.
inline void EnterWorkFolder()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "dirxlate-fuzz-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr || chdir(pattern.c_str()) != 0) std::abort();
    static const std::string folder = pattern;
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    });
    ConsoleStartPlain(25, 80);
}

inline void WriteAll(const char* path, const std::string& bytes)
{
    const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    FUZZ_CHECK(fd >= 0);
    FUZZ_CHECK(write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()));
    close(fd);
}

inline std::string ReadAll(const char* path)
{
    std::string bytes;
    const int fd = open(path, O_RDONLY);
    if (fd < 0) return bytes;
    char buffer[65536];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0) bytes.append(buffer, static_cast<std::size_t>(n));
    close(fd);
    return bytes;
}

}  // namespace fuzz
