// Runs the built program as a real process for end-to-end tests: in a folder of its
// own, standard input from /dev/null (or a file), standard output a pipe.
#pragma once

#include <functional>
#include <string>
#include <vector>

struct ProgramResult {
    int status = -1;       // exit status, or -1 when it did not exit normally
    int signal = 0;        // the signal that ended it, if any
    std::string display;   // what it wrote to standard output
};

struct ProgramOptions {
    std::string directory = ".";        // the folder it runs in
    std::string stdinPath = "/dev/null";
    // Runs in the child before exec (set limits, signal dispositions, ...). The child
    // starts with every signal at its default disposition and none blocked, as a
    // shell starts a command.
    std::function<void()> beforeExec;
    // Runs in the test while the program runs, given its process id; its standard
    // output is read once this has returned.
    std::function<void(int pid)> whileRunning;
};

// Path of the program under test (set by the build).
const std::string& ProgramPath();

// The display with the location number of each run-time error report shown as "#":
// its value only has to tell call sites apart.
std::string WithoutLocation(const std::string& display);

ProgramResult RunProgram(const std::vector<std::string>& args, const ProgramOptions& options = {});

// A fresh temporary folder, removed with everything in it when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// Options that run the program in dir, with beforeExec run in the child.
ProgramOptions In(const TempDir& dir, std::function<void()> beforeExec = {});

void WriteFile(const std::string& path, const std::string& bytes);
std::string ReadFile(const std::string& path);
bool PathExists(const std::string& path);
