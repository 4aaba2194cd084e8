// An argument quoted for a Windows command line, so that the C runtime of the program
// it starts gives it back as it is, and a program run with such a command line. For
// the test helpers that start a Windows program.
#pragma once

#include <windows.h>

#include <string>

inline std::wstring Quoted(const std::wstring& argument)
{
    if (!argument.empty() && argument.find_first_of(L" \t\"") == std::wstring::npos) return argument;
    std::wstring quoted = L"\"";
    std::size_t backslashes = 0;
    for (wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        quoted.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(2 * backslashes, L'\\');
    return quoted + L"\"";
}

// Runs the program argv[first] with the arguments after it (to argv[count - 1]) in
// this console, waits for it and gives its exit status; 126 when it cannot start.
inline int RunInThisConsole(wchar_t** argv, int first, int count)
{
    std::wstring command;
    for (int i = first; i < count; ++i) command += (i > first ? L" " : L"") + Quoted(argv[i]);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process))
        return 126;
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 127;
    GetExitCodeProcess(process.hProcess, &status);
    return static_cast<int>(status);
}
