// What a running process is doing, read from Linux's /proc: for tests that wait
// until the program sleeps, stops or ends, rather than for a time.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/files.hpp"

// The fields of a stat file after the command's name in parentheses: "S 123 ...",
// the state letter first, then the parent's process number; empty once it is gone.
inline std::string StatFields(const std::filesystem::path& stat)
{
    const std::string text = ReadFile(stat);
    const auto paren = text.rfind(')');
    return paren == std::string::npos || paren + 2 >= text.size() ? std::string() : text.substr(paren + 2);
}

inline std::filesystem::path ProcFolder(int pid) { return "/proc/" + std::to_string(pid); }

// The state letter of a process or of one of its threads ('S' asleep, 'T' stopped,
// 'Z' ended), '?' once it is gone.
inline char StateIn(const std::filesystem::path& folder)
{
    const std::string fields = StatFields(folder / "stat");
    return fields.empty() ? '?' : fields[0];
}
inline char ProcessState(int pid) { return StateIn(ProcFolder(pid)); }

// The parent process of a process, -1 once it is gone.
inline int ParentOf(int pid)
{
    const std::string fields = StatFields(ProcFolder(pid) / "stat");
    return fields.size() > 2 ? std::atoi(fields.c_str() + 2) : -1;
}

// The function of the kernel that a process or thread waits in.
inline std::string WaitChannelIn(const std::filesystem::path& folder) { return ReadFile(folder / "wchan"); }
inline std::string WaitChannelOf(int pid) { return WaitChannelIn(ProcFolder(pid)); }
