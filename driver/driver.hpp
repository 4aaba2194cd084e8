#pragma once

// The program's run, from the banner to "Done.": ends by throwing RunEnd.
[[noreturn]] void RunDriver();
