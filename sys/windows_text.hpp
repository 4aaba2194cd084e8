// Text between code page 437, the bytes of the program's names, and UTF-16, the
// characters of Windows' own file functions: the same name is the same file on every
// system, whatever its own code page. For the Windows system layer only.
#pragma once

#include <string>
#include <string_view>

namespace sys {

// A character that code page 437 lacks becomes "?", never a look-alike ("Ø" is not
// "O", a fullwidth asterisk is not "*").
std::string Cp437Of(std::wstring_view text);
std::wstring Utf16Of(std::string_view bytes);

}  // namespace sys
