#include "tests/support/run_program.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <limits>
#include <stdexcept>
#include <string_view>
#include <utility>

#include <gtest/gtest.h>

const std::vector<Build>& Builds()
{
    // Built once, on the first call. Posix stands first, so back() tells whether there is a
    // Windows program.
    static const std::vector<Build> builds = [] {
        std::vector<Build> all{Build::Posix};
        if (!std::string(DIRXLATE_WINDOWS_PROGRAM).empty()) all.push_back(Build::Windows);
        return all;
    }();
    return builds;
}

std::string NameOf(Build build) { return build == Build::Posix ? "posix" : "windows"; }

const std::string& ProgramPath(Build build)
{
    static const std::string posix = DIRXLATE_PROGRAM;
    static const std::string windows = DIRXLATE_WINDOWS_PROGRAM;
    return build == Build::Posix ? posix : windows;
}

const std::vector<std::string>& Emulator()
{
    static const std::vector<std::string> emulator{DIRXLATE_EMULATOR};
    return emulator;
}

bool UnderEmulator() { return !Emulator().empty(); }

std::vector<std::string> ProgramCommand(Build build)
{
    if (build == Build::Windows) return {DIRXLATE_WINE, ProgramPath(build)};
    std::vector<std::string> command = Emulator();
    command.push_back(ProgramPath(build));
    return command;
}

namespace {

// A UTF-8 locale of a country whose OEM code page it is, compiled by the build into a
// folder of the tests' own (names stay UTF-8 on the POSIX side of wine).
std::string LocaleOf(int codePage)
{
    switch (codePage) {
    case 0: return "";
    case 437: return "en_US.UTF-8";
    case 850: return "de_DE.UTF-8";
    case 866: return "ru_RU.UTF-8";
    default: throw std::invalid_argument("no locale for code page " + std::to_string(codePage));
    }
}

#if defined(__SANITIZE_ADDRESS__)
// AddressSanitizer's options with its limit on what it maps added: the variable of
// the program's environment.
std::string SanitizerMemoryLimit(const char* options)
{
    const std::string limit = "mmap_limit_mb=" + std::to_string(MostMemoryOfProgram >> 20);
    const bool others = options != nullptr && *options != '\0';
    return "ASAN_OPTIONS=" + (others ? std::string(options) + ":" : std::string()) + limit;
}

// Run in the child: the address space stays as it is.
void LimitMemory() {}
#else
// Empty: the program is not sanitized.
std::string SanitizerMemoryLimit(const char*) { return ""; }

// Run in the child: sets the address-space limit.
void LimitMemory()
{
    // A limit that an rlim_t cannot hold (on a 32-bit machine) is the machine's own.
    if (MostMemoryOfProgram > std::numeric_limits<rlim_t>::max()) return;
    rlimit limit{};
    getrlimit(RLIMIT_AS, &limit);
    const auto wanted = static_cast<rlim_t>(MostMemoryOfProgram);
    if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur > wanted) limit.rlim_cur = wanted;
    if (limit.rlim_max != RLIM_INFINITY && limit.rlim_cur > limit.rlim_max) limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_AS, &limit);
}
#endif

}  // namespace

std::string LimitMemoryCommand()
{
    // Under qemu-user the shell's limit would fall on the emulator, which reserves the
    // whole address space of a 32-bit machine beside its own at its start.
    if (UnderEmulator()) return ":";
    const std::string sanitizer = SanitizerMemoryLimit(std::getenv("ASAN_OPTIONS"));
    if (!sanitizer.empty()) return "export '" + sanitizer + "'";
    // (ulimit counts KiB.)
    return "ulimit -v " + std::to_string(MostMemoryOfProgram >> 10);
}

ProgramResult RunProgram(const std::vector<std::string>& args, const ProgramOptions& options)
{
    // wine's own messages are not the program's.
    if (options.build == Build::Windows) setenv("WINEDEBUG", "-all", 0);
    std::vector<std::string> command = ProgramCommand(options.build);
    command.insert(command.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : command) argv.push_back(a.data());
    argv.push_back(nullptr);
    // This process's environment, with the locale of the code page asked for.
    const std::string locale = options.build == Build::Windows ? LocaleOf(options.codePage) : "";
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view variable(*entry);
        if (locale.empty() || !(variable.starts_with("LC_ALL=") || variable.starts_with("LOCPATH=")))
            environment.emplace_back(variable);
    }
    if (!locale.empty()) {
        environment.push_back("LC_ALL=" + locale);
        environment.push_back(std::string("LOCPATH=") + DIRXLATE_WINE_LOCALES);
    }
    if (const std::string limit = SanitizerMemoryLimit(std::getenv("ASAN_OPTIONS")); !limit.empty()) {
        std::erase_if(environment, [](const std::string& variable) { return variable.starts_with("ASAN_OPTIONS="); });
        environment.push_back(limit);
    }
    std::vector<char*> envp;
    for (auto& variable : environment) envp.push_back(variable.data());
    envp.push_back(nullptr);
    int out[2];
    if (pipe(out) != 0) throw std::runtime_error("pipe");
    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork");
    if (pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        const int in = open(options.stdinPath.c_str(), O_RDONLY);
        if (in >= 0) {
            dup2(in, STDIN_FILENO);
            close(in);
        }
        if (chdir(options.directory.c_str()) != 0) _exit(126);
        // Whatever the test process inherited or set, the program gets what a shell
        // gives a command.
        for (int sig = 1; sig < NSIG; ++sig) {
            if (sig != SIGKILL && sig != SIGSTOP) signal(sig, SIG_DFL);
        }
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        LimitMemory();
        if (options.beforeExec) options.beforeExec();
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    close(out[1]);
    if (options.whileRunning) options.whileRunning(pid);
    ProgramResult result;
    char buffer[4096];
    ssize_t n;
    while ((n = read(out[0], buffer, sizeof buffer)) > 0) {
        result.display.append(buffer, static_cast<std::size_t>(n));
        if (result.display.size() > MostReadFromProgram) {
            ADD_FAILURE() << "the program wrote more than " << MostReadFromProgram << " bytes to its standard output";
            result.display.resize(MostReadFromProgram);
            kill(pid, SIGKILL);
            break;
        }
    }
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    return result;
}

ProgramOptions In(const TempDir& dir, std::function<void()> beforeExec)
{
    return In(dir, Build::Posix, std::move(beforeExec));
}

ProgramOptions In(const TempDir& dir, Build build, std::function<void()> beforeExec)
{
    ProgramOptions options;
    options.directory = dir.path();
    options.build = build;
    options.beforeExec = std::move(beforeExec);
    return options;
}

std::string WithoutLocation(const std::string& display)
{
    const std::string mark = "pgm-ctr: ";
    std::string shown;
    std::size_t from = 0;
    // "Error 5 at pgm-ctr: 1234" becomes "Error 5 at pgm-ctr: #": text is copied through the mark,
    // then the digits are skipped.
    for (auto at = display.find(mark); at != std::string::npos; at = display.find(mark, from)) {
        shown.append(display, from, at + mark.size() - from);
        shown.push_back('#');
        from = at + mark.size();
        while (from < display.size() && display[from] >= '0' && display[from] <= '9') ++from;
    }
    shown.append(display, from, std::string::npos);
    return shown;
}
