#include "text/files.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "text/posix.hpp"

namespace {

// Blocks larger than the DOS program's 128 bytes: nothing that can be observed
// depends on the block size.
constexpr std::size_t InputBlockSize = 256 * 1024;
// Room for the start of a line carried over from the block before: at most the
// longest line and its CR.
constexpr std::size_t InputBufferSize = InputBlockSize + MaxStringLength + 1;
constexpr std::size_t OutputBufferSize = 384 * 1024;
static_assert(OutputBufferSize >= OutputRoomMax);
constexpr std::size_t OpenNameLimit = 255;
constexpr std::size_t SearchNameLimit = 256;

TextFile inputSlot;
TextFile outputSlot;

// Letters a to z become capitals and the name is cut to 255 bytes; an empty name or
// one holding a wildcard is refused.
Str PrepareName(View name, const Loc& where)
{
    Str prepared(name.substr(0, OpenNameLimit));
    for (auto& c : prepared) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    }
    if (prepared.empty() || prepared.find_first_of("*?") != Str::npos) RuntimeErrorStop(64, where);
    return prepared;
}

// Moves the bytes from keep on (the start of a line not yet read whole, at or before
// the next unread byte) to the front and reads the next block after them; 0, or the
// error number of a failed read, after which the moved bytes are all there is and the
// read can be made again.
int LoadBlockOrError(TextFile& file, std::size_t keep)
{
    const std::size_t kept = file.count - keep;
    if (kept > 0) std::memmove(file.buffer.get(), file.buffer.get() + keep, kept);
    file.count = file.limit = kept;
    file.next -= keep;
    char* block = file.buffer.get() + kept;
    ssize_t n;
    do {
        n = read(file.fd, block, InputBlockSize);
    } while (n < 0 && errno == EINTR);
    if (n < 0) return ErrorNumberFor(errno);
    file.count = kept + static_cast<std::size_t>(n);
    file.physicalEnd = n == 0;
    const void* mark = std::memchr(block, 26, static_cast<std::size_t>(n));
    file.markInBlock = mark != nullptr;
    file.limit = mark ? static_cast<std::size_t>(static_cast<const char*>(mark) - file.buffer.get()) : file.count;
    return 0;
}

void LoadBlock(TextFile& file, std::size_t keep, const Loc& where)
{
    if (const int error = LoadBlockOrError(file, keep); error != 0) RuntimeErrorStop(error, where);
}

// True when an unread readable byte stands at file.next, loading a block if needed;
// keep is the index of the first byte to keep, updated when the bytes move.
bool HaveByte(TextFile& file, std::size_t& keep, const Loc& where)
{
    if (file.next < file.limit) return true;
    if (file.markInBlock || file.physicalEnd) return false;
    LoadBlock(file, keep, where);
    keep = 0;
    return file.next < file.limit;
}

// Hands bytes to the system; 0, or the error number of a refusal. What the file
// system took stays written; the rest is dropped.
int WriteAll(int fd, const char* data, std::size_t left)
{
    while (left > 0) {
        const ssize_t n = write(fd, data, left);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return ErrorNumberFor(errno);
        if (n == 0) return 61;
        data += n;
        left -= static_cast<std::size_t>(n);
    }
    return 0;
}

// A full output buffer is written out by a thread of its own while the next ones
// fill, so that the system's copying overlaps the translation. Up to Depth buffers
// wait in turn, so that the thread finds the next one there when it is done with one;
// a refusal is found when a later one is handed over or at the close, and nothing
// handed over after it is written.
struct Writer {
    static constexpr std::size_t Depth = 2;
    std::mutex lock;
    std::condition_variable changed;
    std::thread thread;
    std::unique_ptr<char[]> buffers[Depth];  // waiting to be written, or free
    std::size_t sizes[Depth] = {};            // their bytes to write
    std::size_t first = 0;                    // the one written next
    std::size_t handed = 0;                   // how many wait, from first on
    bool stop = false;
    int error = 0;  // of the first refused write
    int fd = -1;

    // Lets the thread write what it was handed, then ends it.
    void Stop()
    {
        if (!thread.joinable()) return;
        {
            const std::lock_guard<std::mutex> hold(lock);
            stop = true;
        }
        changed.notify_all();
        thread.join();
    }
    ~Writer() { Stop(); }
};
Writer writer;

void WriteOut()
{
    std::unique_lock<std::mutex> hold(writer.lock);
    for (;;) {
        writer.changed.wait(hold, [] { return writer.handed > 0 || writer.stop; });
        if (writer.handed == 0) return;
        const std::size_t slot = writer.first;
        const bool refused = writer.error != 0;
        hold.unlock();
        const int error = refused ? 0 : WriteAll(writer.fd, writer.buffers[slot].get(), writer.sizes[slot]);
        hold.lock();
        if (writer.error == 0) writer.error = error;
        writer.first = (slot + 1) % Writer::Depth;
        --writer.handed;
        writer.changed.notify_all();
    }
}

// Starts the thread for a newly opened output; without it the writes are made here.
void StartWriter(int fd)
{
    writer.Stop();
    for (auto& buffer : writer.buffers) buffer = std::make_unique_for_overwrite<char[]>(OutputBufferSize);
    writer.fd = fd;
    writer.first = 0;
    writer.handed = 0;
    writer.stop = false;
    writer.error = 0;
    const BreakSignalsBlocked quiet;
    try {
        writer.thread = std::thread(WriteOut);
    } catch (const std::system_error&) {
    }
}

// Hands the waiting output bytes on to be written; 0, or the error number of a
// refusal of what was written so far. After a refusal nothing more is written.
int Flush(TextFile& file)
{
    const std::size_t size = std::exchange(file.count, 0);
    if (!writer.thread.joinable()) {
        if (writer.error == 0) writer.error = WriteAll(file.fd, file.buffer.get(), size);
        return writer.error;
    }
    std::unique_lock<std::mutex> hold(writer.lock);
    if (size > 0) writer.changed.wait(hold, [] { return writer.handed < Writer::Depth; });
    if (writer.error != 0 || size == 0) return writer.error;
    const std::size_t slot = (writer.first + writer.handed) % Writer::Depth;
    std::swap(file.buffer, writer.buffers[slot]);
    writer.sizes[slot] = size;
    ++writer.handed;
    writer.changed.notify_all();
    return 0;
}

// Writes out what is waiting and ends the thread once it is written.
int FinishOutput(TextFile& file)
{
    Flush(file);
    writer.Stop();
    for (auto& buffer : writer.buffers) buffer.reset();
    return writer.error;
}

void FlushOrStop(TextFile& file, const Loc& where)
{
    if (const int error = Flush(file); error != 0) RuntimeErrorStop(error, where);
}

int OpenError(const std::string& path, int systemError, bool creating)
{
    if (systemError == ENOENT) return creating || !ParentDirectoryExists(path) ? 76 : 53;
    return ErrorNumberFor(systemError);
}

// Matches a name against a pattern of the last component: "?" any one byte, "*" any
// run of bytes; "*.*" matches every name.
bool MatchesPattern(View pattern, View name)
{
    if (pattern == "*.*") return true;
    std::size_t p = 0, n = 0, starP = View::npos, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n])) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starN = n;
        } else if (starP != View::npos) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

}  // namespace

TextFile& OpenInput(View name, const Loc& where)
{
    const Str prepared = PrepareName(name, where);
    const std::string path = LookUpName(prepared, prepared);
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) RuntimeErrorStop(OpenError(path, errno, false), where);
    TextFile& file = inputSlot;
    file = TextFile{};
    file.fd = fd;
    struct stat st;
    if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) RuntimeErrorStop(ErrorNumberFor(EISDIR), where);
    file.buffer = std::make_unique_for_overwrite<char[]>(InputBufferSize);
    LoadBlock(file, 0, where);
    return file;
}

TextFile& OpenOutput(View name, View typedName, const Loc& where)
{
    const Str prepared = PrepareName(name, where);
    const std::string path = LookUpName(prepared, typedName.substr(0, OpenNameLimit));
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) RuntimeErrorStop(OpenError(path, errno, true), where);
    TextFile& file = outputSlot;
    file = TextFile{};
    file.fd = fd;
    file.isOutput = true;
    file.buffer = std::make_unique_for_overwrite<char[]>(OutputBufferSize);
    file.capacity = OutputBufferSize;
    StartWriter(fd);
    return file;
}

std::int64_t FileLength(const TextFile& file)
{
    struct stat st;
    if (fstat(file.fd, &st) != 0 || S_ISCHR(st.st_mode)) return 0;
    return st.st_size;
}

View ReadLine(TextFile& file, const Loc& where)
{
    if (file.isOutput) RuntimeErrorStop(54, where);
    std::size_t start = file.next;  // of the line
    if (!HaveByte(file, start, where)) RuntimeErrorStop(62, where);
    start = file.next;
    for (;;) {
        const char* buffer = file.buffer.get();
        const void* cr = std::memchr(buffer + file.next, '\r', file.limit - file.next);
        file.next = cr ? static_cast<std::size_t>(static_cast<const char*>(cr) - buffer) : file.limit;
        const std::size_t length = file.next - start;
        if (length > static_cast<std::size_t>(MaxStringLength)) RuntimeErrorStop(15, where);
        if (cr) {
            ++file.next;  // the CR
            if (HaveByte(file, start, where) && file.buffer[file.next] == '\n') ++file.next;
            return View(file.buffer.get() + start, length);
        }
        // The end-of-file mark or the physical end.
        if (!HaveByte(file, start, where)) return View(file.buffer.get() + start, length);
    }
}

bool AtEnd(TextFile& file, const Loc& where)
{
    if (file.isOutput) RuntimeErrorStop(54, where);
    std::size_t keep = file.next;
    return !HaveByte(file, keep, where);
}

// The storage and the buffers for lines translated ahead are cleared when they are
// made, so that a run translating ahead holds all of its memory from the start.
std::unique_ptr<char[]> InputStorage() { return std::make_unique<char[]>(InputBufferSize); }

bool TakeLines(TextFile& file, std::unique_ptr<char[]>& storage, View& lines, std::size_t most)
{
    if (file.isOutput) return false;
    std::size_t end;  // of the whole lines
    for (;;) {
        if (file.next == file.limit && (file.markInBlock || file.physicalEnd)) return false;
        const char* buffer = file.buffer.get();
        // The last CR in the first bytes, whose next byte is there, so that a LF after
        // it is known: within the first most bytes when there is one there.
        const std::size_t unread = file.limit - file.next;
        const void* cr = unread > 1 && most < unread - 1 ? memrchr(buffer + file.next, '\r', most) : nullptr;
        if (!cr && (file.markInBlock || file.physicalEnd)) {
            end = file.limit;  // nothing follows: the last line ends with the text
            break;
        }
        if (!cr && unread > 1) cr = memrchr(buffer + file.next, '\r', unread - 1);
        if (cr) {
            end = static_cast<std::size_t>(static_cast<const char*>(cr) - buffer) + 1;
            if (buffer[end] == '\n') ++end;
            break;
        }
        // Not one whole line: a longer one is for ReadLine to refuse.
        if (unread > static_cast<std::size_t>(MaxStringLength)) return false;
        if (LoadBlockOrError(file, file.next) != 0) return false;
    }
    std::swap(storage, file.buffer);
    lines = View(storage.get() + file.next, end - file.next);
    // The rest of the readable bytes go to the front of the buffer.
    const std::size_t rest = file.limit - end;
    if (rest > 0) std::memcpy(file.buffer.get(), storage.get() + end, rest);
    file.next = 0;
    file.count = file.limit = rest;
    return true;
}

View NextLine(View& lines)
{
    const void* cr = std::memchr(lines.data(), '\r', lines.size());
    if (cr == nullptr) return std::exchange(lines, View());
    const std::size_t length = static_cast<std::size_t>(static_cast<const char*>(cr) - lines.data());
    const View line = lines.substr(0, length);
    const std::size_t lineEnd = length + 1 < lines.size() && lines[length + 1] == '\n' ? 2 : 1;
    lines.remove_prefix(length + lineEnd);
    return line;
}

void TouchOutputBuffers(TextFile& file)
{
    if (!file.isOutput) return;
    std::memset(file.buffer.get() + file.count, 0, file.capacity - file.count);
    const std::lock_guard<std::mutex> hold(writer.lock);
    for (std::size_t free = writer.handed; free < Writer::Depth; ++free) {
        const std::size_t slot = (writer.first + free) % Writer::Depth;
        if (writer.buffers[slot]) std::memset(writer.buffers[slot].get(), 0, OutputBufferSize);
    }
}

char* OutputRoomSlow(TextFile& file, std::size_t, const Loc& where)
{
    if (!file.isOutput) RuntimeErrorStop(54, where);
    if (file.fd < 0) throw OutputBufferFull{};
    FlushOrStop(file, where);
    return file.buffer.get();
}

TextFile OutputBuffer()
{
    TextFile buffer;
    buffer.isOutput = true;
    buffer.buffer = std::make_unique<char[]>(OutputBufferSize);
    buffer.capacity = OutputBufferSize;
    return buffer;
}

void AppendOutput(TextFile& file, TextFile& buffer, const Loc& where)
{
    if (!file.isOutput) RuntimeErrorStop(54, where);
    FlushOrStop(file, where);
    std::swap(file.buffer, buffer.buffer);
    file.count = std::exchange(buffer.count, 0);
}

void WriteText(TextFile& file, View text, const Loc& where)
{
    Written(file, Put(OutputRoom(file, text.size(), where), text));
}

void WriteLineEnd(TextFile& file, const Loc& where) { WriteText(file, "\r\n", where); }

int CloseAllQuietly()
{
    int error = 0;
    for (TextFile* file : {&inputSlot, &outputSlot}) {
        if (file->fd < 0) continue;
        if (file->isOutput) error = FinishOutput(*file);
        close(file->fd);
        *file = TextFile{};
    }
    return error;
}

void CloseAll(const Loc& where)
{
    if (const int error = CloseAllQuietly(); error != 0) RuntimeErrorStop(error, where);
}

bool FileExists(View name)
{
    Str pattern(name.substr(0, SearchNameLimit));
    if (!pattern.empty() && (pattern.back() == ':' || pattern.back() == '\\')) pattern += "*.*";
    const auto slash = pattern.rfind('/');
    std::string dir;
    View last = pattern;
    if (slash != Str::npos) {
        const Str dirName = pattern.substr(0, slash == 0 ? 1 : slash);
        dir = LookUpName(dirName, dirName);
        last = View(pattern).substr(slash + 1);
    }
    if (last.empty()) return false;
    DIR* d = opendir(dir.empty() ? "." : dir.c_str());
    if (d == nullptr) return false;
    bool found = false;
    while (const dirent* e = readdir(d)) {
        if (e->d_name[0] == '.' || !MatchesPattern(last, UCase(e->d_name))) continue;
        const std::string path = (dir.empty() ? "" : dir == "/" ? "/" : dir + "/") + e->d_name;
        struct stat st;
        if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
            found = true;
            break;
        }
    }
    closedir(d);
    return found;
}

bool IsSameFileAsInput(const TextFile& input, View name, const Loc& where)
{
    const Str prepared = PrepareName(name, where);
    const std::string path = LookUpName(prepared, prepared);
    struct stat in, out;
    return fstat(input.fd, &in) == 0 && stat(path.c_str(), &out) == 0 && in.st_dev == out.st_dev &&
           in.st_ino == out.st_ino;
}
