// Listings that the tests run the program on, what the reference model makes of
// them, and a comparison of listings.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fuzz/reference.hpp"

// A listing of n file entries, each translated to one output line.
inline std::string ShortEntries(int lines)
{
    std::string text = "@c:\\files\r\n";
    text.reserve(text.size() + static_cast<std::size_t>(lines) * 53);
    char line[80];
    for (int i = 1; i <= lines; ++i) {
        const int n = std::snprintf(line, sizeof line, "F%07d.ZIP%8d 01-02-95 A short description\r\n", i, i);
        text.append(line, static_cast<std::size_t>(n));
    }
    return text;
}

// A listing of file entries, every third with a short description, the others with
// one long enough to be cut.
inline std::string CutEntries(int entries)
{
    std::string listing = "@C:\\FILES\\UTIL\r\n";
    for (int i = 0; i < entries; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "F%07d.ZIP", i);
        listing += std::string(name) + "   12345 05-12-95 ";
        listing += i % 3 == 0 ? "Short one" : "A tool with a long description that goes on to a second and a third line";
        listing += "\r\n";
    }
    return listing;
}

// The output listing a whole run over listing writes.
inline std::string Translation(const std::string& listing)
{
    return reference::Bytes(reference::RunOn(listing).output);
}

// The first n lines (each ended by CR LF) of a listing.
inline std::string FirstLines(const std::string& listing, std::size_t n)
{
    std::size_t end = 0;
    for (std::size_t i = 0; i < n; ++i) end = listing.find("\r\n", end) + 2;
    return listing.substr(0, end);
}

// Compares listings that may be large without printing them whole.
inline testing::AssertionResult SameBytes(const std::string& actual, const std::string& expected)
{
    if (actual == expected) return testing::AssertionSuccess();
    const auto diff = std::mismatch(actual.begin(), actual.end(), expected.begin(), expected.end());
    return testing::AssertionFailure() << actual.size() << " bytes instead of " << expected.size()
                                       << ", first difference at offset " << (diff.first - actual.begin());
}

// The screen rows and the output of a run of a listing whose translation is
// translation, that an Escape stopped when it showed the count stopCount (the lines
// before it written), or that ran to its end when stopCount is 0.
inline void ExpectStoppedAtOrDone(const std::vector<std::string>& rows, const std::string& written,
                                  const std::string& translation, int stopCount)
{
    if (stopCount > 0) {
        EXPECT_EQ(rows[6], " " + std::to_string(stopCount) + "  lines translated.");
        EXPECT_EQ(rows[7], "");
        EXPECT_TRUE(SameBytes(written, FirstLines(translation, static_cast<std::size_t>(stopCount - 1))));
    } else {
        EXPECT_EQ(rows[7], "Done.");
        EXPECT_TRUE(SameBytes(written, translation));
    }
}
