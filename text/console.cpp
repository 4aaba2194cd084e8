#include "text/console.hpp"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <vector>

#include "text/keyboard.hpp"
#include "text/posix.hpp"

namespace {

constexpr const char* Glyphs[256] = {
#include "text/cp437_glyphs.inc"
};

// The live display is repainted at most this often while the run goes on.
constexpr std::int64_t RepaintIntervalMs = 40;

int rows = 25;
int cols = 80;
std::vector<char> cells;
int cursorRow = 1;
int cursorCol = 1;
bool pendingWrap = false;

bool live = false;
std::vector<bool> dirtyRows;
bool anyDirty = false;
bool clearPending = false;
std::int64_t lastPaintMs = 0;
std::string paint;  // reused for every repaint

char* RowCells(int row) { return cells.data() + static_cast<std::size_t>(row - 1) * static_cast<std::size_t>(cols); }

void MarkDirty(int row)
{
    if (!live) return;
    dirtyRows[static_cast<std::size_t>(row - 1)] = true;
    anyDirty = true;
}

void MarkAllDirty()
{
    for (int r = 1; r <= rows; ++r) MarkDirty(r);
}

void ScrollUp()
{
    std::memmove(cells.data(), RowCells(2), static_cast<std::size_t>(rows - 1) * static_cast<std::size_t>(cols));
    std::memset(RowCells(rows), ' ', static_cast<std::size_t>(cols));
    MarkAllDirty();
}

void AppendNumber(std::string& out, int n)
{
    char digits[16];
    const auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
    out.append(digits, end);
}

void Repaint()
{
    paint.clear();
    if (clearPending) paint += "\x1b[H\x1b[2J";
    clearPending = false;
    for (int r = 1; r <= rows; ++r) {
        if (!dirtyRows[static_cast<std::size_t>(r - 1)]) continue;
        dirtyRows[static_cast<std::size_t>(r - 1)] = false;
        paint += "\x1b[";
        AppendNumber(paint, r);
        paint += ";1H";
        const char* row = RowCells(r);
        for (int c = 0; c < cols; ++c) paint += Glyphs[static_cast<unsigned char>(row[c])];
    }
    anyDirty = false;
    WriteAllIgnoringErrors(STDOUT_FILENO, paint);
    lastPaintMs = MonotonicMs();
}

// Line ends come far more often than repaints: the clock is asked at every
// ClockEvery-th one that finds something to repaint.
constexpr unsigned ClockEvery = 64;
unsigned lineEndsUntilClock = 0;

void RepaintIfDue()
{
    if (!live || !anyDirty) return;
    if (lineEndsUntilClock-- > 0) return;
    lineEndsUntilClock = ClockEvery - 1;
    if (MonotonicMs() - lastPaintMs >= RepaintIntervalMs) Repaint();
}

void Start(int r, int c)
{
    rows = r;
    cols = c;
    cells.assign(static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols), ' ');
    dirtyRows.assign(static_cast<std::size_t>(rows), false);
    cursorRow = 1;
    cursorCol = 1;
    pendingWrap = false;
}

void DoPendingScroll()
{
    if (!pendingWrap) return;
    pendingWrap = false;
    ScrollUp();
    cursorRow = rows;
    cursorCol = 1;
}

// Places the bytes a row's worth at a time (kept out of line, so that the common case
// below stays small).
[[gnu::noinline]] void PlaceInRows(View text)
{
    for (std::size_t i = 0; i < text.size();) {
        DoPendingScroll();
        const std::size_t take = std::min(static_cast<std::size_t>(cols - cursorCol + 1), text.size() - i);
        std::memcpy(RowCells(cursorRow) + (cursorCol - 1), text.data() + i, take);
        MarkDirty(cursorRow);
        i += take;
        cursorCol += static_cast<int>(take);
        if (cursorCol <= cols) continue;
        cursorCol = 1;
        if (cursorRow < rows) {
            ++cursorRow;
        } else if (i == text.size()) {
            pendingWrap = true;  // the scroll waits for the next byte or line end
        } else {
            ScrollUp();
        }
    }
}

void Place(View text)
{
    // The common case: a text that fits in the cursor's row with room to spare.
    if (!pendingWrap && !text.empty() && text.size() < static_cast<std::size_t>(cols - cursorCol + 1)) {
        std::memcpy(RowCells(cursorRow) + (cursorCol - 1), text.data(), text.size());
        MarkDirty(cursorRow);
        cursorCol += static_cast<int>(text.size());
        return;
    }
    PlaceInRows(text);
}

}  // namespace

void ConsoleStart()
{
    live = isatty(STDOUT_FILENO) != 0;
    if (!live) {
        Start(25, 80);
        return;
    }
    const TerminalSize size = QueryTerminalSize(STDOUT_FILENO);
    Start(size.rows, size.cols);
    paint.reserve(static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols) * 3 + 1024);
    WriteAllIgnoringErrors(STDOUT_FILENO, "\x1b[?25l");
    lastPaintMs = MonotonicMs();
}

void ConsoleStartPlain(int r, int c)
{
    live = false;
    Start(r, c);
}

void ConsoleFinish()
{
    if (!live) {
        WriteAllIgnoringErrors(STDOUT_FILENO, PlainDisplay());
        return;
    }
    Repaint();
    // While a wrap is pending the cursor stays after the last cell of the bottom row.
    const int row = pendingWrap ? rows : cursorRow;
    const int col = pendingWrap ? cols : cursorCol;
    std::string end = "\x1b[";
    AppendNumber(end, row);
    end += ';';
    AppendNumber(end, col);
    end += "H\x1b[?25h";
    WriteAllIgnoringErrors(STDOUT_FILENO, end);
}

void ClearScreen()
{
    std::fill(cells.begin(), cells.end(), ' ');
    cursorRow = 1;
    cursorCol = 1;
    pendingWrap = false;
    if (live) {
        clearPending = true;
        MarkAllDirty();
    }
}

void MoveCursor(std::int64_t row, std::int64_t col, const Loc& where)
{
    if (row < 1 || row > rows || col < 1 || col > cols) RuntimeErrorStop(5, where);
    cursorRow = static_cast<int>(row);
    cursorCol = static_cast<int>(col);
    pendingWrap = false;
}

void PrintText(View text)
{
    TestBreak();
    const auto n = static_cast<std::int64_t>(text.size());
    const int col = pendingWrap ? 1 : cursorCol;
    if (col + n - 1 > cols && n <= cols) PrintLineEnd();
    Place(text);
}

namespace {

// The print text of a number: a blank or "-", the digits, a blank. Kept from the
// number printed last: the progress count goes up by one a line, so mostly only its
// last digit changes.
View NumberText(std::int64_t number)
{
    static char text[24];
    static std::size_t length = 0;  // 0: no number printed yet
    static std::int64_t last = 0;
    bool counted = false;
    if (length > 0 && number > 1 && number - 1 == last) {
        std::size_t digit = length - 2;
        while (digit > 0 && text[digit] == '9') text[digit--] = '0';
        if (digit > 0) {
            ++text[digit];
            counted = true;
        }
    }
    if (!counted) {
        char* p = text;
        *p++ = number < 0 ? '-' : ' ';
        const std::uint64_t magnitude =
            number < 0 ? ~static_cast<std::uint64_t>(number) + 1 : static_cast<std::uint64_t>(number);
        p = std::to_chars(p, text + sizeof text - 1, magnitude).ptr;
        *p++ = ' ';
        length = static_cast<std::size_t>(p - text);
    }
    last = number;
    return View(text, length);
}

}  // namespace

void PrintNumber(std::int64_t number) { PrintText(NumberText(number)); }

namespace {

// True when a number line of these items fits in the row with room to spare and its
// line end moves down a row without scrolling.
bool NumberLineFits(std::int64_t row, View digits, View text)
{
    return row >= 1 && row < rows && digits.size() + text.size() < static_cast<std::size_t>(cols);
}

// What PrintText(digits), PrintText(text) and PrintLineEnd() do where the line fits,
// the break test before each item included when TestBreaks is set.
template <bool TestBreaks>
void PutNumberLine(View digits, View text)
{
    char* cellsOfRow = RowCells(cursorRow);
    if (TestBreaks) TestBreak();
    std::memcpy(cellsOfRow, digits.data(), digits.size());
    MarkDirty(cursorRow);
    cursorCol = 1 + static_cast<int>(digits.size());
    if (TestBreaks) TestBreak();
    if (!text.empty()) std::memcpy(cellsOfRow + digits.size(), text.data(), text.size());
    ++cursorRow;
    cursorCol = 1;
    RepaintIfDue();
}

}  // namespace

void PrintNumberLine(std::int64_t row, std::int64_t number, View text, const Loc& where)
{
    MoveCursor(row, 1, where);
    const View digits = NumberText(number);
    if (!NumberLineFits(cursorRow, digits, text)) {
        PrintText(digits);
        PrintText(text);
        PrintLineEnd();
        return;
    }
    PutNumberLine<true>(digits, text);
}

bool PlaceNumberLine(std::int64_t row, std::int64_t number, View text)
{
    const View digits = NumberText(number);
    if (!NumberLineFits(row, digits, text)) return false;
    cursorRow = static_cast<int>(row);
    cursorCol = 1;
    pendingWrap = false;
    PutNumberLine<false>(digits, text);
    return true;
}

void PrintLineEnd()
{
    DoPendingScroll();
    cursorCol = 1;
    if (cursorRow < rows) {
        ++cursorRow;
    } else {
        ScrollUp();
    }
    RepaintIfDue();
}

void PlaceText(View text) { Place(text); }

int ScreenRows() { return rows; }
int ScreenCols() { return cols; }
int CursorRow() { return cursorRow; }
int CursorCol() { return cursorCol; }
bool PendingWrap() { return pendingWrap; }
View ScreenRow(int row) { return View(RowCells(row), static_cast<std::size_t>(cols)); }

std::string PlainDisplay()
{
    std::string out;
    int last = 0;
    for (int r = 1; r <= rows; ++r) {
        if (!RTrim(ScreenRow(r)).empty()) last = r;
    }
    for (int r = 1; r <= last; ++r) {
        for (char c : RTrim(ScreenRow(r))) out += Glyphs[static_cast<unsigned char>(c)];
        out += '\n';
    }
    return out;
}
