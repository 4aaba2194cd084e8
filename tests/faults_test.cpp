// The program against file-system faults, run as a real process: each failure stops
// the run with its error number as exit status, and the output listing holds exactly
// the bytes that were written before the stop.
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "fuzz/reference.hpp"
#include "tests/support/run_program.hpp"

namespace {

// A listing of file entries whose descriptions are long enough to be cut.
std::string Listing(int entries)
{
    std::string listing = "@C:\\FILES\\UTIL\r\n";
    for (int i = 0; i < entries; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "F%07d.ZIP", i);
        listing += std::string(name) + "   12345 05-12-95 ";
        listing += i % 3 == 0 ? "Short one" : "A tool with a long description that goes on to a second and a third line";
        listing += "\r\n";
    }
    return listing;
}

std::string Translation(const std::string& listing) { return reference::Bytes(reference::RunOn(listing).output); }

bool Shows(const ProgramResult& result, const std::string& text) { return result.display.find(text) != std::string::npos; }

void SetLimit(int resource, rlim_t value)
{
    const rlimit limit{value, value};
    setrlimit(resource, &limit);
}

// Every fault against the program of each build.
class Faults : public testing::TestWithParam<Build> {
protected:
    ProgramOptions In(const TempDir& dir, std::function<void()> beforeExec = {}) const
    {
        return ::In(dir, GetParam(), std::move(beforeExec));
    }
    bool OnWindows() const { return GetParam() == Build::Windows; }
};

// A short listing is written at its end, a long one in many blocks on the way.
TEST_P(Faults, FullDeviceStopsWith61)
{
    for (int entries : {20, 50000}) {
        SCOPED_TRACE(std::to_string(entries) + " entries");
        TempDir dir;
        WriteFile(dir / "files.bbs", Listing(entries));
        const ProgramResult result = RunProgram({"files.bbs", "/dev/full"}, In(dir));
        EXPECT_EQ(result.status, 61);
        EXPECT_TRUE(Shows(result, "Error 61 at pgm-ctr:")) << result.display;
    }
}

// The null device takes the whole listing, short or long, as the system opens it.
TEST_P(Faults, NullDeviceTakesTheOutput)
{
    const std::string null = OnWindows() ? "NUL" : "/dev/null";
    for (int entries : {20, 50000}) {
        SCOPED_TRACE(std::to_string(entries) + " entries");
        TempDir dir;
        WriteFile(dir / "files.bbs", Listing(entries));
        const ProgramResult result = RunProgram({"files.bbs", null}, In(dir));
        EXPECT_EQ(result.status, 0);
        EXPECT_TRUE(Shows(result, "Done.")) << result.display;
        EXPECT_EQ(NamesIn(dir.path()), std::set<std::string>{"files.bbs"});
    }
}

TEST_P(Faults, FileSizeLimitKeepsExactlyTheBytesThatFit)
{
    if (OnWindows()) GTEST_SKIP() << "a file-size limit is POSIX's, and its SIGXFSZ ends wine at once";
    TempDir dir;
    const std::string listing = Listing(50000);
    const std::string full = Translation(listing);
    WriteFile(dir / "files.bbs", listing);
    // Neither on a line end nor on a buffer edge; in the first block and a later one.
    for (rlim_t limit : {rlim_t{100001}, rlim_t{2000001}}) {
        SCOPED_TRACE("limit " + std::to_string(limit));
        ASSERT_GT(full.size(), limit);
        const auto limitFileSize = [limit] {
            SetLimit(RLIMIT_FSIZE, limit);
        };
        const ProgramResult result = RunProgram({"files.bbs", "files.dir"}, In(dir, limitFileSize));
        EXPECT_EQ(result.status, 61);
        EXPECT_TRUE(Shows(result, "Error 61 at pgm-ctr:")) << result.display;
        EXPECT_TRUE(ReadFile(dir / "files.dir") == full.substr(0, limit)) << "not exactly the bytes that fit";
    }
}

struct OpenCase {
    const char* what;
    std::function<void(const TempDir&)> setUp;
    std::vector<std::string> args;
    int status;
    bool onWindows = true;
};

TEST_P(Faults, OpenFailuresGiveTheirErrorNumbers)
{
    const std::string listing = Listing(3);
    const OpenCase cases[] = {
        {"output in a missing directory", [](const TempDir&) {}, {"files.bbs", "nowhere/files.dir"}, 76},
        {"output that is a directory", [](const TempDir& d) { mkdir((d / "files.dir").c_str(), 0755); },
         {"files.bbs", "files.dir"}, 75},
        // The regular file makes the name exist, and the input is opened from it,
        // never from the directory spelled as typed.
        // (Windows holds no two spellings of one name side by side.)
        {"input beside a directory", [](const TempDir& d) { mkdir((d / "FILES.BBS").c_str(), 0755); },
         {"FILES.BBS", "files.dir"}, 0, false},
    };
    for (const OpenCase& c : cases) {
        if (OnWindows() && !c.onWindows) continue;
        SCOPED_TRACE(c.what);
        TempDir dir;
        WriteFile(dir / "files.bbs", listing);
        c.setUp(dir);
        const ProgramResult result = RunProgram(c.args, In(dir));
        EXPECT_EQ(result.status, c.status);
        EXPECT_TRUE(Shows(result, c.status == 0 ? "Done." : "Error " + std::to_string(c.status) + " at pgm-ctr:"))
            << result.display;
    }
}

TEST_P(Faults, UnreadableInputGives75)
{
    if (OnWindows()) GTEST_SKIP() << "wine runs only for the owner of its prefix, and root reads everything";
    TempDir dir;
    WriteFile(dir / "files.bbs", Listing(3));
    chmod((dir / "files.bbs").c_str(), 0);
    std::function<void()> dropRights;
    if (geteuid() == 0) {
        // Root reads anything: run the program as a user without rights to the file.
        const passwd* nobody = getpwnam("nobody");
        if (nobody == nullptr) GTEST_SKIP() << "running as root and there is no user 'nobody' to run as";
        const uid_t uid = nobody->pw_uid;
        const gid_t gid = nobody->pw_gid;
        chmod(dir.path().c_str(), 0777);
        dropRights = [uid, gid] {
            if (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0) _exit(125);
        };
    }
    const ProgramResult result = RunProgram({"files.bbs", "files.dir"}, In(dir, dropRights));
    EXPECT_EQ(result.status, 75);
    EXPECT_TRUE(Shows(result, "Error 75 at pgm-ctr:")) << result.display;
    EXPECT_FALSE(PathExists(dir / "files.dir"));
}

TEST_P(Faults, TooManyOpenFilesGives67)
{
    if (OnWindows()) GTEST_SKIP() << "wine itself needs more descriptors than the limit leaves";
    TempDir dir;
    WriteFile(dir / "FILES.BBS", Listing(3));
    // Standard input, output and error and the input listing: no descriptor is left
    // for the output listing. Descriptors that the test inherited are closed first.
    const auto limitFiles = [] {
        for (int fd = 3; fd < 1024; ++fd) close(fd);
        SetLimit(RLIMIT_NOFILE, 4);
    };
    const ProgramResult result = RunProgram({"FILES.BBS", "FILES.DIR"}, In(dir, limitFiles));
    EXPECT_EQ(result.status, 67);
    EXPECT_TRUE(Shows(result, "Error 67 at pgm-ctr:")) << result.display;
}

TEST_P(Faults, LongestLineIsTranslatedAndOneMoreStopsWith15)
{
    const std::string before = Listing(2);
    const std::string entryStart = "LONG.ZIP           1 01-01-95 ";
    for (const std::size_t length : {std::size_t{32750}, std::size_t{32751}}) {
        SCOPED_TRACE(length);
        TempDir dir;
        const std::string line = entryStart + std::string(length - entryStart.size(), 'w');
        WriteFile(dir / "files.bbs", before + line + "\r\n");
        const ProgramResult result = RunProgram({"files.bbs", "files.dir"}, In(dir));
        if (length == 32750) {
            EXPECT_EQ(result.status, 0) << result.display;
            EXPECT_EQ(ReadFile(dir / "files.dir"), Translation(before + line + "\r\n"));
        } else {
            EXPECT_EQ(result.status, 15);
            EXPECT_TRUE(Shows(result, "Error 15 at pgm-ctr:")) << result.display;
            EXPECT_EQ(ReadFile(dir / "files.dir"), Translation(before));
        }
    }
}

TEST_P(Faults, GigabyteWithoutCrStopsWith15InConstantMemory)
{
    TempDir dir;
    const std::string path = dir / "files.bbs";
    WriteFile(path, "@C:\\BIG\r\n");
    ASSERT_EQ(truncate(path.c_str(), off_t{1} << 30), 0);  // a sparse file of zeros
    // The peak memory of the program alone: measured in a process whose only child
    // is the program.
    int report[2];
    ASSERT_EQ(pipe(report), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        close(report[0]);
        const ProgramResult result = RunProgram({"files.bbs", "files.dir"}, In(dir));
        rusage usage{};
        getrusage(RUSAGE_CHILDREN, &usage);
        const long figures[2] = {result.status, usage.ru_maxrss};
        _exit(write(report[1], figures, sizeof figures) == sizeof figures ? 0 : 1);
    }
    close(report[1]);
    long figures[2] = {-1, -1};
    const bool reported = read(report[0], figures, sizeof figures) == sizeof figures;
    close(report[0]);
    waitpid(pid, nullptr, 0);
    ASSERT_TRUE(reported);
    EXPECT_EQ(figures[0], 15);
    RecordProperty("max_rss_kib", std::to_string(figures[1]));
    // Loose: the reader keeps one block and one line, whatever the file's size. The
    // sanitizers' own bookkeeping costs more, and so does wine.
#if defined(__SANITIZE_ADDRESS__)
    EXPECT_LT(figures[1], 64 * 1024);
#else
    EXPECT_LT(figures[1], (OnWindows() ? 64 : 16) * 1024);
#endif
    EXPECT_EQ(ReadFile(dir / "files.dir"), "");
}

struct SameFileCase {
    const char* what;
    std::function<void(const TempDir&)> setUp;
    const char* outputName;
};

TEST_P(Faults, SameFileAsInputAndOutputIsRefused)
{
    const std::string listing = Listing(5);
    const SameFileCase cases[] = {
        {"the same name", [](const TempDir&) {}, "files.bbs"},
        {"the same name in other letters", [](const TempDir&) {}, "FILES.BBS"},
        {"a hard link", [](const TempDir& d) { link((d / "files.bbs").c_str(), (d / "hard.dir").c_str()); }, "hard.dir"},
        {"a symbolic link", [](const TempDir& d) { symlink("files.bbs", (d / "soft.dir").c_str()); }, "soft.dir"},
    };
    for (const SameFileCase& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        WriteFile(dir / "files.bbs", listing);
        c.setUp(dir);
        const ProgramResult result = RunProgram({"files.bbs", c.outputName}, In(dir));
        EXPECT_EQ(result.status, 1);
        EXPECT_TRUE(Shows(result, "Error: input and output are the same file.")) << result.display;
        EXPECT_EQ(ReadFile(dir / "files.bbs"), listing);
    }
}

INSTANTIATE_TEST_SUITE_P(Builds, Faults, testing::ValuesIn(Builds()),
                         [](const testing::TestParamInfo<Build>& param) { return NameOf(param.param); });

}  // namespace
