// break_then_write.exe: the Windows system layer's write on a pipe that nobody reads,
// begun after a break event came and went. It writes "ready" in its folder once its
// control handler is in place, waits until the break flag is set (the test sends
// wine's Ctrl+C event), then writes more than the pipe holds: the write must end as a
// break (status 0) instead of waiting for ever. A break that comes just before a write
// begins to wait is the same case: the handler's first cancel finds nothing to cancel.
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <string>

#include "sys/system.hpp"

int main()
{
    std::atomic<bool> breakFlag{false};
    sys::Start(&breakFlag);
    HANDLE reader = nullptr;
    HANDLE writer = nullptr;
    if (CreatePipe(&reader, &writer, nullptr, 4096) == 0) return 2;
    const HANDLE ready = CreateFileW(L"ready", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (ready == INVALID_HANDLE_VALUE) return 2;
    CloseHandle(ready);
    // The test's own bound: no break within half a minute is a fault of the test.
    for (const ULONGLONG end = GetTickCount64() + 30000; !breakFlag.load(); Sleep(1)) {
        if (GetTickCount64() > end) return 3;
    }
    const std::string bytes(std::size_t{1} << 20, 'x');
    std::size_t put = 0;
    const int result = sys::Write(sys::File{reinterpret_cast<std::intptr_t>(writer)}, bytes.data(), bytes.size(), put);
    std::printf("%d\n", result);
    return result == sys::Interrupted ? 0 : 1;
}
