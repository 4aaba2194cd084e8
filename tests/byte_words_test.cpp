// The marks of the bytes at most 26 among 64, of whole groups of 256 bytes, and of
// the blanks among a few bytes, on every way of taking them that the build and the
// processor have and the plain one alike: each byte value at each place, among bytes
// on either side of the limit, and blanks among other bytes.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "runtime/byte_words.hpp"
#include "runtime/chunk_marks.hpp"

namespace {

TEST(ByteWords, LowByteMarksShowExactlyTheBytesAtMostTwentySix)
{
    // Around each byte: ordinary text, the least byte above the limit, the limit
    // itself and the highest byte.
    for (const char around : {'a', '\x1b', '\x1a', '\xff'}) {
        // 64 bytes and the rest that a look at them may read.
        std::string bytes(128, around);
        const std::uint64_t aroundMarks = static_cast<unsigned char>(around) <= 26 ? ~std::uint64_t{0} : 0;
        for (unsigned at = 0; at < 64; ++at) {
            for (unsigned value = 0; value < 256; ++value) {
                bytes[at] = static_cast<char>(value);
                const std::uint64_t bit = std::uint64_t{1} << at;
                const std::uint64_t expected = value <= 26 ? aroundMarks | bit : aroundMarks & ~bit;
                ASSERT_EQ(LowByteMarksPlain(bytes.data()), expected) << "byte " << value << " at " << at;
#ifdef DIRXLATE_SSE2_BYTE_MARKS
                ASSERT_EQ(LowByteMarksSse2(bytes.data()), expected) << "byte " << value << " at " << at;
                ASSERT_EQ(AnyLowByteSse2(bytes.data()), expected != 0) << "byte " << value << " at " << at;
#endif
            }
            bytes[at] = around;
        }
    }
}

// Every way of taking the marks of groups of 256 bytes that this build and this
// processor have.
std::vector<std::pair<std::string, ChunkMarker>> ChunkMarkers()
{
    std::vector<std::pair<std::string, ChunkMarker>> markers{{"plain", MarkChunksPlain}};
#ifdef DIRXLATE_SSE2_BYTE_MARKS
    markers.emplace_back("SSE2", MarkChunksSse2);
#endif
#ifdef DIRXLATE_AVX2_BYTE_MARKS
    if (Avx2Usable()) markers.emplace_back("AVX2", MarkChunksAvx2);
#endif
    return markers;
}

TEST(ChunkMarks, EveryWayGivesTheMarksOfEach64Bytes)
{
    for (const auto& [way, markChunks] : ChunkMarkers()) {
        // Two groups of ordinary text or of bytes at most 26, each byte value put at
        // each place in turn: a group without marks and one with them alike.
        for (const char around : {'a', '\x1b', '\x1a', '\xff'}) {
            std::string bytes(512, around);
            for (unsigned at = 0; at < bytes.size(); ++at) {
                for (unsigned value = 0; value < 256; ++value) {
                    bytes[at] = static_cast<char>(value);
                    std::uint64_t marks[8];
                    markChunks(bytes.data(), 2, marks);
                    for (unsigned k = 0; k < 8; ++k) {
                        ASSERT_EQ(marks[k], LowByteMarksPlain(bytes.data() + 64 * k))
                            << way << ": byte " << value << " at " << at;
                    }
                }
                bytes[at] = around;
            }
        }
    }
}

TEST(ByteWords, BlankMarksShowExactlyTheBlanks)
{
    // Around the blanks: ordinary text, the bytes next to a blank's value, the one
    // whose low seven bits are a blank's, and 0.
    for (const char around : {'a', '\x1f', '!', '\xa0', '\0'}) {
        std::string bytes(32, around);
        for (unsigned first = 0; first < BlankLook; ++first) {
            for (unsigned last = first; last < BlankLook; ++last) {
                bytes[first] = ' ';
                bytes[last] = ' ';
                const std::uint64_t marks = BlankMarks(bytes.data());
                ASSERT_NE(marks, 0u);
                EXPECT_EQ(FirstMarked(marks), first) << "blanks at " << first << " and " << last;
                EXPECT_EQ(LastMarked(marks), last) << "blanks at " << first << " and " << last;
                if (last < 8) {
                    const std::uint64_t plain = std::uint64_t{0x80} << 8 * first | std::uint64_t{0x80} << 8 * last;
                    EXPECT_EQ(BlankMarksPlain(bytes.data()), plain) << "blanks at " << first << " and " << last;
                }
                bytes[first] = around;
                bytes[last] = around;
            }
        }
        EXPECT_EQ(BlankMarks(bytes.data()), 0u);
        EXPECT_EQ(BlankMarksPlain(bytes.data()), 0u);
    }
}

TEST(ByteWords, AWordHoldsItsFirstByteLowest)
{
    EXPECT_EQ(WordAt("\x01\x02\x03\x04\x05\x06\x07\x08"), 0x0807060504030201u);
}

}  // namespace
