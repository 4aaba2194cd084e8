#include "tests/support/tmux_pane.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <stdexcept>
#include <thread>

#include "tests/support/wait.hpp"

namespace {

using Clock = std::chrono::steady_clock;

// The most a test reads of what a tmux command writes: many times a capture of the
// largest pane.
constexpr std::size_t MostReadFromCommand = std::size_t{16} << 20;

// The pane's command line sets the pane's working directory (OSC 7) to this once the
// program has ended: tmux handles the pane's output in order, so when the mark shows,
// everything the program wrote has reached the screen. Title and contents stay as
// the program left them.
constexpr const char* EndMark = "file:///dirxlate-ended";

// Within single quotes the shell changes nothing, so only a quote needs care: it closes the
// string, adds an escaped quote and opens it again. it's becomes 'it'\''s', and an empty text ''
// still counts as an argument.
std::string Quote(const std::string& text)
{
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'') {
            quoted += "'\\''";
        } else {
            quoted += c;
        }
    }
    return quoted + "'";
}

std::string TrimLineEnd(std::string text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

// The caller must reap the process returned. A negative outFd leaves standard output as inherited;
// a command that cannot be run ends with 127.
pid_t Spawn(const std::vector<std::string>& argv, int outFd)
{
    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork");
    if (pid == 0) {
        // The duplicate does not inherit close-on-exec, so the command keeps its standard output
        // while the pipe's original descriptors close.
        if (outFd >= 0) dup2(outFd, STDOUT_FILENO);
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    return pid;
}

}  // namespace

std::string RunCommand(const std::vector<std::string>& argv, int* status)
{
    int out[2];
    // Close-on-exec, so that a tmux server started by the command does not keep the
    // pipe open.
    if (pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    const pid_t pid = Spawn(argv, out[1]);
    close(out[1]);
    std::string text;
    char buffer[4096];
    ssize_t n;
    while ((n = read(out[0], buffer, sizeof buffer)) > 0) {
        text.append(buffer, static_cast<std::size_t>(n));
        if (text.size() > MostReadFromCommand) {
            kill(pid, SIGKILL);
            break;
        }
    }
    close(out[0]);
    int raw = 0;
    waitpid(pid, &raw, 0);
    if (text.size() > MostReadFromCommand) throw std::runtime_error(argv[0] + " wrote without end");
    if (status != nullptr) *status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return text;
}

TmuxPane::TmuxPane(const PaneOptions& options) : options_(options)
{
    static std::atomic<int> panes{0};
    const std::string id = std::to_string(getpid()) + "-" + std::to_string(panes++);
    // The server's socket lies in the pane's own folder, so it goes with it.
    socket_ = Control("tmux-socket");
    target_ = "dirxlate:0.0";
    endChannel_ = "dirxlate-end-" + id;
    goChannel_ = "dirxlate-go-" + id;
    readyChannel_ = "dirxlate-ready-" + id;
    setenv("LANG", "C.UTF-8", 1);
    setenv("WINEDEBUG", "-all", 0);

    std::string script = "export LANG=C.UTF-8\n";
    // An Escape typed is the Escape key as soon as the program reads it, so that where
    // it stops a run does not depend on the machine's speed; a test of the escape
    // delay sets its own in its setup.
    script += "export ESCDELAY=0\n";
    // The program, and the shell that runs it, get the memory bound of every program
    // under test.
    script += LimitMemoryCommand() + "\n";
    script += "cd " + Quote(options.directory) + " || exit 1\n";
    script += options.setup + "\n";
    // Nothing in the pane outlives a test that was stopped: the waits are bounded.
    // A held pane tells when its setup is done, so that keys typed ahead come after it
    // (a Ctrl+C typed while the terminal still has its signal keys would end the pane).
    if (options.hold) {
        script += "tmux wait-for -S " + Quote(readyChannel_) + "\n";
        script += "timeout 600 tmux wait-for " + Quote(goChannel_) + "\n";
    }
    // wine's console starts from a blank screen and draws only what differs from it:
    // the terminal is cleared first, as a console window shows only its own buffer.
    if (options.build == Build::Windows) script += "printf '\\033[H\\033[2J'\n";
    script += "stty -g >" + Quote(Control("before")) + "\n";
    if (options.shell) {
        script += "env PS1= PS2= HISTFILE= bash --norc --noprofile -i -b\n";
    } else if (options.stdoutToPipe) {
        script += "{ " + ProgramCommand() + "; echo $? >" + Quote(Control("status")) + "; } | head -c " +
                  std::to_string(MostReadFromProgram) + " >" + Quote(Control("display")) + "\n";
        script += EndCommands("") + "\n";
    } else {
        script += ProgramCommand() + "\n" + EndCommands("$?") + "\n";
    }
    script += "exec sleep 600\n";
    WriteFile(Control("pane.sh"), script);

    Tmux({"new-session", "-d", "-s", "dirxlate", "-x", std::to_string(options.cols), "-y",
          std::to_string(options.rows), "sh", Control("pane.sh"), ";", "set-option", "-g", "status", "off"});
    if (options.hold && !WaitForChannel(readyChannel_, std::chrono::seconds(60)))
        throw std::runtime_error("the pane did not get ready");
}

// The members outlive this body, so the socket's folder is still there for the command.
TmuxPane::~TmuxPane() { Tmux({"kill-server"}); }

std::string TmuxPane::Control(const std::string& name) const { return control_ / name; }

std::string TmuxPane::Tmux(std::vector<std::string> args) const
{
    std::vector<std::string> argv = {"tmux", "-u", "-S", socket_, "-f", "/dev/null"};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunCommand(argv);
}

void TmuxPane::SendKeys(const std::vector<std::string>& keys) const
{
    // The keys follow the options directly, so a first key of "-l" makes tmux type the rest
    // literally.
    std::vector<std::string> args = {"send-keys", "-t", target_};
    args.insert(args.end(), keys.begin(), keys.end());
    Tmux(args);
}

// tmux remembers a signal that nobody waits for yet, so this may come before the script reaches
// its wait.
void TmuxPane::Release() const { Tmux({"wait-for", "-S", goChannel_}); }

void TmuxPane::Type(const std::string& line) const
{
    // With -l a line that happens to be a key name is typed as text; Enter has to be a key, hence
    // the second call.
    Tmux({"send-keys", "-t", target_, "-l", line});
    Tmux({"send-keys", "-t", target_, "Enter"});
}

std::string TmuxPane::ProgramCommand() const
{
    std::vector<std::string> command = ::ProgramCommand(options_.build);
    if (options_.build == Build::Windows && options_.keysAhead > 0) {
        const std::string exe = ProgramPath(Build::Windows);
        const std::string helper = exe.substr(0, exe.find_last_of('/') + 1) + "typed_ahead.exe";
        command.insert(command.begin() + 1, {helper, std::to_string(options_.keysAhead)});
    }
    if (options_.build == Build::Windows && !options_.consoleRecords.empty()) {
        const std::string exe = ProgramPath(Build::Windows);
        const std::string helper = exe.substr(0, exe.find_last_of('/') + 1) + "console_records.exe";
        command.insert(command.begin() + 1, {helper, options_.consoleRecords});
    }
    std::string program = "sh -c 'echo $$ >\"$0\"; exec \"$@\"' " + Quote(Control("pid"));
    for (const auto& part : command) {
        program += ' ';
        program += Quote(part);
    }
    for (const auto& a : options_.args) {
        program += ' ';
        program += Quote(a);
    }
    return program;
}

std::string TmuxPane::EndCommands(const std::string& status) const
{
    std::string commands;
    // Must come first: any command before it would replace $?.
    if (!status.empty()) commands += "echo " + status + " >" + Quote(Control("status")) + "; ";
    commands += "stty -g >" + Quote(Control("after")) + "; ";
    commands += std::string("printf '\\033]7;") + EndMark + "\\007'; ";
    // Signalled last, so the files are complete when a waiter wakes.
    commands += "tmux wait-for -S " + Quote(endChannel_);
    return commands;
}

void TmuxPane::Resize(int rows, int cols)
{
    Tmux({"resize-window", "-t", "dirxlate", "-x", std::to_string(cols), "-y", std::to_string(rows)});
    // Capture sizes its result by this number.
    options_.rows = rows;
    options_.cols = cols;
}

bool TmuxPane::WaitForChannel(const std::string& channel, std::chrono::milliseconds timeout) const
{
    const pid_t waiter = Spawn({"tmux", "-u", "-S", socket_, "wait-for", channel}, -1);
    int raw = 0;
    const bool signalled = WaitFor([&] { return waitpid(waiter, &raw, WNOHANG) == waiter; }, timeout);
    if (!signalled) {
        kill(waiter, SIGTERM);
        waitpid(waiter, &raw, 0);
        return false;
    }
    return WIFEXITED(raw) && WEXITSTATUS(raw) == 0;  // otherwise the pane is gone
}

bool TmuxPane::WaitForEnd(std::chrono::milliseconds timeout) const
{
    const auto deadline = Clock::now() + timeout;
    if (!WaitForChannel(endChannel_, timeout)) return false;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return WaitFor([&] { return Format("#{pane_path}") == EndMark; },
                     std::max(left, std::chrono::milliseconds(1000)));
}

bool TmuxPane::WaitForScreen(const std::function<bool(const std::vector<std::string>&)>& test,
                             std::chrono::milliseconds timeout) const
{
    return WaitFor([&] { return test(Capture()); }, timeout);
}

std::vector<std::string> TmuxPane::Capture() const
{
    const std::string text = Tmux({"capture-pane", "-p", "-N", "-t", target_});
    std::vector<std::string> rows;
    std::size_t start = 0;
    // "ab  \n\ncd\n" gives "ab", "" and "cd"; the last line end starts no further row.
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string row = text.substr(start, end - start);
        while (!row.empty() && row.back() == ' ') row.pop_back();
        rows.push_back(row);
        start = end + 1;
    }
    // Pads with empty rows or cuts, so callers can index any row of the pane even if tmux printed
    // nothing.
    rows.resize(static_cast<std::size_t>(options_.rows));
    return rows;
}

std::string TmuxPane::Format(const std::string& format) const
{
    return TrimLineEnd(Tmux({"display-message", "-p", "-t", target_, format}));
}

int TmuxPane::FormatNumber(const std::string& format) const
{
    const std::string text = Format(format);
    return text.empty() ? -1 : std::atoi(text.c_str());
}

std::string TmuxPane::Tty() const { return Format("#{pane_tty}"); }

int TmuxPane::ProgramPid() const
{
    int pid = -1;
    WaitFor(
        [&] {
            const std::string text = ReadFile(Control("pid"));
            if (text.empty() || text.back() != '\n') return false;
            pid = std::atoi(text.c_str());
            return true;
        },
        std::chrono::seconds(30));
    return pid;
}

int TmuxPane::Status() const
{
    const std::string text = ReadFile(Control("status"));
    // Gives -1 as long as nothing is recorded, so it can also be polled during a run.
    return text.empty() ? -1 : std::atoi(text.c_str());
}

std::string TmuxPane::SttyBefore() const { return TrimLineEnd(ReadFile(Control("before"))); }
std::string TmuxPane::SttyAfter() const { return TrimLineEnd(ReadFile(Control("after"))); }
std::string TmuxPane::PipedDisplay() const { return ReadFile(Control("display")); }
