// The Windows system layer's writes on a real pipe that nobody reads, cancelled from
// another thread as the console's control handler cancels them: a cancelled write
// ends as a break only when a break was requested; otherwise the system aborted it.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "sys/system.hpp"

namespace {

struct AbortCase {
    const char* what;
    bool breakRequested;
    int result;
};

TEST(WindowsWrite, AnAbortedWriteIsABreakOnlyWhenOneWasRequested)
{
    for (const AbortCase& c : {AbortCase{"no break", false, 75}, AbortCase{"a break", true, sys::Interrupted}}) {
        SCOPED_TRACE(c.what);
        std::atomic<bool> breakFlag{c.breakRequested};
        sys::Start(&breakFlag);
        HANDLE reader = nullptr;
        HANDLE writer = nullptr;
        ASSERT_NE(CreatePipe(&reader, &writer, nullptr, 4096), 0);
        std::atomic<HANDLE> writing{nullptr};
        std::atomic<bool> done{false};
        int result = 0;
        std::thread thread([&] {
            HANDLE self = nullptr;
            DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &self, 0, FALSE,
                            DUPLICATE_SAME_ACCESS);
            writing = self;
            // Far more than the pipe holds: the write waits until it is cancelled.
            const std::string bytes(std::size_t{1} << 20, 'x');
            std::size_t put = 0;
            result = sys::Write(sys::File{reinterpret_cast<std::intptr_t>(writer)}, bytes.data(), bytes.size(), put);
            done = true;
        });
        // A cancel that comes before the write waits finds nothing to cancel: the test
        // cancels until the write has ended.
        while (!done) {
            if (const HANDLE target = writing.load(); target != nullptr) CancelSynchronousIo(target);
            SwitchToThread();
        }
        thread.join();
        EXPECT_EQ(result, c.result);
        CloseHandle(writing.load());
        CloseHandle(reader);
        CloseHandle(writer);
    }
}

}  // namespace
