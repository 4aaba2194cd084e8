// The program against what the file system gives it, run as a real process: a folder
// that can be searched but not listed, a folder listing that fails, a descriptor
// limit that leaves none for the lookup, and a listing larger than 2 GiB.
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "fuzz/reference.hpp"
#include "tests/support/run_program.hpp"

namespace {

const std::string Listing = "@C:\\FILES\\UTIL\r\n"
                            "EDITOR.ZIP     48213 05-12-95 Small text editor for DOS\r\n"
                            "TETRIS.ZIP     31337 11-30-94 Falling blocks game\r\n";

std::string Translation() { return reference::Bytes(reference::RunOn(Listing).output); }

bool Shows(const ProgramResult& result, const std::string& text) { return result.display.find(text) != std::string::npos; }

std::string ErrorReport(int errorNumber) { return "Error " + std::to_string(errorNumber) + " at pgm-ctr:"; }

// Who runs the program in a folder that may be searched but not listed: as root,
// which lists every folder, the user nobody; as anyone else, the folder's owner, with
// the folder's read right taken from the owner too.
struct Unprivileged {
    mode_t searchOnly;
    std::function<void()> become;  // run in the child, before the program
};

Unprivileged UnprivilegedUser(const passwd* nobody)
{
    if (geteuid() != 0) return {0311, {}};
    const uid_t uid = nobody->pw_uid;
    const gid_t gid = nobody->pw_gid;
    return {0711, [uid, gid] {
                if (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0) _exit(125);
            }};
}

// True when, as user, folder cannot be listed and file in it can be read: what the
// test needs of the system (no right to read every folder remains, as it would with
// CAP_DAC_READ_SEARCH or in a user namespace that cannot switch users).
bool CanSearchButNotList(const Unprivileged& user, const std::string& folder, const std::string& file)
{
    const pid_t pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
        if (user.become) user.become();
        DIR* listing = opendir(folder.c_str());
        const bool refused = listing == nullptr && errno == EACCES;
        if (listing != nullptr) closedir(listing);
        _exit(refused && access(file.c_str(), R_OK) == 0 ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Gives a folder back its rights when the test ends, so that it can be removed.
struct ModeBack {
    std::string path;
    ~ModeBack() { chmod(path.c_str(), 0755); }
};

struct UnlistedCase {
    const char* what;
    const char* typed;  // the input name typed in the folder that cannot be listed
    int status;
};

// In a folder that may be searched but not listed, the two spellings looked up
// directly are found: the one typed and the one with a to z upper-cased, in the last
// component and in a folder's. Any other spelling needs the listing: the run stops
// with the error of the listing (access denied), never with "file not found".
TEST(FileSystem, FolderThatCanBeSearchedButNotListedFindsTheSpellingsLookedUpDirectly)
{
    const passwd* nobody = getpwnam("nobody");
    if (geteuid() == 0 && nobody == nullptr) GTEST_SKIP() << "running as root and there is no user 'nobody' to run as";
    const Unprivileged user = UnprivilegedUser(nobody);
    TempDir dir;
    const std::string folder = dir / "d";
    const std::string outputs = dir / "o";
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    ASSERT_EQ(mkdir(outputs.c_str(), 0755), 0);
    ASSERT_EQ(chmod(outputs.c_str(), 0777), 0);
    ASSERT_EQ(mkdir((folder + "/INNER").c_str(), 0755), 0);
    for (const char* name : {"exact.bbs", "UPPER.BBS", "Mixed.Bbs", "INNER/exact.bbs"})
        WriteFile(folder + "/" + name, Listing);
    const ModeBack modeBack{folder};
    ASSERT_EQ(chmod(folder.c_str(), user.searchOnly), 0);
    if (!CanSearchButNotList(user, folder, folder + "/exact.bbs"))
        GTEST_SKIP() << "no user here is kept from listing a folder it may search"
                     << (user.become ? " (switching from root to 'nobody' did not take its rights)" : "");
    if (user.become) RecordProperty("run_as", "nobody");

    const UnlistedCase cases[] = {
        {"spelled exactly as typed", "exact.bbs", 0},
        {"spelled as typed with a to z upper-cased", "upper.bbs", 0},
        {"in a folder spelled as typed with a to z upper-cased", "inner/exact.bbs", 0},
        {"spelled otherwise", "mixed.bbs", 75},
        {"a name with wildcards", "*.bbs", 75},
    };
    int n = 0;
    for (const UnlistedCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string output = std::to_string(++n) + ".dir";
        ProgramOptions options;
        options.directory = folder;
        options.beforeExec = user.become;
        const ProgramResult result = RunProgram({c.typed, "../o/" + output}, options);
        EXPECT_EQ(result.status, c.status) << result.display;
        if (c.status == 0) {
            EXPECT_TRUE(Shows(result, "Done.")) << result.display;
            EXPECT_EQ(ReadFile(outputs + "/" + output), Translation());
        } else {
            EXPECT_TRUE(Shows(result, ErrorReport(c.status))) << result.display;
            EXPECT_FALSE(PathExists(outputs + "/" + output));
        }
    }
}

// The leak checker of a sanitizer build cannot work where some of these tests put
// the program, in a process that is traced or that has no descriptor left for it at
// the exit: it is turned off in the environment the program gets from the test, for
// as long as this object lives.
class WithoutLeakChecker {
public:
    WithoutLeakChecker()
    {
        if (const char* options = std::getenv("ASAN_OPTIONS")) before_ = options;
        setenv("ASAN_OPTIONS", (before_.empty() ? "detect_leaks=0" : before_ + ":detect_leaks=0").c_str(), 1);
    }
    ~WithoutLeakChecker()
    {
        if (before_.empty()) {
            unsetenv("ASAN_OPTIONS");
        } else {
            setenv("ASAN_OPTIONS", before_.c_str(), 1);
        }
    }
    WithoutLeakChecker(const WithoutLeakChecker&) = delete;
    WithoutLeakChecker& operator=(const WithoutLeakChecker&) = delete;

private:
    std::string before_;
};

void SetLimit(int resource, rlim_t value)
{
    const rlimit limit{value, value};
    setrlimit(resource, &limit);
}

// Runs the program with at most limit descriptors. The three standard streams are
// open (standard error on the null device when quiet); descriptors the test inherited
// are closed.
ProgramResult RunWithDescriptors(rlim_t limit, const std::vector<std::string>& args, const TempDir& dir,
                                 bool quiet = false)
{
    return RunProgram(args, In(dir, [limit, quiet] {
        if (quiet) dup2(open("/dev/null", O_WRONLY), STDERR_FILENO);
        for (int fd = 3; fd < 1024; ++fd) close(fd);
        SetLimit(RLIMIT_NOFILE, limit);
    }));
}

// A descriptor limit that leaves none to list a folder with stops the run with 67,
// never with "file not found" nor with a new output listing: from the lowest limit at
// which the program starts (the loader and an emulator need some) to the one at which
// the run finishes, every run stops with 67. Both names need their folder's listing,
// the input spelled otherwise and the output new.
TEST(FileSystem, EveryDescriptorLimitBelowWhatTheRunNeedsStopsWith67)
{
    TempDir dir;
    WriteFile(dir / "Files.Bbs", Listing);
    const WithoutLeakChecker noLeakChecker;
    constexpr rlim_t Enough = 256;
    rlim_t limit = 3;
    // The loader says why it cannot start the program on standard error.
    while (limit < Enough && !Shows(RunWithDescriptors(limit, {}, dir, true), "Syntax: DIRXLATE")) ++limit;
    ASSERT_LT(limit, Enough) << "the program does not start with fewer than " << Enough << " descriptors";
    RecordProperty("descriptors_to_start", std::to_string(limit));
    bool finished = false;
    int stopped = 0;
    for (; !finished && limit < Enough; ++limit) {
        SCOPED_TRACE("at most " + std::to_string(limit) + " descriptors");
        const ProgramResult result = RunWithDescriptors(limit, {"files.bbs", "out.dir"}, dir);
        finished = result.status == 0;
        if (finished) {
            EXPECT_EQ(ReadFile(dir / "out.dir"), Translation());
        } else {
            ++stopped;
            EXPECT_EQ(result.status, 67) << result.display;
            EXPECT_TRUE(Shows(result, ErrorReport(67))) << result.display;
            EXPECT_EQ(NamesIn(dir.path()), std::set<std::string>{"Files.Bbs"});
        }
    }
    EXPECT_TRUE(finished) << "no limit below " << Enough << " descriptors lets the run finish";
    EXPECT_GT(stopped, 0);
}

struct FailedListingCase {
    const char* what;
    std::vector<std::string> files;  // made in the folder before the run
    std::vector<std::string> args;
};

// A folder listing that fails part way (strace makes every getdents64 fail with an
// I/O error) stops the run with that error, 72: never "file not found", nor a new
// output listing beside an existing one spelled otherwise.
TEST(FileSystem, FolderListingThatFailsStopsWithItsError)
{
    if (std::system("strace -o /dev/null true >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "strace is not installed, or cannot trace here (a container that allows no ptrace)";
    const WithoutLeakChecker noLeakChecker;
    const FailedListingCase cases[] = {
        {"input spelled otherwise", {"Files.Bbs"}, {"files.bbs", "out.dir"}},
        {"input in a folder spelled otherwise", {"Sub/FILES.BBS"}, {"sub/FILES.BBS", "out.dir"}},
        {"output beside one spelled otherwise", {"FILES.BBS", "Out.Dir"}, {"FILES.BBS", "out.dir"}},
    };
    for (const FailedListingCase& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        for (const std::string& file : c.files) {
            if (const auto slash = file.find('/'); slash != std::string::npos)
                mkdir((dir / file.substr(0, slash)).c_str(), 0755);
            WriteFile(dir / file, Listing);
        }
        const std::set<std::string> before = NamesIn(dir.path());
        std::vector<std::string> command = {"strace", "-f", "-o", "/dev/null", "-e", "trace=getdents64",
                                            "-e", "inject=getdents64:error=EIO", "--"};
        for (const std::string& part : ProgramCommand(Build::Posix)) command.push_back(part);
        for (const std::string& arg : c.args) command.push_back(arg);
        // The program is started by strace: the test's child becomes strace.
        const auto underStrace = [&command] {
            std::vector<char*> argv;
            for (std::string& part : command) argv.push_back(part.data());
            argv.push_back(nullptr);
            execvp(argv[0], argv.data());
            _exit(127);
        };
        const ProgramResult result = RunProgram({}, In(dir, underStrace));
        EXPECT_EQ(result.status, 72) << result.display;
        EXPECT_TRUE(Shows(result, ErrorReport(72))) << result.display;
        EXPECT_EQ(NamesIn(dir.path()), before);
        for (const std::string& file : c.files) EXPECT_EQ(ReadFile(dir / file), Listing) << file;
    }
}

// A listing larger than 2 GiB (a sparse file) is found, opened and sized as any other
// is: its header line is read, and the next line, of zeros longer than the longest
// line allowed, stops the run with 15. Its size is no 32-bit number: taken as one, it
// would be negative and the listing "empty".
TEST(FileSystem, ListingLargerThan2GiBIsOpenedAndSized)
{
    static_assert(sizeof(off_t) >= 8, "a file larger than 2 GiB needs 64-bit file offsets");
    const off_t size = (off_t{1} << 31) + (off_t{1} << 16);
    for (const Build build : Builds()) {
        SCOPED_TRACE(NameOf(build));
        TempDir dir;
        const std::string path = dir / "files.bbs";
        WriteFile(path, "@C:\\BIG\r\n");
        ASSERT_EQ(truncate(path.c_str(), size), 0);
        const ProgramResult result = RunProgram({"files.bbs", "files.dir"}, In(dir, build));
        EXPECT_EQ(result.status, 15) << result.display;
        EXPECT_TRUE(Shows(result, "Path: C:\\BIG\\")) << result.display;
        EXPECT_TRUE(Shows(result, ErrorReport(15))) << result.display;
        EXPECT_EQ(ReadFile(dir / "files.dir"), "");
    }
}

}  // namespace
