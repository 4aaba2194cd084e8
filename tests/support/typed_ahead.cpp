// typed_ahead.exe KEYS PROGRAM ARGS...: runs PROGRAM in this console once the
// console's input buffer holds KEYS keys (key-down events other than the shift keys
// alone), so that they stand there before the program starts, as keys typed ahead in
// a Windows console do. wine takes a terminal's input into its console only after a
// program first asks for it; this program asks, without taking anything.
#include <windows.h>
#include <shellapi.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/windows_quoted.hpp"

namespace {

bool IsShiftKey(WORD key)
{
    return key == VK_SHIFT || key == VK_CONTROL || key == VK_MENU || key == VK_CAPITAL || key == VK_NUMLOCK;
}

std::size_t KeysWaiting(HANDLE in)
{
    std::vector<INPUT_RECORD> records(4096);
    DWORD n = 0;
    if (PeekConsoleInputW(in, records.data(), static_cast<DWORD>(records.size()), &n) == 0) return 0;
    std::size_t keys = 0;
    for (DWORD i = 0; i < n; ++i) {
        const INPUT_RECORD& r = records[i];
        if (r.EventType == KEY_EVENT && r.Event.KeyEvent.bKeyDown && !IsShiftKey(r.Event.KeyEvent.wVirtualKeyCode))
            ++keys;
    }
    return keys;
}

}  // namespace

int main()
{
    int count = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &count);
    if (argv == nullptr || count < 3) return 125;
    const std::size_t keys = static_cast<std::size_t>(std::wcstoul(argv[1], nullptr, 10));
    const HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    while (KeysWaiting(in) < keys) Sleep(1);

    return RunInThisConsole(argv, 2, count);
}
