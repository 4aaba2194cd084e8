// The console: a screen of R rows by C columns of byte cells with a cursor and a
// pending-wrap flag. Printing changes only this model. On a terminal the model is
// shown live (repainted at most every few tens of milliseconds, and exactly at the
// end); otherwise the final screen is written once as text (the plain display).
#pragma once

#include <cstdint>
#include <string>

#include "text/strings.hpp"

// Takes the screen size from standard output when it is a terminal (live display)
// and hides its cursor; 25 by 80 otherwise.
void ConsoleStart();
// A plain screen of the given size, for tests.
void ConsoleStartPlain(int rows, int cols);
// At an ending: brings the display up to date and shows the cursor again.
void ConsoleFinish();

void ClearScreen();
void MoveCursor(std::int64_t row, std::int64_t col, const Loc& where = Loc::current());
void PrintText(View text);
void PrintNumber(std::int64_t number);
void PrintLineEnd();
// MoveCursor(row, 1), PrintNumber(number), PrintText(text), PrintLineEnd(): the
// progress line, with a shortcut for the common case.
void PrintNumberLine(std::int64_t row, std::int64_t number, View text, const Loc& where = Loc::current());
// Leaves the screen as PrintNumberLine(row, n, text) for each n up to number in turn
// does, without their break tests, where the same cells are simply written over: the
// line fits in its row with room to spare, and its line end moves down a row without
// scrolling. False, with nothing changed, elsewhere. Numbers are at least 0.
bool PlaceNumberLine(std::int64_t row, std::int64_t number, View text);
// Places the bytes at the cursor without the fit rule and without the break test.
void PlaceText(View text);

// What the model holds, for the display and for tests.
int ScreenRows();
int ScreenCols();
int CursorRow();
int CursorCol();
bool PendingWrap();
View ScreenRow(int row);
// The plain display of the screen: rows 1 to the last that is not blank, each up to
// its last cell that is not a blank, as UTF-8 glyphs, each followed by a LF.
std::string PlainDisplay();
