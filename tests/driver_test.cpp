// The run from start to end as a user sees it: the program started with a command
// line in a folder of its own, its final screen read from the pipe on standard output,
// its exit status, and the files left in the folder afterwards.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <initializer_list>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "tests/support/run_program.hpp"

namespace {

using Rows = std::vector<std::string>;

// The leading blank is part of the text: the screen is compared byte for byte, so it has to stay
// in column 1. The usage block, the refusals and the accepted runs all start with this row, except
// where a long name has scrolled it away.
const std::string Banner = " DIRXLATE FILES.DIR format translator. Version 950512";

// Two empty rows follow the banner here, against one in Accepted, so this block is spelled out
// whole instead of being built from it.
const Rows Usage = {
    Banner,
    "",
    "",
    "Syntax: DIRXLATE <infile> <outfile>",
    "",
    "Note: <infile> must have an @ as the first character of the file followed",
    "      by the full correct path to the real file location. This version only",
    "      supports PCBoard format FILES.BBS files and will abort otherwise.",
};

// The rows shown once both names are accepted: banner, empty, Reading, Writing, empty.
Rows Accepted(const std::string& in, const std::string& out, Rows more)
{
    // Both names are given as the screen shows them, upper-cased, not as typed. These five rows
    // put the first row of more on row 6, so "Path: " stands on row 6, the count on row 7 and
    // "Done." on row 8. If a long name pushes "Path: C:\FILES\UTILITIES\X\" down to row 7, the 21
    // characters of " 1  lines translated." cover its start and "IES\X\" remains visible.
    Rows rows = {Banner, "", "Reading: " + in, "Writing: " + out, ""};
    // An empty out would leave "Writing: " with a blank at its end, which the display does not
    // show. The case with the empty output name therefore writes out its rows by hand.
    rows.insert(rows.end(), more.begin(), more.end());
    return rows;
}

// The plain display: each row up to its last non-blank cell, then LF.
std::string Screen(const Rows& rows)
{
    // Nothing is trimmed here, so an expected row that ends in a blank can't match the display.
    std::string text;
    for (const auto& row : rows) text += row + "\n";
    return text;
}

// The path is in lower case and has no backslash at its end, so each case that expects "C:\FILES\"
// also checks the upper-casing and the added backslash.
const std::string Header = "@c:\\files\r\n";
// One line that gives one line of output. The header line is not counted, so Listing is reported
// as " 1  lines translated."
const std::string Entry = "A.ZIP             10 01-01-95 First file\r\n";
// The base path must be passed as the program writes it, in upper case with its last backslash,
// and in bytes of code page 437. The É of the header case is the byte 0x90 here, while the
// expected screen row holds the same letter as UTF-8.
std::string EntryOut(const std::string& basePath) { return basePath + "A.ZIP       10 01-01-95 A.ZIP  First file\r\n"; }
const std::string Listing = Header + Entry;

// The rows a text fills when it is printed from column 1 of a row, cut every 80
// columns: a name longer than a row starts right after its label.
Rows Flow(const std::string& text)
{
    // This fits only names longer than 80 columns. A shorter name that doesn't fit behind its
    // label moves to the next row whole: "Reading: " takes 9 columns and a name of 75 bytes would
    // end in column 84, so that case lists its rows by hand.
    Rows rows;
    // The cut counts bytes, which equal columns only for ASCII text. The message for the input
    // name of 256 bytes has 7 + 251 + 21 = 279 bytes and gives rows of 80, 80, 80 and 39. A text
    // of exactly 80 bytes gives one row with no empty one after it, and an empty text gives none.
    for (std::size_t at = 0; at < text.size(); at += 80) rows.push_back(text.substr(at, 80));
    return rows;
}

Rows Join(std::initializer_list<Rows> parts)
{
    // The parts keep their order. With the output name of 4096 bytes the parts have 3, 52 and 4
    // rows, 59 together, of which LastScreen keeps the last 21 rows of the name and the 4 rows
    // after it.
    Rows rows;
    for (const Rows& part : parts) rows.insert(rows.end(), part.begin(), part.end());
    return rows;
}

// The last 25 rows: the screen after it has scrolled up.
Rows LastScreen(const Rows& rows) { return rows.size() <= 25 ? rows : Rows(rows.end() - 25, rows.end()); }

// Listings that tell by their base path which of them was read.
const std::string LowerListing = "@c:\\lower\r\n" + Entry;
// The entry is the same as in LowerListing, so the two runs differ only in the base path on the
// screen and in the output.
const std::string UpperListing = "@c:\\upper\r\n" + Entry;
// Differs from anything a translation writes, so a file that still holds it was neither emptied
// nor written.
const std::string OldOutput = "old content\r\n";
// 4092 + 4 = 4096 bytes in a single name with no folder in it.
const std::string LongOutputName = std::string(4092, 'o') + ".dir";
// 4 + 248 + 4 = 256 bytes in the whole path, while the name behind the slash has only 252. The
// case thus shows that the limit of 255 applies to the path as typed and not just to its last
// part.
const std::string LongPathName = "sub/" + std::string(248, 'p') + ".dir";
// 251 + 5 = 256 bytes. Without its last byte the name ends in ".bbs", and the case creates a file
// of just that name, so a program that cut the name to 255 bytes would find a file and fail the
// test.
const std::string LongInputName = std::string(251, 'i') + ".bbsx";

std::string Repeated(const std::string& text, int times)
{
    // Stays empty when times is 0 or less.
    std::string repeated;
    for (int i = 0; i < times; ++i) repeated += text;
    return repeated;
}
// 258 bytes that lead to in.bbs.
const std::string LongNameOfTheInput = Repeated("./", 126) + "in.bbs";

// Given as notOnWindows by the cases whose command tail has 32,750 or 32,751 bytes; it is the text
// shown when they are skipped.
const std::string LongCommandLine =
    "a Windows command line holds at most 32,767 characters, the program's name included";

// The names followed by that many empty arguments, each adding a blank to the tail.
std::vector<std::string> ManyArguments(std::vector<std::string> names, std::size_t empty)
{
    // resize adds empty strings behind the names, in this function's own copy. "files.bbs
    // files.dir" has 19 bytes, and 32732 empty arguments add one blank each, which makes 32751
    // bytes, one more than the limit.
    names.resize(names.size() + empty);
    return names;
}

// A second name for a file of the case, for the checks that input and output are one file. The
// cases fill it by position, so the order of the fields matters.
struct Link {
    // A name within the case's folder. A hard link needs it to exist already, so it has to be
    // among the files of the case.
    std::string target;
    std::string name;
    // True for a symbolic link, false for a hard link. A hard link can't be told from the file by
    // its name or type, only by the identity of the file behind it.
    bool symbolic;
};

// One run: what lies in the folder before it, the command line, and what has to be seen
// afterwards. The cases name the fields they set, and C++ wants these in the order of declaration,
// so a new field must go where the existing cases still follow that order. Fields with a default
// may be left out.
struct DriverCase {
    std::string title;
    // Written before the run. After it each of them must hold the same bytes again, unless it is
    // the output named in outputName.
    std::vector<std::pair<std::string, std::string>> files;  // name, bytes
    // One string for each argument, passed as it stands. Blanks inside a string are thus part of
    // the command tail: "files.bbs " alone gives an input name and an empty output name.
    std::vector<std::string> args;
    // The whole final screen, without blanks at the ends of rows, and with "#" in place of the
    // location number of a run-time error.
    Rows screen;
    // Has no default, but a case that leaves it out expects 0, the status of a run that succeeds.
    int status;
    // The spelling the folder has to show, which may differ from the one typed: "old.dir" writes
    // to an existing "Old.Dir". When it is empty, a file that the run creates makes the case fail.
    std::string outputName = "";  // the output listing expected afterwards; "" for none
    // Compared only when outputName is set. An empty string then means that the file must exist
    // with 0 bytes, as after a listing with only a header line.
    std::string output = "";      // its bytes
    // Made one by one in this order, so a folder inside another must come after it.
    std::vector<std::string> dirs = {};
    std::vector<Link> links = {};
    // A text here skips the case for the Windows build in DriverTest and is shown as the reason.
    // The WindowsNames test doesn't look at it.
    std::string notOnWindows = "";  // why the case cannot apply to the Windows program
};

// GoogleTest finds this by its name and argument type and prints the title with a failure. Without
// it the parameter would appear as a dump of the struct's bytes.
void PrintTo(const DriverCase& c, std::ostream* os) { *os << c.title; }

// The rows show how far each run came. A bad command line or a missing input stops right below the
// banner, a refused header line stops after both names are shown, and a bad output name stops only
// after "Path: ", when the header has been read. Titles become parts of test names, so they must
// be unique and made of letters, digits and underscores. The texts used here must stay defined
// above the table, because the globals of a file are initialised in the order they are written.
const DriverCase DriverCases[] = {
    // The usage block: no file is looked at.
    {.title = "usage_without_arguments", .files = {}, .args = {}, .screen = Usage, .status = 1},
    {.title = "usage_with_one_name", .files = {{"files.bbs", Listing}}, .args = {"files.bbs"}, .screen = Usage, .status = 1},
    {.title = "usage_with_names_separated_by_a_tab_only",
     .files = {{"files.bbs", Listing}},
     .args = {"files.bbs\tfiles.dir"},
     .screen = Usage,
     .status = 1},

    // Refused command lines and inputs.
    {.title = "too_many_parameters",
     .files = {{"files.bbs", Listing}},
     .args = {"files.bbs", "files.dir", "extra"},
     .screen = {Banner, "", "Error: too many parameters!"},
     .status = 1},
    {.title = "input_missing",
     .files = {},
     .args = {"nope.bbs", "files.dir"},
     .screen = {Banner, "", "Error: NOPE.BBS file not found."},
     .status = 1},
    {.title = "input_is_a_directory",
     .files = {},
     .args = {"lists.bbs", "files.dir"},
     .screen = {Banner, "", "Error: LISTS.BBS file not found."},
     .status = 1,
     .dirs = {"lists.bbs"}},
    {.title = "input_is_a_hidden_file",
     .files = {{".files.bbs", Listing}},
     .args = {".files.bbs", "files.dir"},
     .screen = {Banner, "", "Error: .FILES.BBS file not found."},
     .status = 1},
    {.title = "wildcard_matching_only_a_hidden_file",
     .files = {{".files.bbs", Listing}},
     .args = {"*.bbs", "files.dir"},
     .screen = {Banner, "", "Error: *.BBS file not found."},
     .status = 1},
    {.title = "input_of_0_bytes",
     .files = {{"files.bbs", ""}},
     .args = {"files.bbs", "files.dir"},
     .screen = Accepted("FILES.BBS", "FILES.DIR", {"Error: input file is empty."}),
     .status = 1},
    {.title = "header_line_empty",
     .files = {{"files.bbs", "\r\n" + Listing}},
     .args = {"files.bbs", "files.dir"},
     .screen = Accepted("FILES.BBS", "FILES.DIR", {"Error: First line of file must be '@<path>'"}),
     .status = 1},
    {.title = "header_line_with_a_blank_before_the_at",
     .files = {{"files.bbs", " " + Listing}},
     .args = {"files.bbs", "files.dir"},
     .screen = Accepted("FILES.BBS", "FILES.DIR", {"Error: First line of file must be '@<path>'"}),
     .status = 1},
    {.title = "refused_header_leaves_an_existing_output_alone",
     .files = {{"files.bbs", " " + Listing}, {"FILES.DIR", "kept\r\n"}},
     .args = {"files.bbs", "files.dir"},
     .screen = Accepted("FILES.BBS", "FILES.DIR", {"Error: First line of file must be '@<path>'"}),
     .status = 1},

    // Names and header lines.
    {.title = "normal_run",
     .files = {{"files.bbs", Header + "  Heading\r\n" + Entry + "                            | more\r\n"}},
     .args = {"files.bbs", "files.dir"},
     .screen = Accepted("FILES.BBS", "FILES.DIR", {"Path: C:\\FILES\\", " 3  lines translated.", "Done."}),
     .status = 0,
     .outputName = "files.dir",
     .output = ";  Heading\r\n" + EntryOut("C:\\FILES\\") + "!>more\r\n"},
    {.title = "blanks_between_and_after_the_names",
     .files = {{"files.bbs", Listing}},
     .args = {"files.bbs   files.dir   "},
     .screen = Accepted("FILES.BBS", "FILES.DIR", {"Path: C:\\FILES\\", " 1  lines translated.", "Done."}),
     .status = 0,
     .outputName = "files.dir",
     .output = EntryOut("C:\\FILES\\")},
    {.title = "empty_arguments_add_blanks_between_the_names",
     .files = {{"files.bbs", Listing}},
     .args = {"files.bbs", "", "", "files.dir", ""},
     .screen = Accepted("FILES.BBS", "FILES.DIR", {"Path: C:\\FILES\\", " 1  lines translated.", "Done."}),
     .status = 0,
     .outputName = "files.dir",
     .output = EntryOut("C:\\FILES\\")},
    // The arguments joined into the command tail make a string like any other: at
    // most 32,750 bytes. Blanks after the second name are ignored.
    {.title = "command_tail_of_32750_bytes",
     .files = {{"files.bbs", Listing}},
     .args = {"files.bbs", "files.dir" + std::string(32731, ' ')},
     .screen = Accepted("FILES.BBS", "FILES.DIR", {"Path: C:\\FILES\\", " 1  lines translated.", "Done."}),
     .status = 0,
     .outputName = "files.dir",
     .output = EntryOut("C:\\FILES\\"),
     .notOnWindows = LongCommandLine},
    {.title = "command_tail_of_32751_bytes_stops_with_15",
     .files = {{"files.bbs", Listing}},
     .args = {"files.bbs", "files.dir" + std::string(32732, ' ')},
     .screen = {Banner, "", "", "Error 15 at pgm-ctr: #"},
     .status = 15,
     .notOnWindows = LongCommandLine},
    {.title = "command_tail_of_32751_bytes_joined_from_empty_arguments_stops_with_15",
     .files = {{"files.bbs", Listing}},
     .args = ManyArguments({"files.bbs", "files.dir"}, 32732),
     .screen = {Banner, "", "", "Error 15 at pgm-ctr: #"},
     .status = 15,
     .notOnWindows = LongCommandLine},
    {.title = "new_output_gets_the_spelling_typed",
     .files = {{"files.bbs", Listing}},
     .args = {"Files.Bbs", "Out.Dir"},
     .screen = Accepted("FILES.BBS", "OUT.DIR", {"Path: C:\\FILES\\", " 1  lines translated.", "Done."}),
     .status = 0,
     .outputName = "Out.Dir",
     .output = EntryOut("C:\\FILES\\")},
    // A name too long for its row moves the later lines down; the progress line stays
    // on row 7 and overwrites the start of the "Path: " line there.
    {.title = "long_input_name_moves_the_path_line_to_the_progress_row",
     .files = {{std::string(71, 'l') + ".bbs", "@c:\\files\\utilities\\x\r\n" + Entry}},
     .args = {std::string(71, 'l') + ".bbs", "files.dir"},
     .screen = {Banner, "", "Reading:", std::string(71, 'L') + ".BBS", "Writing: FILES.DIR", "",
                " 1  lines translated.IES\\X\\", "Done."},
     .status = 0,
     .outputName = "files.dir",
     .output = EntryOut("C:\\FILES\\UTILITIES\\X\\")},
    {.title = "existing_output_is_emptied",
     .files = {{"files.bbs", Header}, {"Old.Dir", "old content\r\n"}},
     .args = {"files.bbs", "old.dir"},
     .screen = Accepted("FILES.BBS", "OLD.DIR", {"Path: C:\\FILES\\", "Done."}),
     .status = 0,
     .outputName = "Old.Dir",
     .output = ""},
    {.title = "only_the_header_line",
     .files = {{"files.bbs", Header}},
     .args = {"files.bbs", "files.dir"},
     .screen = Accepted("FILES.BBS", "FILES.DIR", {"Path: C:\\FILES\\", "Done."}),
     .status = 0,
     .outputName = "files.dir",
     .output = ""},
    {.title = "only_the_header_line_without_line_end",
     .files = {{"files.bbs", "@c:\\files"}},
     .args = {"files.bbs", "files.dir"},
     .screen = Accepted("FILES.BBS", "FILES.DIR", {"Path: C:\\FILES\\", "Done."}),
     .status = 0,
     .outputName = "files.dir",
     .output = ""},
    {.title = "nothing_read_after_an_end_of_file_mark",
     .files = {{"files.bbs", Header + "\x1a" + Entry}},
     .args = {"files.bbs", "files.dir"},
     .screen = Accepted("FILES.BBS", "FILES.DIR", {"Path: C:\\FILES\\", "Done."}),
     .status = 0,
     .outputName = "files.dir",
     .output = ""},
    {.title = "header_at_alone",
     .files = {{"files.bbs", "@\r\n" + Entry}},
     .args = {"files.bbs", "files.dir"},
     .screen = Accepted("FILES.BBS", "FILES.DIR", {"Path: \\", " 1  lines translated.", "Done."}),
     .status = 0,
     .outputName = "files.dir",
     .output = EntryOut("\\")},
    {.title = "header_with_trailing_backslash_and_blanks",
     .files = {{"files.bbs", "@c:\\files\\util\\   \r\n" + Entry}},
     .args = {"files.bbs", "files.dir"},
     .screen = Accepted("FILES.BBS", "FILES.DIR", {"Path: C:\\FILES\\UTIL\\", " 1  lines translated.", "Done."}),
     .status = 0,
     .outputName = "files.dir",
     .output = EntryOut("C:\\FILES\\UTIL\\")},
    {.title = "header_with_a_blank_after_the_at",
     .files = {{"files.bbs", "@ c:\\files\r\n" + Entry}},
     .args = {"files.bbs", "files.dir"},
     .screen = Accepted("FILES.BBS", "FILES.DIR", {"Path:  C:\\FILES\\", " 1  lines translated.", "Done."}),
     .status = 0,
     .outputName = "files.dir",
     .output = EntryOut(" C:\\FILES\\")},
    {.title = "header_with_a_code_page_letter",
     .files = {{"files.bbs", "@c:\\caf\x82\r\n" + Entry}},
     .args = {"files.bbs", "files.dir"},
     .screen = Accepted("FILES.BBS", "FILES.DIR", {"Path: C:\\CAF\u00c9\\", " 1  lines translated.", "Done."}),
     .status = 0,
     .outputName = "files.dir",
     .output = EntryOut("C:\\CAF\x90\\")},

    // The run-time error report: the error number is the exit status.
    {.title = "wildcard_input_that_matches_a_file",
     .files = {{"files.bbs", Listing}},
     .args = {"f*.bbs", "files.dir"},
     .screen = Accepted("F*.BBS", "FILES.DIR", {"", "Error 64 at pgm-ctr: #"}),
     .status = 64},
    {.title = "input_of_only_an_end_of_file_mark",
     .files = {{"files.bbs", "\x1a"}},
     .args = {"files.bbs", "files.dir"},
     .screen = Accepted("FILES.BBS", "FILES.DIR", {"", "Error 62 at pgm-ctr: #"}),
     .status = 62},
    {.title = "empty_output_name",
     .files = {{"files.bbs", Listing}},
     .args = {"files.bbs "},
     .screen = {Banner, "", "Reading: FILES.BBS", "Writing:", "", "Path: C:\\FILES\\", "", "Error 64 at pgm-ctr: #"},
     .status = 64},
    {.title = "wildcard_output_name",
     .files = {{"files.bbs", Listing}},
     .args = {"files.bbs", "out?.dir"},
     .screen = Accepted("FILES.BBS", "OUT?.DIR", {"Path: C:\\FILES\\", "", "Error 64 at pgm-ctr: #"}),
     .status = 64},
    {.title = "output_in_a_missing_directory",
     .files = {{"files.bbs", Listing}},
     .args = {"files.bbs", "nodir/out.dir"},
     .screen = Accepted("FILES.BBS", "NODIR/OUT.DIR", {"Path: C:\\FILES\\", "", "Error 76 at pgm-ctr: #"}),
     .status = 76},

    // Names: the spelling typed is taken first, then the spelling typed with a to z
    // upper-cased, then the lowest entry equal to it with a to z folded; bytes above
    // 127 must be equal, whatever the screen's upper-casing shows. The files not
    // named stay as they were.
    {.title = "input_spelled_as_typed_before_its_upper_case",
     .files = {{"files.bbs", LowerListing}, {"FILES.BBS", UpperListing}},
     .args = {"files.bbs", "out.dir"},
     .screen = Accepted("FILES.BBS", "OUT.DIR", {"Path: C:\\LOWER\\", " 1  lines translated.", "Done."}),
     .status = 0,
     .outputName = "out.dir",
     .output = EntryOut("C:\\LOWER\\"),
     .notOnWindows = "Windows holds one file for all the spellings of a name"},
    {.title = "input_of_a_utf8_look_alike_is_not_found",
     .files = {{"\u00e4.bbs", Listing}},
     .args = {"\u00e5.bbs", "out.dir"},
     .screen = {Banner, "", "Error: \u251c\u00d1.BBS file not found."},
     .status = 1,
     .notOnWindows = "a Windows program takes its arguments as characters, not as UTF-8 bytes, and Windows folds every letter"},
    {.title = "output_spelled_as_typed_before_its_upper_case",
     .files = {{"in.bbs", Listing}, {"files.dir", OldOutput}, {"FILES.DIR", OldOutput}},
     .args = {"in.bbs", "files.dir"},
     .screen = Accepted("IN.BBS", "FILES.DIR", {"Path: C:\\FILES\\", " 1  lines translated.", "Done."}),
     .status = 0,
     .outputName = "files.dir",
     .output = EntryOut("C:\\FILES\\"),
     .notOnWindows = "Windows holds one file for all the spellings of a name"},
    {.title = "output_upper_cased_spelling_next",
     .files = {{"in.bbs", Listing}, {"files.dir", OldOutput}, {"FILES.DIR", OldOutput}},
     .args = {"in.bbs", "Files.Dir"},
     .screen = Accepted("IN.BBS", "FILES.DIR", {"Path: C:\\FILES\\", " 1  lines translated.", "Done."}),
     .status = 0,
     .outputName = "FILES.DIR",
     .output = EntryOut("C:\\FILES\\"),
     .notOnWindows = "Windows holds one file for all the spellings of a name"},
    {.title = "output_the_lowest_match_with_a_to_z_folded",
     .files = {{"in.bbs", Listing}, {"files.dir", OldOutput}, {"Files.dir", OldOutput}},
     .args = {"in.bbs", "FILES.DIR"},
     .screen = Accepted("IN.BBS", "FILES.DIR", {"Path: C:\\FILES\\", " 1  lines translated.", "Done."}),
     .status = 0,
     .outputName = "Files.dir",
     .output = EntryOut("C:\\FILES\\"),
     .notOnWindows = "Windows holds one file for all the spellings of a name"},
    {.title = "output_of_a_utf8_look_alike_is_another_file",
     .files = {{"in.bbs", Listing}, {"\u00e4.dir", OldOutput}},
     .args = {"in.bbs", "\u00e5.dir"},
     .screen = Accepted("IN.BBS", "\u251c\u00d1.DIR", {"Path: C:\\FILES\\", " 1  lines translated.", "Done."}),
     .status = 0,
     .outputName = "\u00e5.dir",
     .output = EntryOut("C:\\FILES\\"),
     .notOnWindows = "a Windows program takes its arguments as characters, not as UTF-8 bytes, and Windows folds every letter"},
    {.title = "output_of_a_utf8_capital_is_another_file",
     .files = {{"in.bbs", Listing}, {"\u00e4.dir", OldOutput}},
     .args = {"in.bbs", "\u00c4.dir"},
     .screen = Accepted("IN.BBS", "\u251c\u00c4.DIR", {"Path: C:\\FILES\\", " 1  lines translated.", "Done."}),
     .status = 0,
     .outputName = "\u00c4.dir",
     .output = EntryOut("C:\\FILES\\"),
     .notOnWindows = "a Windows program takes its arguments as characters, not as UTF-8 bytes, and Windows folds every letter"},
    {.title = "output_of_utf8_found_with_a_to_z_folded",
     .files = {{"in.bbs", Listing}, {"\u00e4.dir", OldOutput}},
     .args = {"in.bbs", "\u00e4.DIR"},
     .screen = Accepted("IN.BBS", "\u251c\u00d1.DIR", {"Path: C:\\FILES\\", " 1  lines translated.", "Done."}),
     .status = 0,
     .outputName = "\u00e4.dir",
     .output = EntryOut("C:\\FILES\\"),
     .notOnWindows = "a Windows program takes its arguments as characters, not as UTF-8 bytes, and Windows folds every letter"},
    // Bytes 0xE0 to 0xFF are no letters: never taken for the bytes 32 below them.
    {.title = "output_of_the_byte_0xe4_is_not_the_byte_0xc4",
     .files = {{"in.bbs", Listing}, {"\xC4.dir", OldOutput}},
     .args = {"in.bbs", "\xE4.dir"},
     .screen = Accepted("IN.BBS", "\u03a3.DIR", {"Path: C:\\FILES\\", " 1  lines translated.", "Done."}),
     .status = 0,
     .outputName = "\xE4.dir",
     .output = EntryOut("C:\\FILES\\"),
     .notOnWindows = "a Windows program takes its arguments as characters, and Windows folds every letter"},
    {.title = "input_of_the_byte_0xe9_is_not_the_byte_0xc9",
     .files = {{"\xC9.bbs", Listing}},
     .args = {"\xE9.bbs", "out.dir"},
     .screen = {Banner, "", "Error: \u0398.BBS file not found."},
     .status = 1,
     .notOnWindows = "a Windows program takes its arguments as characters, and Windows folds every letter"},
    // Characters that Windows reads as wildcards of its own in a search, and that no
    // Windows file name can hold: a name with them finds nothing.
    {.title = "input_name_with_a_greater_than_sign_is_not_found",
     .files = {{"files.bbs", Listing}},
     .args = {"files>bbs", "out.dir"},
     .screen = {Banner, "", "Error: FILES>BBS file not found."},
     .status = 1},
    {.title = "input_name_with_a_less_than_sign_is_not_found",
     .files = {{"files.bbs", Listing}},
     .args = {"files<", "out.dir"},
     .screen = {Banner, "", "Error: FILES< file not found."},
     .status = 1},
    // Names longer than 255 bytes: never cut to the name of their first 255 bytes.
    {.title = "input_name_longer_than_255_bytes_is_not_found",
     .files = {{LongInputName.substr(0, 255), Listing}},
     .args = {LongInputName, "out.dir"},
     .screen = Join({{Banner, ""}, Flow("Error: " + std::string(251, 'I') + ".BBSX file not found.")}),
     .status = 1},
    {.title = "output_name_of_4096_bytes_stops_with_76",
     .files = {{"in.bbs", Listing}},
     .args = {"in.bbs", LongOutputName},
     .screen = LastScreen(Join({{Banner, "", "Reading: IN.BBS"}, Flow("Writing: " + std::string(4092, 'O') + ".DIR"),
                                {"", "Path: C:\\FILES\\", "", "Error 76 at pgm-ctr: #"}})),
     .status = 76},
    {.title = "output_path_of_256_bytes_through_a_folder_stops_with_76",
     .files = {{"in.bbs", Listing}},
     .args = {"in.bbs", LongPathName},
     .screen = Join({{Banner, "", "Reading: IN.BBS"}, Flow("Writing: SUB/" + std::string(248, 'P') + ".DIR"),
                     {"", "Path: C:\\FILES\\", "", "Error 76 at pgm-ctr: #"}}),
     .status = 76,
     .dirs = {"sub"}},
    {.title = "output_name_longer_than_255_bytes_for_the_input_stops_with_76",
     .files = {{"in.bbs", Listing}},
     .args = {"in.bbs", LongNameOfTheInput},
     .screen = Join({{Banner, "", "Reading: IN.BBS"}, Flow("Writing: " + Repeated("./", 126) + "IN.BBS"),
                     {"", "Path: C:\\FILES\\", "", "Error 76 at pgm-ctr: #"}}),
     .status = 76},

    // Input and output naming the same file: refused, the input untouched.
    {.title = "same_file_by_the_same_name",
     .files = {{"files.bbs", Listing}},
     .args = {"files.bbs", "files.bbs"},
     .screen = Accepted("FILES.BBS", "FILES.BBS",
                        {"Path: C:\\FILES\\", "Error: input and output are the same file."}),
     .status = 1},
    {.title = "same_file_by_another_case_spelling",
     .files = {{"files.bbs", Listing}},
     .args = {"files.bbs", "Files.BBS"},
     .screen = Accepted("FILES.BBS", "FILES.BBS",
                        {"Path: C:\\FILES\\", "Error: input and output are the same file."}),
     .status = 1},
    {.title = "same_file_by_a_hard_link",
     .files = {{"files.bbs", Listing}},
     .args = {"files.bbs", "copy.dir"},
     .screen = Accepted("FILES.BBS", "COPY.DIR",
                        {"Path: C:\\FILES\\", "Error: input and output are the same file."}),
     .status = 1,
     .links = {{"files.bbs", "copy.dir", false}}},
    {.title = "same_file_by_a_symbolic_link",
     .files = {{"files.bbs", Listing}},
     .args = {"files.bbs", "link.dir"},
     .screen = Accepted("FILES.BBS", "LINK.DIR",
                        {"Path: C:\\FILES\\", "Error: input and output are the same file."}),
     .status = 1,
     .links = {{"files.bbs", "link.dir", true}}},
};

// Names on Windows are bytes of code page 437, as typed, whatever the system's code
// page; a character that code page 437 lacks is "?", never a look-alike, so the file
// it resembles is neither read nor emptied.
const DriverCase WindowsNameCases[] = {
    {.title = "input_with_a_code_page_letter",
     .files = {{"\u00e9.bbs", Listing}},
     .args = {"\u00e9.bbs", "out.dir"},
     .screen = Accepted("\u00c9.BBS", "OUT.DIR", {"Path: C:\\FILES\\", " 1  lines translated.", "Done."}),
     .status = 0,
     .outputName = "out.dir",
     .output = EntryOut("C:\\FILES\\")},
    {.title = "output_created_under_the_name_typed",
     .files = {{"in.bbs", Listing}},
     .args = {"in.bbs", "r\u00e9sum\u00e9\u00a5.dir"},
     .screen = Accepted("IN.BBS", "R\u00c9SUM\u00c9\u00a5.DIR", {"Path: C:\\FILES\\", " 1  lines translated.", "Done."}),
     .status = 0,
     .outputName = "r\u00e9sum\u00e9\u00a5.dir",
     .output = EntryOut("C:\\FILES\\")},
    {.title = "output_with_o_stroke_leaves_ost_dir",
     .files = {{"in.bbs", Listing}, {"OST.DIR", OldOutput}},
     .args = {"in.bbs", "\u00d8st.dir"},
     .screen = Accepted("IN.BBS", "?ST.DIR", {"Path: C:\\FILES\\", "", "Error 64 at pgm-ctr: #"}),
     .status = 64},
    {.title = "output_with_l_stroke_leaves_lodz_dir",
     .files = {{"in.bbs", Listing}, {"LODZ.DIR", OldOutput}},
     .args = {"in.bbs", "\u0141odz.dir"},
     .screen = Accepted("IN.BBS", "?ODZ.DIR", {"Path: C:\\FILES\\", "", "Error 64 at pgm-ctr: #"}),
     .status = 64},
    {.title = "output_with_a_fullwidth_asterisk_leaves_every_file",
     .files = {{"in.bbs", Listing}, {"out.dir", OldOutput}},
     .args = {"in.bbs", "\uff0a.dir"},
     .screen = Accepted("IN.BBS", "?.DIR", {"Path: C:\\FILES\\", "", "Error 64 at pgm-ctr: #"}),
     .status = 64},
    {.title = "input_with_l_stroke_reads_no_lodz_bbs",
     .files = {{"LODZ.BBS", Listing}},
     .args = {"\u0141odz.bbs", "out.dir"},
     .screen = Accepted("?ODZ.BBS", "OUT.DIR", {"", "Error 64 at pgm-ctr: #"}),
     .status = 64},
    {.title = "input_with_l_stroke_matching_nothing_is_not_found",
     .files = {{"LODZ.TXT", Listing}},
     .args = {"\u0141odz.bbs", "out.dir"},
     .screen = {Banner, "", "Error: ?ODZ.BBS file not found."},
     .status = 1},
};

// The program of each build; the Windows one under each code page that wine takes
// from the locale: 437 (the US), 850 (Western Europe) and 866 (Russia).
struct Runner {
    Build build;
    // 0 for the Posix program, where no code page is chosen; it then stays out of the name as
    // well.
    int codePage;
};

// Serves GoogleTest's messages and, through NameOf, the test names, so both show a runner in the
// same way.
void PrintTo(const Runner& runner, std::ostream* os)
{
    *os << NameOf(runner.build);
    // Without the number the three Windows runners would share one name, and GoogleTest refuses
    // test names that occur twice.
    if (runner.codePage != 0) *os << runner.codePage;
}

// An overload beside the NameOf for a Build, which PrintTo calls for the first part of the name.
// The result goes into test names, so it may hold only letters, digits and underscores.
std::string NameOf(const Runner& runner)
{
    std::ostringstream name;
    PrintTo(runner, &name);
    return name.str();
}

// Gives three runners for a Windows build among Builds(), and an empty list when there is none.
std::vector<Runner> WindowsRunners()
{
    std::vector<Runner> runners;
    for (Build build : Builds()) {
        if (build == Build::Windows) {
            for (int codePage : {437, 850, 866}) runners.push_back({build, codePage});
        }
    }
    return runners;
}

std::vector<Runner> Runners()
{
    // The Posix runner doesn't depend on Builds(), so DriverTest has at least this one.
    std::vector<Runner> runners{{Build::Posix, 0}};
    for (const Runner& runner : WindowsRunners()) runners.push_back(runner);
    return runners;
}

// Every case runs against the program of each build, the Windows one on each code page.
class DriverTest : public testing::TestWithParam<std::tuple<Runner, DriverCase>> {};
// A fixture of its own, although the parameters have the same type: GoogleTest ties the list of
// parameters to the fixture, and these cases hold only for the Windows program.
class WindowsNames : public testing::TestWithParam<std::tuple<Runner, DriverCase>> {};

// Every name in the folder and the folders in it, relative to it.
std::set<std::string> NamesIn(const std::string& folder)
{
    // A set, because the order in which a folder lists its entries is not fixed and must not
    // decide the comparison.
    std::set<std::string> names;
    // A link is listed under its own name, and the iterator does not by default go into folders
    // behind symbolic links. What lies in a folder gets the folder's name in front, so a stray
    // file within "sub" is noticed too.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        names.insert(entry.path().lexically_relative(folder).string());
    return names;
}

// Builds the folder of the case, runs the program once in it and then compares the result, the
// screen and the folder. It returns void because ASSERT_EQ leaves the function with a plain
// return.
void ExpectRun(const Runner& runner, const DriverCase& c)
{
    TempDir dir;
    // Collects every name the case sets up, and later the output's. Comparing it with the whole
    // folder finds both a file that has gone and one that should not be there.
    std::set<std::string> expectedNames;
    for (const auto& name : c.dirs) {
        std::filesystem::create_directory(dir / name);
        expectedNames.insert(name);
    }
    // After the folders, so that a file may be placed in one of them.
    for (const auto& [name, bytes] : c.files) {
        WriteFile(dir / name, bytes);
        expectedNames.insert(name);
    }
    // After the files, because a hard link can only be made to a file that exists.
    for (const auto& link : c.links) {
        // A symbolic link stores its target as text and looks it up from the folder it lies in, so
        // the bare name is right. A hard link is made at once from the test's own working
        // directory and needs the full path. The "::" is needed because the loop variable link
        // hides the function of that name.
        const int made = link.symbolic ? symlink(link.target.c_str(), (dir / link.name).c_str())
                                       : ::link((dir / link.target).c_str(), (dir / link.name).c_str());
        // Without its link the case would test something else, so it ends here before the program
        // runs.
        ASSERT_EQ(made, 0) << link.name;
        expectedNames.insert(link.name);
    }
    // An output that existed before is in the set already, and inserting it again changes nothing.
    // An empty name must stay out, since no entry of the folder could match it.
    if (!c.outputName.empty()) expectedNames.insert(c.outputName);

    ProgramOptions options = In(dir, runner.build);
    options.codePage = runner.codePage;
    const ProgramResult result = RunProgram(c.args, options);

    EXPECT_EQ(result.signal, 0);
    // This and the checks below don't end the function, so one failing run shows its status,
    // screen and files together.
    EXPECT_EQ(result.status, c.status);
    // The display has its location number replaced by the "#" that the cases expect. That the
    // numbers differ between places is left to RuntimeErrorReport.
    EXPECT_EQ(WithoutLocation(result.display), Screen(c.screen));
    // Also shows which spelling was taken: had "old.dir" been created beside an existing
    // "Old.Dir", the folder would hold one name too many.
    EXPECT_EQ(NamesIn(dir.path()), expectedNames);
    if (!c.outputName.empty()) {
        EXPECT_EQ(ReadFile(dir / c.outputName), c.output);
    }
    // Covers the input and the files that merely resemble the name typed. With "Files.Dir" typed
    // and both "files.dir" and "FILES.DIR" present, the second is the output and the first must
    // still hold its old content. When input and output are one file, outputName is empty, so the
    // input is compared here.
    for (const auto& [name, bytes] : c.files) {
        if (name != c.outputName) {
            EXPECT_EQ(ReadFile(dir / name), bytes) << name << " changed";
        }
    }
}

TEST_P(DriverTest, ShowsItsScreenEndsWithItsStatusAndLeavesItsFiles)
{
    const auto& [runner, c] = GetParam();
    // Leaves the test before a folder is made or a program started, and the reason appears in the
    // test report.
    if (runner.build == Build::Windows && !c.notOnWindows.empty()) GTEST_SKIP() << c.notOnWindows;
    ExpectRun(runner, c);
}

TEST_P(WindowsNames, AreTheFilesTypedOnEveryCodePage)
{
    // No skip is needed here, because the parameters come from WindowsRunners() alone.
    const auto& [runner, c] = GetParam();
    ExpectRun(runner, c);
}

// Joins runner and title, which is unique as long as the titles within one table are. The same
// title may occur in both tables, because the fixture's name is part of the full test name.
std::string CaseName(const testing::TestParamInfo<std::tuple<Runner, DriverCase>>& param)
{
    return NameOf(std::get<0>(param.param)) + "_" + std::get<1>(param.param).title;
}

// Combines each runner with each case. With one Windows build there are four runners, so a new row
// in the table adds four tests.
INSTANTIATE_TEST_SUITE_P(Runs, DriverTest, testing::Combine(testing::ValuesIn(Runners()), testing::ValuesIn(DriverCases)),
                         CaseName);
// Without a Windows build the list of runners is empty and no test comes out of this.
INSTANTIATE_TEST_SUITE_P(Runs, WindowsNames,
                         testing::Combine(testing::ValuesIn(WindowsRunners()), testing::ValuesIn(WindowsNameCases)),
                         CaseName);
// GoogleTest reports a parameterized fixture that ends up with no tests as a failure. This line
// permits it, for a machine where WindowsRunners() is empty.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(WindowsNames);

// Of several entries that equal the name with a to z folded, the lowest in byte order
// is taken wherever the folder lists it: spellings are removed, lowest first, until
// the lowest is neither first nor last in the folder's own order.
TEST(NamesOnPosix, TheLowestOfSeveralSpellingsIsTaken)
{
    // Six spellings are laid out below. None of them is "Files.Dir" as typed or "FILES.DIR", so
    // the first two steps of the search find nothing and the choice falls to the folded
    // comparison.
    TempDir dir;
    WriteFile(dir / "in.bbs", Listing);
    for (const char* spelling : {"fILES.dir", "FIles.dir", "fIlEs.dir", "FiLeS.dir", "filES.dir", "FILes.dir"})
        WriteFile(dir / spelling, OldOutput);
    // Reads the folder anew at each call and keeps its order, because the position of the lowest
    // name in that order is what matters. The input is left out, as it doesn't compete for the
    // name.
    const auto listed = [&dir] {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
            if (entry.path().filename() != "in.bbs") names.push_back(entry.path().filename().string());
        }
        return names;
    };
    // A test can't choose the order in which a file system lists its entries, so it takes names
    // away until the order suits. With the lowest name first or last, a program that simply took
    // the first or the last match would pass as well.
    for (std::vector<std::string> names = listed();; names = listed()) {
        // Strings compare by byte value, so capitals come before small letters: "FILes.dir" is the
        // lowest of the six, then "FIles.dir", then "FiLeS.dir".
        const auto lowest = std::min_element(names.begin(), names.end());
        if (lowest != names.begin() && lowest != names.end() - 1) break;
        // Three names are the fewest that have a middle. If the lowest is still at an end with
        // three left, the test fails here rather than go on with a folder that proves nothing.
        // From six names at most three are removed.
        ASSERT_GT(names.size(), 3u);
        std::filesystem::remove(dir / *lowest);
    }
    // The list made in the loop ends with it, so the names that are left are read once more,
    // before the run.
    const std::vector<std::string> names = listed();
    const std::string lowest = *std::min_element(names.begin(), names.end());

    const ProgramResult result = RunProgram({"in.bbs", "Files.Dir"}, In(dir));
    EXPECT_EQ(result.status, 0) << result.display;
    for (const std::string& name : names) {
        // Exactly one file may change: the lowest holds the translation and each other one still
        // has its old content.
        EXPECT_EQ(ReadFile(dir / name), name == lowest ? EntryOut("C:\\FILES\\") : OldOutput) << name;
    }
    // A new file with the spelling typed, "Files.Dir", would make the count one higher.
    EXPECT_EQ(listed().size(), names.size());
}

// The report's location number tells call sites apart: the two 64 stops of the
// input and the output name come from different places.
class RuntimeErrorReport : public testing::TestWithParam<Build> {};

// The actual numbers are not fixed by the test; only a difference between the two places is asked
// for.
TEST_P(RuntimeErrorReport, LocationsTellTheCallSitesApart)
{
    TempDir dir;
    WriteFile(dir / "files.bbs", Listing);
    // Gives the text behind the last error mark, the location number with whatever follows it. It
    // reads the display as it came, not through WithoutLocation, which would make the two reports
    // alike.
    const auto location = [&](const std::vector<std::string>& args) {
        const std::string display = RunProgram(args, In(dir, GetParam())).display;
        const std::string mark = "Error 64 at pgm-ctr: ";
        const auto at = display.rfind(mark);
        // ASSERT_NE can't be used in a function that returns a value, so the missing mark is noted
        // here and the next line returns an empty string in place of a wrong position.
        EXPECT_NE(at, std::string::npos) << display;
        return at == std::string::npos ? std::string() : display.substr(at + mark.size());
    };
    // The wildcard has to match files.bbs: a pattern that matches nothing ends with "file not
    // found" and status 1, without a location. This run stops at the input name, so the listing is
    // unchanged for the next one.
    const std::string input = location({"f*.bbs", "x.dir"});
    // The blank at the end makes the output name empty. The input is accepted and its header read
    // first, so this 64 comes from handling the output name.
    const std::string output = location({"files.bbs "});
    EXPECT_NE(input, "");
    EXPECT_NE(input, output);
}

// The parameter is a Build alone, without a code page, so CaseName doesn't fit and the name comes
// from the NameOf for a Build.
INSTANTIATE_TEST_SUITE_P(Builds, RuntimeErrorReport, testing::ValuesIn(Builds()),
                         [](const testing::TestParamInfo<Build>& param) { return NameOf(param.param); });

}  // namespace
