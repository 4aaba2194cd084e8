/*
 * Matches in one loop, remembering only the latest star to back up to on a mismatch.
 */
#include "sys/wildcards.hpp"

#include "sys/characters.hpp"

namespace sys {

bool MatchesWildcards(std::string_view pattern, std::string_view name)
{
    // Without this, a name with no dot would fail.
    if (pattern == "*.*") return true;
    std::size_t p = 0, n = 0, starP = std::string_view::npos, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || UpperAZ(pattern[p]) == UpperAZ(name[n]))) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starN = n;
        } else if (starP != std::string_view::npos) {
            p = starP + 1;
            // The star takes one more byte: "*b" on "abb" retries from n = 2.
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    // A "?" left over fails, as it needs a byte.
    return p == pattern.size();
}

}  // namespace sys
