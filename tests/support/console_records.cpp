// console_records.exe RECORDS PROGRAM ARGS...: writes key events into this console's
// input buffer, then runs PROGRAM in the console, so that they stand there before it
// starts, as a tool that sends keys into a console writes them. RECORDS is a list of
// key-down events separated by ",", each "VK:SCAN:CHAR:STATE:REPEAT" in decimal: the
// virtual key, the scan code, the UTF-16 character, the control key state and the
// repeat count. The exit status is the program's.
#include <windows.h>
#include <shellapi.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/windows_quoted.hpp"

namespace {

std::vector<INPUT_RECORD> Records(const std::wstring& list)
{
    std::vector<INPUT_RECORD> records;
    const wchar_t* p = list.c_str();
    while (*p != L'\0') {
        unsigned long field[5] = {};
        for (unsigned long& value : field) {
            wchar_t* end = nullptr;
            value = std::wcstoul(p, &end, 10);
            p = *end == L'\0' ? end : end + 1;
        }
        INPUT_RECORD record{};
        record.EventType = KEY_EVENT;
        KEY_EVENT_RECORD& key = record.Event.KeyEvent;
        key.bKeyDown = TRUE;
        key.wVirtualKeyCode = static_cast<WORD>(field[0]);
        key.wVirtualScanCode = static_cast<WORD>(field[1]);
        key.uChar.UnicodeChar = static_cast<wchar_t>(field[2]);
        key.dwControlKeyState = static_cast<DWORD>(field[3]);
        key.wRepeatCount = static_cast<WORD>(field[4]);
        records.push_back(record);
    }
    return records;
}

}  // namespace

int main()
{
    int count = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &count);
    if (argv == nullptr || count < 3) return 125;
    const std::vector<INPUT_RECORD> records = Records(argv[1]);
    DWORD written = 0;
    if (WriteConsoleInputW(GetStdHandle(STD_INPUT_HANDLE), records.data(), static_cast<DWORD>(records.size()),
                           &written) == 0 ||
        written != records.size())
        return 124;

    return RunInThisConsole(argv, 2, count);
}
