// The keys that a terminal's bytes stand for, as reads of the terminal give them: a
// table of byte sequences and the keys (one byte, or 0 and a scan code) that come out,
// in order. Only a lone ESC, or an ESC before another, is the Escape key.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <vector>

#include "sys/system.hpp"
#include "sys/terminal_keys.hpp"

namespace {

std::string Two(unsigned char code) { return std::string(1, '\0') + static_cast<char>(code); }

// The keys, and the bytes left for the next read when used is given.
std::vector<std::string> Decode(const std::string& bytes, std::size_t max = 64, BytesEnd end = BytesEnd::Settled,
                                std::string* left = nullptr)
{
    std::vector<sys::Key> keys(max);
    std::size_t used = 0;
    keys.resize(DecodeTerminalKeys(bytes, end, keys.data(), keys.size(), used));
    if (left != nullptr) *left = bytes.substr(used);
    std::vector<std::string> result;
    for (const sys::Key& key : keys) result.emplace_back(key.bytes, key.length);
    return result;
}

struct KeyCase {
    const char* what;
    std::string bytes;
    std::vector<std::string> keys;
};

TEST(TerminalKeys, SequencesGiveTheirPcScanCodes)
{
    const KeyCase cases[] = {
        {"letters, Enter, Ctrl+C", "ab\r\x03", {"a", "b", "\r", "\x03"}},
        {"a lone Escape", "\x1b", {"\x1b"}},
        {"Escape at the end of a read", "a\x1b", {"a", "\x1b"}},
        {"cursor keys", "\x1b[A\x1b[B\x1b[C\x1b[D", {Two(72), Two(80), Two(77), Two(75)}},
        {"cursor keys in application mode", "\x1bOA\x1bOD", {Two(72), Two(75)}},
        {"Home and End", "\x1b[H\x1b[F\x1bOH\x1bOF", {Two(71), Two(79), Two(71), Two(79)}},
        {"Home and End as numbers", "\x1b[1~\x1b[4~\x1b[7~\x1b[8~", {Two(71), Two(79), Two(71), Two(79)}},
        {"Insert, Delete, Page Up, Page Down", "\x1b[2~\x1b[3~\x1b[5~\x1b[6~", {Two(82), Two(83), Two(73), Two(81)}},
        {"F1 to F4", "\x1bOP\x1bOQ\x1bOR\x1bOS", {Two(59), Two(60), Two(61), Two(62)}},
        {"F5 to F10", "\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~",
         {Two(63), Two(64), Two(65), Two(66), Two(67), Two(68)}},
        {"F1 to F5 as numbers", "\x1b[11~\x1b[12~\x1b[13~\x1b[14~", {Two(59), Two(60), Two(61), Two(62)}},
        {"F11 and F12", "\x1b[23~\x1b[24~", {Two(133), Two(134)}},
        {"the Linux console's F1 to F5", "\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E",
         {Two(59), Two(60), Two(61), Two(62), Two(63)}},
        {"with modifiers", "\x1b[1;5A\x1b[15;2~", {Two(72), Two(63)}},
        {"a sequence with no PC key", "\x1b[Z\x1b[99~\x1b[9~", {Two(255), Two(255), Two(255)}},
        {"numbers too large for any key", "\x1b[99999999999~\x1b[4294967298~\x1b[18446744073709551618;5~",
         {Two(255), Two(255), Two(255)}},
        {"Alt combinations", "\x1bx\x1b" "1", {Two('x'), Two('1')}},
        {"Escape pressed twice", "\x1b\x1b", {"\x1b", "\x1b"}},
        {"Escape held", "\x1b\x1b\x1b\x1b", {"\x1b", "\x1b", "\x1b", "\x1b"}},
        {"Escape, then a sequence and an Alt combination", "\x1b\x1b[A\x1b\x1bx", {"\x1b", Two(72), "\x1b", Two('x')}},
        {"a sequence cut off by the end of the read", "\x1b[1", {Two(255)}},
        {"a sequence cut off by Escape", "\x1b[\x1b\x1bO\x1b\x1b[1;\x1b", {Two(255), "\x1b", Two(255), "\x1b", Two(255), "\x1b"}},
        {"a sequence cut off by a control byte", "\x1b[2\r\x1bO\x7f", {Two(255), "\r", Two(255), "\x7f"}},
        {"keys around a sequence", "a\x1b[Ab", {"a", Two(72), "b"}},
    };
    for (const KeyCase& c : cases) EXPECT_EQ(Decode(c.bytes), c.keys) << c.what;
}

TEST(TerminalKeys, NoMoreKeysThanRoomFor)
{
    std::string left;
    EXPECT_EQ(Decode("abc\x1b[A", 2, BytesEnd::Settled, &left), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(left, "c\x1b[A");
    EXPECT_EQ(Decode("", 2), std::vector<std::string>{});
}

// Bytes decoded, the keys they give and the bytes left for the next read.
struct LeftCase {
    const char* what;
    std::string bytes;
    std::vector<std::string> keys;
    std::string left;
};

void ExpectKeysAndLeft(const std::vector<LeftCase>& cases, BytesEnd end)
{
    for (const LeftCase& c : cases) {
        std::string left;
        EXPECT_EQ(Decode(c.bytes, 64, end, &left), c.keys) << c.what;
        EXPECT_EQ(left, c.left) << c.what;
    }
}

// A read that filled its buffer may end inside a sequence: what it ends inside is
// left for the next read, unless it is all that was read.
TEST(TerminalKeys, AFullReadLeavesTheSequenceItEndsInside)
{
    ExpectKeysAndLeft({
        {"ends after an ESC", "a\x1b[A\x1b", {"a", Two(72)}, "\x1b"},
        {"ends after ESC [", "a\x1b[", {"a"}, "\x1b["},
        {"ends inside the parameters", "a\x1b[15;", {"a"}, "\x1b[15;"},
        {"ends after a whole sequence", "a\x1b[A", {"a", Two(72)}, ""},
        {"ends after an Alt combination", "a\x1bx", {"a", Two('x')}, ""},
        {"one unfinished sequence and nothing else", "\x1b[1", {Two(255)}, ""},
    }, BytesEnd::FullRead);
}

// Within the escape delay, an ESC that is the last byte read is left for the bytes
// that may still come; an ESC before other bytes is decided as always.
TEST(TerminalKeys, AnEscapeLastWaitsForTheRestOfASequence)
{
    ExpectKeysAndLeft({
        {"a lone ESC", "\x1b", {}, "\x1b"},
        {"an ESC after a key", "a\x1b", {"a"}, "\x1b"},
        {"Escape pressed twice", "\x1b\x1b", {"\x1b"}, "\x1b"},
        {"ESC with the rest of a sequence", "\x1b[A", {Two(72)}, ""},
        {"an Alt combination", "\x1bx", {Two('x')}, ""},
        {"a sequence cut off by the end of the read", "\x1b[1", {Two(255)}, ""},
    }, BytesEnd::EscapeMayGoOn);
}

// The keys that the system layer reads from a real terminal (a pty, the controlling
// terminal of a child process of its own) on which these bytes were typed before
// the first read, read as the program reads them: at most 256 keys at a time.
std::vector<std::string> KeysReadFrom(const std::string& typed)
{
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return {"no pty"};
    const std::string terminal = ptsname(master);
    // Readable as they come, without line editing, as they are in the program's key
    // mode; all of them in the terminal's queue before the child starts.
    const int side = open(terminal.c_str(), O_RDWR | O_NOCTTY);
    struct termios modes;
    tcgetattr(side, &modes);
    modes.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    tcsetattr(side, TCSANOW, &modes);
    if (write(master, typed.data(), typed.size()) != static_cast<ssize_t>(typed.size())) return {"not typed"};
    for (int n = 0, polls = 0; n < static_cast<int>(typed.size()) && polls < 100000; ++polls) ioctl(side, FIONREAD, &n);
    int report[2];
    if (pipe(report) != 0) return {"no pipe"};
    const pid_t child = fork();
    if (child == 0) {
        close(report[0]);
        setsid();
        const int tty = open(terminal.c_str(), O_RDWR);  // the session's controlling terminal
        dup2(tty, STDIN_FILENO);
        static std::atomic<bool> breakFlag{false};
        sys::Start(&breakFlag);
        // Each key as its length and its bytes. A read never waits: every byte is
        // there, so a few reads take them all.
        std::string keys;
        sys::Key read[256];
        for (int reads = 0; reads < 100; ++reads) {
            const std::size_t n = sys::ReadKeys(read, 256);
            for (std::size_t i = 0; i < n; ++i) {
                keys += static_cast<char>(read[i].length);
                keys.append(read[i].bytes, read[i].length);
            }
        }
        _exit(write(report[1], keys.data(), keys.size()) == static_cast<ssize_t>(keys.size()) ? 0 : 1);
    }
    close(report[1]);
    std::string bytes;
    char buffer[4096];
    for (ssize_t n; (n = read(report[0], buffer, sizeof buffer)) > 0;) bytes.append(buffer, static_cast<std::size_t>(n));
    close(report[0]);
    waitpid(child, nullptr, 0);
    close(side);
    close(master);
    std::vector<std::string> keys;
    for (std::size_t at = 0; at < bytes.size(); at += 1 + static_cast<unsigned char>(bytes[at]))
        keys.push_back(bytes.substr(at + 1, static_cast<unsigned char>(bytes[at])));
    return keys;
}

// More keys typed than one read takes: the first read ends inside a sequence, whose
// bytes are kept for the next read. Two letters before the Up keys put the cut after
// the second byte of a sequence, so that the bytes kept are not those of a whole
// number of Up keys from the start.
TEST(TerminalKeys, BytesKeptAfterAFullReadAreTheSequencesStart)
{
    std::string typed = "xy";
    std::vector<std::string> keys = {"x", "y"};
    for (int i = 0; i < 85; ++i) {
        typed += "\x1b[A";
        keys.push_back(Two(72));
    }
    EXPECT_EQ(KeysReadFrom(typed), keys);
}

}  // namespace
