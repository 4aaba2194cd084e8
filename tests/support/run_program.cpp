#include "tests/support/run_program.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <utility>

const std::string& ProgramPath()
{
    static const std::string path = DIRXLATE_PROGRAM;
    return path;
}

ProgramResult RunProgram(const std::vector<std::string>& args, const ProgramOptions& options)
{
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
        if (options.beforeExec) options.beforeExec();
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(ProgramPath().c_str()));
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(ProgramPath().c_str(), argv.data());
        _exit(127);
    }
    close(out[1]);
    if (options.whileRunning) options.whileRunning(pid);
    ProgramResult result;
    char buffer[4096];
    ssize_t n;
    while ((n = read(out[0], buffer, sizeof buffer)) > 0) result.display.append(buffer, static_cast<std::size_t>(n));
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    return result;
}

ProgramOptions In(const TempDir& dir, std::function<void()> beforeExec)
{
    ProgramOptions options;
    options.directory = dir.path();
    options.beforeExec = std::move(beforeExec);
    return options;
}

std::string WithoutLocation(const std::string& display)
{
    const std::string mark = "pgm-ctr: ";
    std::string shown;
    std::size_t from = 0;
    for (auto at = display.find(mark); at != std::string::npos; at = display.find(mark, from)) {
        shown.append(display, from, at + mark.size() - from);
        shown.push_back('#');
        from = at + mark.size();
        while (from < display.size() && display[from] >= '0' && display[from] <= '9') ++from;
    }
    shown.append(display, from, std::string::npos);
    return shown;
}

TempDir::TempDir()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "dirxlate-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
    path_ = pattern;
}

TempDir::~TempDir()
{
    std::error_code ignored;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
}

void WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!file) throw std::runtime_error("cannot write " + path);
}

std::string ReadFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream content;
    content << file.rdbuf();
    return content.str();
}

bool PathExists(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}
