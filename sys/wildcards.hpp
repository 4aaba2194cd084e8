// The DOS wildcards of a name's last component, the same on every system.
#pragma once

#include <string_view>

namespace sys {

// Matches a name against a pattern: "?" any one byte, "*" any run of bytes, letters
// a to z in either case, every other byte only itself; "*.*" matches every name.
bool MatchesWildcards(std::string_view pattern, std::string_view name);

}  // namespace sys
