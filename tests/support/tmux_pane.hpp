// Runs the built program in a real terminal: a pane of a private tmux server, of a
// given size. Keys are typed with send-keys, the screen read with capture-pane. The
// pane's command line records the exit status and the terminal's settings (stty -g)
// before and after the run, and signals the end through `tmux wait-for`.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/run_program.hpp"

struct PaneOptions {
    int rows = 25;
    int cols = 80;
    std::string directory = ".";     // the folder the program runs in
    std::vector<std::string> args;   // the program's arguments
    Build build = Build::Posix;      // whose program: the Windows one runs under wine
    // Windows: the keys typed ahead, which stand in the console's input before the
    // program starts (see tests/support/typed_ahead.cpp).
    int keysAhead = 0;
    // Windows: key events written into the console's input buffer before the program
    // starts, as tools that send keys write them (see tests/support/console_records.cpp).
    std::string consoleRecords;
    std::string setup;               // shell commands run in the pane before the program
    bool hold = false;               // the program starts only at Release()
    bool stdoutToPipe = false;       // standard output a pipe: the plain display, see PipedDisplay()
    // In place of the program the pane runs an interactive bash with job control,
    // no prompt, and jobs reported as soon as they stop or end; the test types its
    // command lines (Type, ProgramCommand, EndCommands).
    bool shell = false;
};

class TmuxPane {
public:
    explicit TmuxPane(const PaneOptions& options);
    ~TmuxPane();
    TmuxPane(const TmuxPane&) = delete;
    TmuxPane& operator=(const TmuxPane&) = delete;

    // Types keys given by tmux key names ("a", "Escape", "Up", "C-c", "M-x", ...).
    void SendKeys(const std::vector<std::string>& keys) const;
    // Starts the program of a pane created with hold.
    void Release() const;
    // Types a command line into the pane's shell and Enter.
    void Type(const std::string& line) const;
    // The command that starts the program with its arguments, recording its process
    // id for ProgramPid().
    std::string ProgramCommand() const;
    // The commands that end a pane with a shell as a pane without one ends: status
    // (e.g. "$?") recorded as the exit status, the terminal's settings recorded, the
    // end signalled to WaitForEnd().
    std::string EndCommands(const std::string& status) const;
    // Changes the window's (and so the pane's) size; Capture() then gives the new rows.
    void Resize(int rows, int cols);
    // Waits until the program has ended and the pane has shown all it wrote.
    // False on timeout.
    bool WaitForEnd(std::chrono::milliseconds timeout = std::chrono::seconds(120)) const;
    // Waits until the screen satisfies test; false on timeout.
    bool WaitForScreen(const std::function<bool(const std::vector<std::string>&)>& test,
                       std::chrono::milliseconds timeout = std::chrono::seconds(30)) const;

    // The pane's rows, each without its trailing blanks; always as many as it has.
    std::vector<std::string> Capture() const;
    // A tmux format evaluated for the pane, e.g. "#{cursor_x}".
    std::string Format(const std::string& format) const;
    int FormatNumber(const std::string& format) const;
    // The pane's terminal device.
    std::string Tty() const;

    // The program's process id (waits until it has started; -1 on timeout).
    int ProgramPid() const;
    // After the end: the exit status (-1 when unknown), the terminal's settings
    // before and after the run, what the program wrote to the pipe.
    int Status() const;
    std::string SttyBefore() const;
    std::string SttyAfter() const;
    std::string PipedDisplay() const;

private:
    std::string Tmux(std::vector<std::string> args) const;
    std::string Control(const std::string& name) const;
    // Waits until the pane signals channel (tmux wait-for); false on timeout or when
    // the pane is gone.
    bool WaitForChannel(const std::string& channel, std::chrono::milliseconds timeout) const;

    PaneOptions options_;
    TempDir control_;       // the pane's script, its server's socket, the files it records
    std::string socket_;    // private server: tmux -S socket_
    std::string target_;
    std::string endChannel_;
    std::string goChannel_;
    std::string readyChannel_;
};

// Runs a command (no shell), returns what it wrote to standard output; the exit
// status in *status when given.
std::string RunCommand(const std::vector<std::string>& argv, int* status = nullptr);
