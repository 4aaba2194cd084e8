#include "io/console.hpp"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <vector>

#include "io/keyboard.hpp"
#include "sys/system.hpp"

namespace {

constexpr const char* Glyphs[256] = {
#include "sys/cp437_glyphs.inc"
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
std::vector<char> dirtyRows;
bool anyDirty = false;
bool clearPending = false;
std::int64_t lastPaintMs = 0;

char* RowCells(int row) { return cells.data() + static_cast<std::size_t>(row - 1) * static_cast<std::size_t>(cols); }

void MarkDirty(int row)
{
    if (!live) return;
    dirtyRows[static_cast<std::size_t>(row - 1)] = 1;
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

void Repaint()
{
    // After a resize or a stop the terminal may show anything: every row again.
    if (sys::DisplayDisturbed()) MarkAllDirty();
    sys::PaintRows(cells.data(), rows, cols, dirtyRows, clearPending);
    std::fill(dirtyRows.begin(), dirtyRows.end(), 0);
    clearPending = false;
    anyDirty = false;
    lastPaintMs = sys::MonotonicMs();
}

void RepaintIfDue()
{
    if (live && anyDirty && sys::MonotonicMs() - lastPaintMs >= RepaintIntervalMs) Repaint();
}

void Start(int r, int c)
{
    rows = r;
    cols = c;
    cells.assign(static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols), ' ');
    dirtyRows.assign(static_cast<std::size_t>(rows), 0);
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

// Places the bytes a row's worth at a time; a byte placed in the bottom right cell
// leaves the scroll pending until the next byte or line end.
void Place(View text)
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
            pendingWrap = true;
        } else {
            ScrollUp();
        }
    }
}

}  // namespace

void ConsoleStart()
{
    live = sys::DisplayIsLive();
    if (!live) {
        Start(25, 80);
        return;
    }
    const sys::DisplaySize size = sys::LiveDisplaySize();
    Start(size.rows, size.cols);
    sys::HideCursor();
    lastPaintMs = sys::MonotonicMs();
}

void ConsoleStartPlain(int r, int c)
{
    live = false;
    Start(r, c);
}

void ConsoleFinish()
{
    if (!live) {
        sys::WritePlain(PlainDisplay());
        return;
    }
    Repaint();
    // While a wrap is pending the cursor stays after the last cell of the bottom row.
    sys::ShowCursorAt(pendingWrap ? rows : cursorRow, pendingWrap ? cols : cursorCol);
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
    // An item that would pass the row's edge starts on the next row, unless it is
    // longer than a row.
    const auto n = static_cast<std::int64_t>(text.size());
    const int col = pendingWrap ? 1 : cursorCol;
    if (col + n - 1 > cols && n <= cols) PrintLineEnd();
    Place(text);
}

// A number prints as one item: a blank or "-", the digits, a blank.
void PrintNumber(std::int64_t number)
{
    char text[24];
    char* p = text;
    *p++ = number < 0 ? '-' : ' ';
    const std::uint64_t magnitude =
        number < 0 ? ~static_cast<std::uint64_t>(number) + 1 : static_cast<std::uint64_t>(number);
    p = std::to_chars(p, text + sizeof text - 1, magnitude).ptr;
    *p++ = ' ';
    PrintText(View(text, static_cast<std::size_t>(p - text)));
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
