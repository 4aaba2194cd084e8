// The console: a screen of R rows by C columns of byte cells with a cursor and a
// pending-wrap flag. Printing changes only this model. On a terminal the model is
// shown live (repainted at most every few tens of milliseconds, and exactly at the
// end); otherwise the final screen is written once as text (the plain display).
#pragma once

#include <cstdint>
#include <string>

#include "runtime/strings.hpp"
#include "sys/system.hpp"

// Takes the screen size from the live display when standard output is one, and
// hides its cursor; the default size otherwise.
void ConsoleStart();
// A plain screen of the given size, for tests.
void ConsoleStartPlain(int rows = sys::DefaultDisplaySize.rows, int cols = sys::DefaultDisplaySize.cols);
// At an ending: brings the display up to date and shows the cursor again.
void ConsoleFinish();
// While the run waits (for a slow output): repaints the live display when a repaint is
// due, as printing does, and also when nothing was printed since (after a resize, a
// stop or a turn in the background it is drawn whole again).
void KeepDisplayUp();

void ClearScreen();
// May end the run: a place off the screen stops with error 5.
void MoveCursor(std::int64_t row, std::int64_t col, const Loc& where = Loc::current());
// May end the run: each print item first acts on a pending break.
void PrintText(View text);
void PrintNumber(std::int64_t number);
void PrintLineEnd();
// May end the run, as the calls it stands for: MoveCursor(row, 1),
// PrintNumber(number), PrintText(text), PrintLineEnd(). The next line on the same row
// with the same text (the very bytes, not a copy of them) and a number of as many
// digits takes the same cells: its number is held, its cells written only when the
// screen's cells are next read (ScreenRow, PlainDisplay, a repaint) or changed (any
// print, a scroll, a clear, a progress line that takes other cells). The text is not
// copied: it must stay alive and unchanged while a number is held with it (the
// program's is a constant).
void PrintNumberLine(std::int64_t row, std::int64_t number, View text, const Loc& where = Loc::current());
// While the screen is not live: the count from which PrintNumberLine(row, count,
// text) stops holding its number in the cells of the progress line it placed last,
// or 0 when it holds none. Below it, the calls for counts one after the other leave
// the screen as the last of them alone does.
std::int64_t ProgressHeldBelow(std::int64_t row, View text);
// PrintNumberLine(row, number, text) for a number below ProgressHeldBelow(row,
// text), without acting on a break: the number is held as PrintNumberLine holds it.
void HoldProgressNumber(std::int64_t number);
// Places the bytes at the cursor without the fit rule and without the break test
// (the run-time error report).
void PlaceText(View text);

// What the model holds, for the display and for tests.
int ScreenRows();
int CursorRow();
int CursorCol();
bool PendingWrap();
View ScreenRow(int row);
// The plain display of the screen: rows 1 to the last that is not blank, each up to
// its last cell that is not a blank, as UTF-8 glyphs, each followed by a LF.
std::string PlainDisplay();
// Appends the plain display to out, taking no memory when out has room for it.
void AppendPlainDisplay(std::string& out);
