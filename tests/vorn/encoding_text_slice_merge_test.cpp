// Merging adjacent slices of the text arena.
#include <gtest/gtest.h>

#include "vorn/common/str_arena.h"
#include "vorn/encoding/text_slice_merge.h"

namespace vorn {
namespace PENLOFT_FILE_LOCAL {

// Two blocks with the same text in separate buffers, so a test can tell a comparison of buffers
// from a comparison of contents.
struct Buffers {
    TextBlockRef b = make("hello world");
    TextBlockRef twin = make("hello world");

    static TextBlockRef make(std::string_view text) {
        auto block = TextBlock::made(text.size());
        std::copy(text.begin(), text.end(), block->data());
        return block;
    }
    ArenaTextSlice at(uint32_t start, uint32_t end) const { return {b, start, end}; }
};

TEST(TextSliceMerge, JoinsSlicesThatMeetInOneBuffer) {
    const Buffers buf;
    struct Case {
        uint32_t left_start, left_end, right_start, right_end;
        std::string_view joined;
    };
    // Besides the plain join, an empty slice on either side must merge as long as the ends meet at
    // 5.
    for (const Case c :
         {Case{0, 5, 5, 9, "hello wor"}, Case{0, 5, 5, 5, "hello"}, Case{5, 5, 5, 9, " wor"}}) {
        ArenaTextSlice left = buf.at(c.left_start, c.left_end);
        const ArenaTextSlice right = buf.at(c.right_start, c.right_end);
        merge_text_slices(left, right);
        EXPECT_EQ(left.start(), c.left_start);
        EXPECT_EQ(left.end(), c.right_end);
        EXPECT_EQ(left.as_str(), c.joined);
        EXPECT_EQ(right, buf.at(c.right_start, c.right_end));
    }
    // Once the loop's slices are gone, the block has a single holder again, so merging leaked no
    // reference.
    EXPECT_TRUE(buf.b.alone());
}

TEST(TextSliceMerge, DebugForm) {
    EXPECT_EQ(debug(MergeFailed{}), "MergeFailed");
}

TEST(TextSliceMergeDeathTest, RefusesGapsOverlapsAndOtherBuffers) {
    const Buffers buf;
    const ArenaTextSlice twin(buf.twin, 5, 9);
    // Against a left slice ending at 5, the first overlaps by one byte, the second leaves a gap of
    // one, and the twin starts at 5 but in another buffer.
    for (const ArenaTextSlice& right : {buf.at(4, 9), buf.at(6, 9), twin}) {
        ArenaTextSlice left = buf.at(0, 5);
        EXPECT_DEATH(merge_text_slices(left, right), "do not join were merged: MergeFailed");
    }
}

}  // namespace
}  // namespace vorn
