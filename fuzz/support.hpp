// What the fuzz targets share: a folder of their own to work in, long runs of a byte
// written in a few input bytes, the block size of a read, a cap on the lines of a
// file, whole-file reads and writes, and a check that stops the fuzzer with a message.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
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
    ConsoleStartPlain();
}

// The bytes of a fuzz input with its runs laid out, cut at limit bytes: the byte 255
// and the three after it, a count (high byte first) and a byte, stand for that byte
// repeated count times, so that a few bytes reach the longest line of 32,750 bytes
// (a byte 255 of the listing is 255 0 1 255). A 255 among the last three bytes of
// the input stands for itself.
inline std::string WithRuns(const std::uint8_t* data, std::size_t size, std::size_t limit)
{
    std::string bytes;
    for (std::size_t i = 0; i < size && bytes.size() < limit; ++i) {
        if (data[i] == 0xFF && size - i >= 4) {
            const std::size_t count = std::size_t{data[i + 1]} << 8 | data[i + 2];
            bytes.append(std::min(count, limit - bytes.size()), static_cast<char>(data[i + 3]));
            i += 3;
        } else {
            bytes += static_cast<char>(data[i]);
        }
    }
    return bytes;
}

// The size of the blocks a listing of fileSize bytes is read in, chosen by one byte of
// the input, so that block edges fall among the lines of a small file: 1 to 128
// bytes, or 1 to 128 KiB; a file of more than 64 blocks is read in larger ones, so
// that a run stays quick.
inline std::size_t BlockSize(std::uint8_t choice, std::size_t fileSize)
{
    const std::size_t chosen = choice < 128 ? std::size_t{choice} + 1 : (std::size_t{choice} - 127) * 1024;
    return std::max(chosen, fileSize / 64);
}

// Cuts bytes after its count-th CR or LF, so that a run of line ends does not make a
// run slow.
inline void CutAfterLineEnds(std::string& bytes, std::size_t count)
{
    std::size_t cr = bytes.find('\r');
    std::size_t lf = bytes.find('\n');
    for (; count > 0; --count) {
        const std::size_t at = std::min(cr, lf);
        if (at == std::string::npos) return;
        if (count == 1) {
            bytes.resize(at + 1);
            return;
        }
        if (at == cr) cr = bytes.find('\r', at + 1);
        if (at == lf) lf = bytes.find('\n', at + 1);
    }
}

// Writes a new file: one emptied in place would be flushed to the disk at its close.
inline void WriteAll(const char* path, const std::string& bytes)
{
    unlink(path);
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
