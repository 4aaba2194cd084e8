// The system layer on Windows: the console (its screen buffer drawn cell by cell
// in UTF-16 glyphs, its input buffer read as key events), the control handler that
// plays the break key, and files through Win32 handles, their names given to the W
// functions in UTF-16 converted from code page 437, whatever the system's code page.
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <exception>
#include <mutex>

#include "sys/characters.hpp"
#include "sys/system.hpp"
#include "sys/wildcards.hpp"
#include "sys/windows_text.hpp"

namespace sys {
namespace {

// The glyphs of code page 437 in UTF-16, made once at the start.
wchar_t glyphs[256];

std::atomic<bool>* breakFlag = nullptr;
bool started = false;

// ----- The console -----

HANDLE out = INVALID_HANDLE_VALUE;
HANDLE in = INVALID_HANDLE_VALUE;
bool outIsConsole = false;
bool inIsConsole = false;
DWORD savedInMode = 0;
UINT savedInputCodePage = 0;
UINT savedOutputCodePage = 0;
CONSOLE_CURSOR_INFO savedCursor{25, TRUE};

// The live display: the window's place in the screen buffer and its size at the
// start, the colours of its cells, and one row of cells drawn at a time.
COORD origin{0, 0};
DisplaySize size = DefaultDisplaySize;
WORD attributes = FOREGROUND_RED | FOREGROUND_GREEN | FOREGROUND_BLUE;
std::vector<CHAR_INFO> rowCells;
SMALL_RECT lastWindow{};
COORD lastBufferSize{};

// What this process has changed and must give back; RestoreTerminal may be called
// from any thread, any number of times.
std::mutex restoreLock;
bool keyModeSet = false;
bool cursorChanged = false;

bool SameRect(const SMALL_RECT& a, const SMALL_RECT& b)
{
    return a.Left == b.Left && a.Top == b.Top && a.Right == b.Right && a.Bottom == b.Bottom;
}

void StartConsole()
{
    out = GetStdHandle(STD_OUTPUT_HANDLE);
    in = GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    inIsConsole = in != nullptr && in != INVALID_HANDLE_VALUE && GetConsoleMode(in, &mode) != 0;
    if (inIsConsole) savedInMode = mode;
    CONSOLE_SCREEN_BUFFER_INFO info{};
    outIsConsole = out != nullptr && out != INVALID_HANDLE_VALUE && GetConsoleMode(out, &mode) != 0 &&
                   GetConsoleScreenBufferInfo(out, &info) != 0;
    if (inIsConsole || outIsConsole) {
        savedInputCodePage = GetConsoleCP();
        savedOutputCodePage = GetConsoleOutputCP();
    }
    if (!outIsConsole) return;
    origin = COORD{info.srWindow.Left, info.srWindow.Top};
    size.rows = info.srWindow.Bottom - info.srWindow.Top + 1;
    size.cols = info.srWindow.Right - info.srWindow.Left + 1;
    if (size.rows <= 0 || size.cols <= 0) size = DefaultDisplaySize;
    attributes = info.wAttributes;
    lastWindow = info.srWindow;
    lastBufferSize = info.dwSize;
    rowCells.resize(static_cast<std::size_t>(size.cols));
    GetConsoleCursorInfo(out, &savedCursor);
}

// The key mode: no line editing, no echo, and no processed input, so that Ctrl+C is
// the key 3; no mouse events and no terminal sequences in place of key events.
void SetKeyMode()
{
    const std::lock_guard<std::mutex> hold(restoreLock);
    if (keyModeSet) return;
    const DWORD off = ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_MOUSE_INPUT |
                      ENABLE_VIRTUAL_TERMINAL_INPUT;
    keyModeSet = SetConsoleMode(in, savedInMode & ~off) != 0;
}

// ----- The break key -----

// A break came: set by the control handler and never cleared, unlike the program's
// break flag, which the ending clears before it writes what is left.
std::atomic<bool> breakCame{false};

// The threads in a write that a break gives up, and an event that a write begun after
// a break sets, so that the control handler's thread wakes to cancel its wait.
constexpr int WriterSlots = 4;
SRWLOCK writersLock = SRWLOCK_INIT;
HANDLE writers[WriterSlots] = {};
HANDLE writeBegun = nullptr;

// Cancels the wait of every write in progress; false when none is. The lock keeps a
// cancel from reaching any other call of a thread that has left its write.
bool CancelWrites()
{
    AcquireSRWLockExclusive(&writersLock);
    bool writing = false;
    for (const HANDLE thread : writers) {
        if (thread == nullptr) continue;
        writing = true;
        CancelSynchronousIo(thread);
    }
    ReleaseSRWLockExclusive(&writersLock);
    return writing;
}

// A cancel reaches a write only once it waits in the system: one that comes before
// that, between the writer's last look at the break flag and the start of its wait,
// finds nothing to cancel and would leave the write waiting for ever. So from a break
// on, the handler's thread cancels every write in progress again and again until it
// has ended, and sleeps on writeBegun while none is; a write begun after the break
// sets writeBegun. A write that takes what it was given at once ends before a cancel
// can reach it; one that waits is given up. wine sends no Ctrl+Break and no close
// event, and cannot cancel a write that waits on a POSIX pipe or FIFO; what it can
// show (its Ctrl+C event, before a write on a pipe of its own) is tested.
[[noreturn]] void CancelWritesFromNowOn()
{
    for (;;) {
        if (CancelWrites()) {
            Sleep(1);
        } else {
            WaitForSingleObject(writeBegun, INFINITE);
        }
    }
}

// The handler never returns. Windows ends the process as soon as the handler returns
// from a close, logoff or shutdown event, with a status of its own, so the main thread
// ends the process with its own status once its ending is complete; and for every
// event the handler's thread is the one that keeps writes from waiting from then on.
BOOL WINAPI OnControl(DWORD)
{
    breakCame.store(true);
    if (breakFlag != nullptr) breakFlag->store(true);
    CancelWritesFromNowOn();
}

// While one lives, the calling thread's write is given up at a break.
class CancellableWrite {
public:
    CancellableWrite()
    {
        thread_local HANDLE self = [] {
            HANDLE h = nullptr;
            DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &h, 0, FALSE,
                            DUPLICATE_SAME_ACCESS);
            return h;
        }();
        AcquireSRWLockExclusive(&writersLock);
        for (auto& writer : writers) {
            if (self != nullptr && writer == nullptr) {
                writer = self;
                slot_ = &writer;
                break;
            }
        }
        ReleaseSRWLockExclusive(&writersLock);
        // After the lock: a handler that looked at the writers before this one was
        // among them has set breakCame by now, and sleeps until it is told.
        if (slot_ != nullptr && breakCame.load() && writeBegun != nullptr) SetEvent(writeBegun);
    }
    ~CancellableWrite()
    {
        if (slot_ == nullptr) return;
        AcquireSRWLockExclusive(&writersLock);
        *slot_ = nullptr;
        ReleaseSRWLockExclusive(&writersLock);
    }
    CancellableWrite(const CancellableWrite&) = delete;
    CancellableWrite& operator=(const CancellableWrite&) = delete;

private:
    HANDLE* slot_ = nullptr;
};

// ----- Files -----

HANDLE HandleOf(File file) { return reinterpret_cast<HANDLE>(file.handle); }

// The run-time error numbers of the Windows errors that have one of their own; any
// other gives 75.
constexpr SystemError ErrorNumbers[] = {
    {ERROR_FILE_NOT_FOUND, 53},
    {ERROR_PATH_NOT_FOUND, 76}, {ERROR_FILENAME_EXCED_RANGE, 76}, {ERROR_BAD_PATHNAME, 76},
    {ERROR_ACCESS_DENIED, 75}, {ERROR_SHARING_VIOLATION, 75}, {ERROR_LOCK_VIOLATION, 75},
    {ERROR_TOO_MANY_OPEN_FILES, 67},
    {ERROR_WRITE_PROTECT, 70},
    {ERROR_NOT_READY, 71},
    {ERROR_INVALID_DRIVE, 68},
    {ERROR_CRC, 72}, {ERROR_IO_DEVICE, 72},
    {ERROR_DISK_FULL, 61}, {ERROR_HANDLE_DISK_FULL, 61},
    {ERROR_NOT_ENOUGH_MEMORY, 7}, {ERROR_OUTOFMEMORY, 7},
    {ERROR_NOT_SAME_DEVICE, 74},
    {ERROR_INVALID_HANDLE, 51}, {ERROR_INVALID_PARAMETER, 51},
    {ERROR_INVALID_NAME, 64},
};
static_assert(GivesRunTimeErrors(ErrorNumbers, &RunTimeError::windows));

int ErrorNumberFor(DWORD error) { return RunTimeErrorFor(ErrorNumbers, error); }

bool BreakRequested() { return breakCame.load() || (breakFlag != nullptr && breakFlag->load()); }

// Where the last component of a name starts: after its folder or drive.
std::size_t LastComponent(std::string_view name)
{
    const std::size_t separator = name.find_last_of("/\\:");
    return separator == std::string_view::npos ? 0 : separator + 1;
}

// Windows opens these names as devices in every folder, with any extension.
bool IsDeviceName(std::string_view name)
{
    std::string base(name.substr(LastComponent(name)));
    base = base.substr(0, base.find('.'));
    while (!base.empty() && base.back() == ' ') base.pop_back();
    for (auto& c : base) c = UpperAZ(c);
    if (base == "CON" || base == "PRN" || base == "AUX" || base == "NUL" || base == "CONIN$" || base == "CONOUT$")
        return true;
    return base.size() == 4 && (base.starts_with("COM") || base.starts_with("LPT")) && base[3] >= '1' &&
           base[3] <= '9';
}


// Opens a name only to look at it (no reading, so nothing can wait).
HANDLE OpenToLook(const std::wstring& name)
{
    return CreateFileW(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// A file on a disk that is neither a folder nor a device: what wine shows of a POSIX
// FIFO, for one, is a pipe.
bool IsRegularFile(const std::wstring& name)
{
    const HANDLE h = OpenToLook(name);
    if (h == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION info{};
    const bool regular = GetFileType(h) == FILE_TYPE_DISK && GetFileInformationByHandle(h, &info) != 0 &&
                         (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
    CloseHandle(h);
    return regular;
}

bool Counts(const WIN32_FIND_DATAW& entry, std::string_view name)
{
    const DWORD never = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                        FILE_ATTRIBUTE_DEVICE;
    return (entry.dwFileAttributes & never) == 0 && !IsDeviceName(name);
}

}  // namespace

// ----- Names -----

std::string Cp437Of(std::wstring_view text)
{
    if (text.empty()) return {};
    const int length = static_cast<int>(text.size());
    // One byte a character; with no best-fit mapping, what code page 437 lacks is "?".
    // A character of two UTF-16 units (beyond the first 65,536) may give one "?".
    std::string bytes(text.size(), '?');
    const int written =
        WideCharToMultiByte(437, WC_NO_BEST_FIT_CHARS, text.data(), length, bytes.data(), length, "?", nullptr);
    if (written > 0) bytes.resize(static_cast<std::size_t>(written));
    return bytes;
}

std::wstring Utf16Of(std::string_view bytes)
{
    if (bytes.empty()) return {};
    const int length = static_cast<int>(bytes.size());
    std::wstring text(bytes.size(), L'?');
    MultiByteToWideChar(437, 0, bytes.data(), length, text.data(), length);
    return text;
}

// ----- The process -----

void Start(std::atomic<bool>* flag)
{
    breakFlag = flag;
    if (!started) {
        started = true;
        writeBegun = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        SetConsoleCtrlHandler(OnControl, TRUE);
        // A drive that is not ready fails at once instead of asking the user.
        SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
        for (int b = 0; b < 256; ++b) {
            wchar_t glyph = L' ';
            const int length = static_cast<int>(std::strlen(Cp437Glyphs[b]));
            MultiByteToWideChar(CP_UTF8, 0, Cp437Glyphs[b], length, &glyph, 1);
            glyphs[b] = glyph;
        }
        // The safety net: whatever way the process goes, the console gets its modes back.
        std::atexit(RestoreTerminal);
        std::set_terminate([] {
            RestoreTerminal();
            std::abort();
        });
    }
    StartConsole();
}

void RestoreTerminal()
{
    const std::lock_guard<std::mutex> hold(restoreLock);
    if (keyModeSet) SetConsoleMode(in, savedInMode);
    keyModeSet = false;
    if (cursorChanged) SetConsoleCursorInfo(out, &savedCursor);
    cursorChanged = false;
    if (inIsConsole || outIsConsole) {
        if (GetConsoleCP() != savedInputCodePage) SetConsoleCP(savedInputCodePage);
        if (GetConsoleOutputCP() != savedOutputCodePage) SetConsoleOutputCP(savedOutputCodePage);
    }
}

std::int64_t MonotonicMs() { return static_cast<std::int64_t>(GetTickCount64()); }

// ----- The display -----

bool DisplayIsLive() { return outIsConsole; }

DisplaySize LiveDisplaySize() { return size; }

// The row of cells a repaint draws with is made when the console is first looked at.
void PrepareLiveDisplay(int, int) {}

void HideCursor()
{
    if (!outIsConsole) return;
    const std::lock_guard<std::mutex> hold(restoreLock);
    CONSOLE_CURSOR_INFO hidden = savedCursor;
    hidden.bVisible = FALSE;
    if (SetConsoleCursorInfo(out, &hidden) != 0) cursorChanged = true;
}

void PaintRows(const char* cells, int rows, int cols, const std::vector<char>& paintRow, bool clearFirst)
{
    if (!outIsConsole) return;
    const int width = cols < size.cols ? cols : size.cols;
    for (int r = 1; r <= rows && r <= size.rows; ++r) {
        const bool paint = static_cast<std::size_t>(r - 1) < paintRow.size() && paintRow[static_cast<std::size_t>(r - 1)];
        if (!paint && !clearFirst) continue;
        const char* row = cells + static_cast<std::size_t>(r - 1) * static_cast<std::size_t>(cols);
        for (int c = 0; c < size.cols; ++c) {
            CHAR_INFO& cell = rowCells[static_cast<std::size_t>(c)];
            cell.Char.UnicodeChar = paint && c < width ? glyphs[static_cast<unsigned char>(row[c])] : L' ';
            cell.Attributes = attributes;
        }
        const SHORT y = static_cast<SHORT>(origin.Y + r - 1);
        SMALL_RECT region{origin.X, y, static_cast<SHORT>(origin.X + size.cols - 1), y};
        WriteConsoleOutputW(out, rowCells.data(), COORD{static_cast<SHORT>(size.cols), 1}, COORD{0, 0}, &region);
    }
}

void ShowCursorAt(int row, int col)
{
    if (!outIsConsole) return;
    SetConsoleCursorPosition(out, COORD{static_cast<SHORT>(origin.X + col - 1), static_cast<SHORT>(origin.Y + row - 1)});
    const std::lock_guard<std::mutex> hold(restoreLock);
    CONSOLE_CURSOR_INFO shown = savedCursor;
    shown.bVisible = TRUE;
    SetConsoleCursorInfo(out, &shown);
    cursorChanged = false;
}

void MoveToNextLine()
{
    if (!outIsConsole) return;
    // The console moves the cursor to the start of the next row, and scrolls its
    // buffer when that row is not in it yet.
    DWORD written = 0;
    WriteConsoleW(out, L"\r\n", 2, &written, nullptr);
}

bool DisplayDisturbed()
{
    if (!outIsConsole) return false;
    // A resized window may have reflowed or scrolled what it showed.
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (GetConsoleScreenBufferInfo(out, &info) == 0) return false;
    const bool changed = !SameRect(info.srWindow, lastWindow) || info.dwSize.X != lastBufferSize.X ||
                         info.dwSize.Y != lastBufferSize.Y;
    lastWindow = info.srWindow;
    lastBufferSize = info.dwSize;
    return changed;
}

void WritePlain(std::string_view text)
{
    // A write that waits (standard output a full pipe) is given up at a break, as the
    // output listing's is. wine has no Ctrl+Break to show it.
    const CancellableWrite cancellable;
    while (!text.empty()) {
        DWORD put = 0;
        const DWORD chunk = text.size() > (1u << 30) ? (1u << 30) : static_cast<DWORD>(text.size());
        if (WriteFile(out, text.data(), chunk, &put, nullptr) == 0 || put == 0) return;
        text.remove_prefix(put);
    }
}

// ----- The keyboard -----

bool KeysFromTerminal() { return inIsConsole; }

namespace {

// The key a key event gives, as the PC BIOS gave it: false for key-up events and
// for the shift keys alone.
bool KeyOf(const KEY_EVENT_RECORD& event, Key& key)
{
    if (!event.bKeyDown) return false;
    switch (event.wVirtualKeyCode) {
    case VK_SHIFT: case VK_CONTROL: case VK_MENU: case VK_CAPITAL: case VK_NUMLOCK: case VK_SCROLL:
    case VK_LWIN: case VK_RWIN: case VK_LSHIFT: case VK_RSHIFT: case VK_LCONTROL: case VK_RCONTROL:
    case VK_LMENU: case VK_RMENU:
        return false;
    default: break;
    }
    wchar_t ch = event.uChar.UnicodeChar;
    if (ch == 0 && event.wVirtualKeyCode == VK_ESCAPE) ch = 27;  // wine gives Escape no character
    const DWORD state = event.dwControlKeyState;
    // Alt with a letter gives no character on the PC; AltGr, which comes as Ctrl with
    // right Alt, gives the character it shows. Escape with either Alt is an Alt
    // combination, which never stops the run.
    const bool altHeld = (state & (LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED)) != 0;
    const bool ctrlHeld = (state & (LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED)) != 0;
    const bool alt = altHeld && (!ctrlHeld || ch == 27);
    if (ch != 0 && !alt) {
        char byte = 0;
        BOOL lacking = FALSE;
        if (WideCharToMultiByte(437, WC_NO_BEST_FIT_CHARS, &ch, 1, &byte, 1, nullptr, &lacking) == 1 && !lacking) {
            key.bytes[0] = byte;
            key.length = 1;
            return true;
        }
    }
    unsigned scan = event.wVirtualScanCode;
    if (event.wVirtualKeyCode == VK_F11) scan = 133;
    if (event.wVirtualKeyCode == VK_F12) scan = 134;
    // A sequence that wine could not name (Home and End as some terminals send them).
    if (scan == 0 || scan > 255) scan = 0xFF;
    key.bytes[0] = 0;
    key.bytes[1] = static_cast<char>(scan);
    key.length = 2;
    return true;
}

}  // namespace

std::size_t ReadKeys(Key* keys, std::size_t max)
{
    if (!inIsConsole || max == 0) return 0;
    if (!keyModeSet) SetKeyMode();
    // Peeking never waits, and under wine it is what takes the keys from the terminal.
    INPUT_RECORD records[64];
    DWORD waiting = 0;
    if (PeekConsoleInputW(in, records, 64, &waiting) == 0 || waiting == 0) return 0;
    std::size_t given = 0;
    DWORD taken = 0;
    for (; taken < waiting && given < max; ++taken) {
        const INPUT_RECORD& record = records[taken];
        if (record.EventType != KEY_EVENT) continue;
        Key key{};
        if (!KeyOf(record.Event.KeyEvent, key)) continue;
        // Tools that send keys into a console may give a repeat count of 0: one press.
        const WORD presses = record.Event.KeyEvent.wRepeatCount > 0 ? record.Event.KeyEvent.wRepeatCount : WORD{1};
        for (WORD n = 0; n < presses && given < max; ++n) keys[given++] = key;
    }
    DWORD read = 0;
    ReadConsoleInputW(in, records, taken, &read);
    return given;
}

void DiscardKeys()
{
    if (inIsConsole) FlushConsoleInputBuffer(in);
}

// ----- Files -----

int RegularFileMatches(std::string_view name, bool& matches)
{
    // Any failure of the search is "no match", as on DOS.
    matches = false;
    if (name.size() > NameLimit) return 0;
    // No file name holds these, and a search reads "<", ">" and '"' as wildcards of
    // its own: a name with them would find files that it can never open.
    if (name.find_first_of("<>\"|") != std::string_view::npos) return 0;
    const std::string pattern(name);
    const std::size_t last = LastComponent(pattern);
    const std::string_view component = std::string_view(pattern).substr(last);
    if (component.empty()) return 0;
    const bool wildcards = component.find_first_of("*?") != std::string_view::npos;
    if (!wildcards && IsDeviceName(component)) return 0;
    const std::wstring folder = Utf16Of(std::string_view(pattern).substr(0, last));
    WIN32_FIND_DATAW entry;
    const HANDLE search = FindFirstFileW((wildcards ? folder + L"*" : Utf16Of(pattern)).c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE) return 0;
    do {
        const std::string entryName = Cp437Of(entry.cFileName);
        matches = Counts(entry, entryName) && (!wildcards || MatchesWildcards(component, entryName)) &&
                  IsRegularFile(folder + entry.cFileName);
    } while (!matches && FindNextFileW(search, &entry) != 0);
    FindClose(search);
    return 0;
}

int OpenInput(std::string_view name, File& file)
{
    if (name.size() > NameLimit) return 76;
    // A device or a pipe of that name is never read.
    if (IsDeviceName(name)) return 75;
    const HANDLE h = CreateFileW(Utf16Of(name).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (h == INVALID_HANDLE_VALUE) return ErrorNumberFor(GetLastError());
    if (GetFileType(h) != FILE_TYPE_DISK) {
        CloseHandle(h);
        return 75;
    }
    file.handle = reinterpret_cast<std::intptr_t>(h);
    return 0;
}

int CreateOutput(std::string_view name, File& file)
{
    if (name.size() > NameLimit) return 76;
    // Opened, then emptied: creating over an existing file would take its attributes.
    const HANDLE h = CreateFileW(Utf16Of(name).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        // What is missing is the place the listing goes: a drive that does not exist
        // (which wine reports as a file not found), a network path, or a printer port
        // with no printer.
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_INVALID_DRIVE || error == ERROR_BAD_NETPATH ||
            error == ERROR_BAD_NET_NAME)
            return 76;
        return ErrorNumberFor(error);
    }
    if (GetFileType(h) == FILE_TYPE_DISK && SetEndOfFile(h) == 0) {
        const DWORD error = GetLastError();
        CloseHandle(h);
        return ErrorNumberFor(error);
    }
    file.handle = reinterpret_cast<std::intptr_t>(h);
    return 0;
}

bool SameFile(File input, std::string_view name)
{
    if (name.size() > NameLimit) return false;
    const HANDLE h = OpenToLook(Utf16Of(name));
    if (h == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION a{}, b{};
    const bool same = GetFileInformationByHandle(HandleOf(input), &a) != 0 && GetFileInformationByHandle(h, &b) != 0 &&
                      a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
                      a.nFileIndexLow == b.nFileIndexLow;
    CloseHandle(h);
    return same;
}

std::int64_t FileSize(File file)
{
    LARGE_INTEGER bytes{};
    if (GetFileType(HandleOf(file)) != FILE_TYPE_DISK || GetFileSizeEx(HandleOf(file), &bytes) == 0) return 0;
    return bytes.QuadPart;
}

int Read(File file, char* to, std::size_t count, std::size_t& got)
{
    got = 0;
    DWORD n = 0;
    const DWORD chunk = count > (1u << 30) ? (1u << 30) : static_cast<DWORD>(count);
    if (ReadFile(HandleOf(file), to, chunk, &n, nullptr) == 0) {
        const DWORD error = GetLastError();
        if (error == ERROR_HANDLE_EOF || error == ERROR_BROKEN_PIPE) return 0;
        return ErrorNumberFor(error);
    }
    got = n;
    return 0;
}

int Write(File file, const char* from, std::size_t count, std::size_t& put)
{
    put = 0;
    const CancellableWrite cancellable;
    while (put < count) {
        const std::size_t left = count - put;
        const DWORD chunk = left > (1u << 30) ? (1u << 30) : static_cast<DWORD>(left);
        DWORD n = 0;
        if (WriteFile(HandleOf(file), from + put, chunk, &n, nullptr) == 0) {
            const DWORD error = GetLastError();
            put += n;
            // Only a break request cancels a write here; an operation aborted for any
            // other reason is the system's failure (75).
            if (error == ERROR_OPERATION_ABORTED && BreakRequested()) return Interrupted;
            return ErrorNumberFor(error);
        }
        put += n;
        // A file or a device alike: no device under wine takes less than it was given,
        // so the device's case is not tested there.
        if (n < chunk) return 61;
    }
    return 0;
}

void Close(File& file)
{
    if (!file.IsOpen()) return;
    CloseHandle(HandleOf(file));
    file.handle = -1;
}

int CloseWritten(File& file)
{
    const HANDLE h = HandleOf(file);
    file.handle = -1;
    // Only a disk file is flushed: a flush of a pipe waits until its reader has read
    // everything, and a device may refuse it.
    DWORD error = 0;
    if (GetFileType(h) == FILE_TYPE_DISK && FlushFileBuffers(h) == 0) error = GetLastError();
    if (CloseHandle(h) == 0 && error == 0) error = GetLastError();
    return error == 0 ? 0 : ErrorNumberFor(error);
}

}  // namespace sys
