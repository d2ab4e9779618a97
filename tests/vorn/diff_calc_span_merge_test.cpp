// Whether a tracker chunk absorbs the chunk after it: ranges that meet and runs of content the
// tracker does not hold merge; anchors never do.
#include <gtest/gtest.h>

#include "vorn/state/richtext/richtext_chunk.h"

namespace vorn {
namespace PENLOFT_FILE_LOCAL {

// The chunk whose two words are (start, end).
RichtextChunk chunk(uint32_t start, uint32_t end) {
    switch (start) {
        case RichtextChunk::kUnknown:
            return RichtextChunk::unknown(end);
        case RichtextChunk::kStyleAnchorStart:
            return RichtextChunk::style_anchor(end, AnchorType::Start);
        case RichtextChunk::kStyleAnchorEnd:
            return RichtextChunk::style_anchor(end, AnchorType::End);
        case RichtextChunk::kMoveAnchor:
            return RichtextChunk::move_anchor();
        default:
            return RichtextChunk::text(start, end);
    }
}

TEST(ChunkMerge, ByTheWordsOfBothChunks) {
    struct Case {
        uint32_t start;
        uint32_t end;
        uint32_t next_start;
        bool merges;
    };
    const std::vector<Case> cases = {
        {5, 10, 10, true},
        {5, 10, 11, false},
        {7, 7, 7, true},
        {4294967295, 3, 4294967295, true},
        {4294967295, 3, 3, false},
        {3, 4294967295, 4294967295, false},
        {4294967294, 0, 4294967294, false},
        {4294967293, 0, 4294967293, false},
        {4294967292, 0, 4294967292, false},
        // A range ending where the reserved starts begin is still only a range.
        {1, 4294967292, 4294967292, false},
    };
    for (const Case& c : cases) {
        // The next chunk's end plays no part; a range's is one past its start.
        const uint32_t next_end = c.next_start < RichtextChunk::kMoveAnchor ? c.next_start + 1 : 0;
        EXPECT_EQ(chunk(c.start, c.end).can_merge(chunk(c.next_start, next_end)), c.merges)
            << c.start << ", " << c.end << ", " << c.next_start;
    }
}

}  // namespace
}  // namespace vorn
