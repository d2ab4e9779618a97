// Text slices of text deltas: owned text and windows of a shared buffer, counted in characters.
#include <gtest/gtest.h>

#include "delta_rope_test_support.h"

namespace vorn::delta_test {
namespace PENLOFT_FILE_LOCAL {

// Exercises text slices that either own their bytes or view a byte range of a shared block.
// Splitting, slicing and inserting take positions in characters, while window bounds are byte
// offsets, so the two-byte é and a four-byte character show up any mix-up of the units. Each death
// check runs its statement in a child process, so the slices of the running test stay as they
// were.
TEST(StringSlice, CountsCharactersNotBytes) {
    const StringSlice owned = StringSlice::owned("héllo");
    EXPECT_EQ(owned.char_len(), 5u);
    EXPECT_EQ(owned.byte_len(), 6u);
    // The window spans bytes 1 to 7, which leaves out the x: six bytes, two of them for é, make
    // five characters.
    EXPECT_EQ(shared_text(make_block("xhéllo"), 1, 7).char_len(), 5u);
    EXPECT_EQ(StringSlice().char_len(), 0u);
    EXPECT_EQ(StringSlice().capacity(), 32u);
    EXPECT_EQ(StringSlice::owned("\xF0\x9D\x84\x9E!").char_len(), 2u);
}

TEST(StringSlice, SplitOffKeepsTheHeadInEitherForm) {
    struct Case {
        uint64_t at;
        std::string_view head;
        std::string_view tail;
    };
    // Splitting at 2 cuts after é, which is byte 3, not byte 2. The splits at 0 and 5 leave one
    // side empty.
    const Case cases[] = {{2, "hé", "llo"}, {0, "", "héllo"}, {5, "héllo", ""}};
    const auto block = make_block("héllo");
    for (const Case& c : cases) {
        // Each slice is a fresh copy because split_off shortens it to the head; both forms must
        // give the same text.
        for (StringSlice slice : {StringSlice::owned("héllo"), shared_text(block, 0, 6)}) {
            const bool was_shared = slice.is_shared();
            const StringSlice tail = slice.split_off(c.at);
            EXPECT_EQ(slice.as_str(), c.head) << c.at;
            EXPECT_EQ(tail.as_str(), c.tail) << c.at;
            EXPECT_EQ(slice.char_len() + tail.char_len(), 5u);
            EXPECT_EQ(tail.is_shared(), was_shared);
            // Owned tails yield null here, so the buffer check applies to windows alone: their
            // tail must still point into the original block.
            if (const ArenaTextSlice* window = tail.arena_slice()) {
                EXPECT_EQ(window->buffer(), block.get());
            }
        }
    }
    StringSlice short_text = StringSlice::owned("ab");
    EXPECT_DEATH(short_text.split_off(3), "past the end of a text slice");
}

TEST(StringSlice, SliceCharsSharesAWindowAndCopiesOwnedText) {
    const auto block = make_block("aéiou");
    const StringSlice window = shared_text(block, 0, 6).slice_chars(1, 3);
    EXPECT_EQ(window.as_str(), "éi");
    ASSERT_TRUE(window.is_shared());
    // The a takes one byte, so character 1 starts at byte 1; characters 1 to 3 cover bytes 1 to 4.
    EXPECT_EQ(window.arena_slice()->start(), 1u);
    EXPECT_EQ(window.arena_slice()->buffer(), block.get());
    const StringSlice copy = StringSlice::owned("aéiou").slice_chars(1, 3);
    EXPECT_EQ(copy.as_str(), "éi");
    EXPECT_FALSE(copy.is_shared());
    // An empty range exactly at the end is allowed, but one starting a character beyond it is
    // fatal, even though it would hold nothing.
    EXPECT_TRUE(StringSlice::owned("ab").slice_chars(2, 2).empty());
    EXPECT_DEATH((void)StringSlice::owned("ab").slice_chars(3, 3), "past the end of a text slice");
}

TEST(StringSlice, MergesJoinMeetingWindowsAndOwnedText) {
    const auto block = make_block("abcdefghi");
    StringSlice left = shared_text(block, 0, 4);
    // The first window ends at byte 4, where the second starts, so the merged one simply spans 0
    // to 9.
    ASSERT_TRUE(left.can_merge_right(shared_text(block, 4, 9)));
    left.merge_right(shared_text(block, 4, 9));
    EXPECT_EQ(left.arena_slice()->start(), 0u);
    EXPECT_EQ(left.arena_slice()->end(), 9u);
    StringSlice right = shared_text(block, 4, 9);
    right.merge_left(shared_text(block, 0, 4));
    EXPECT_EQ(right, left);
    EXPECT_EQ(right.char_len(), 9u);

    StringSlice owned = StringSlice::owned("cd");
    owned.merge_left(StringSlice::owned("ab"));
    EXPECT_EQ(owned.as_str(), "abcd");
    StringSlice grown = StringSlice::owned("ab");
    grown.merge_right(StringSlice::owned("cd"));
    EXPECT_EQ(grown.as_str(), "abcd");

    EXPECT_FALSE(shared_text(block, 0, 3).can_merge_right(shared_text(block, 4, 9)));
    // Equal text and meeting offsets are not enough: these windows lie in two different blocks.
    EXPECT_FALSE(
        shared_text(block, 0, 4).can_merge_right(shared_text(make_block("abcdefghi"), 4, 9)));
    // Joining needs room for four bytes: a capacity of 3 refuses and exactly 4 accepts.
    EXPECT_FALSE(StringSlice::owned("ab", 3).can_merge_right(StringSlice::owned("cd")));
    EXPECT_TRUE(StringSlice::owned("ab", 4).can_merge_right(StringSlice::owned("cd")));
    EXPECT_FALSE(StringSlice().can_merge_right(shared_text(block, 0, 1)));
}

TEST(StringSlice, MergingAcrossFormsOrGapsIsFatal) {
    const auto block = make_block("abcdefghi");
    StringSlice gap = shared_text(block, 0, 3);
    EXPECT_DEATH(gap.merge_right(shared_text(block, 4, 9)), "MergeFailed");
    StringSlice window = shared_text(block, 0, 3);
    EXPECT_DEATH(window.merge_right(StringSlice::owned("x")), "MergeFailed");
    StringSlice owned = StringSlice::owned("x");
    EXPECT_DEATH(owned.merge_left(shared_text(block, 0, 3)), "MergeFailed");
}

TEST(StringSlice, InsertsInPlaceOnlyWithinItsRoom) {
    StringSlice tight = StringSlice::owned("ab", 4);
    // Two bytes plus three exceed the room of 4, and a refused insert must leave the text
    // untouched.
    EXPECT_FALSE(tight.try_insert_in_place(1, StringSlice::owned("xyz")));
    EXPECT_EQ(tight.as_str(), "ab");
    StringSlice roomy = StringSlice::owned("ab", 8);
    EXPECT_TRUE(roomy.try_insert_in_place(1, StringSlice::owned("xyz")));
    EXPECT_EQ(roomy.as_str(), "axyzb");
    EXPECT_EQ(roomy.char_len(), 5u);
    StringSlice accented = StringSlice::owned("éa", 8);
    // Character 1 of the target lies at byte 2, after é. The inserted text may be a window even
    // though the target is owned.
    EXPECT_TRUE(accented.try_insert_in_place(1, shared_text(make_block("ü"), 0, 2)));
    EXPECT_EQ(accented.as_str(), "éüa");
    StringSlice window = shared_text(make_block("ab"), 0, 2);
    EXPECT_FALSE(window.try_insert_in_place(1, StringSlice::owned("x")));
    EXPECT_EQ(window.as_str(), "ab");
}

TEST(StringSlice, CopiesKeepTheirRoom) {
    const StringSlice roomy = StringSlice::owned("ab", 8);
    // The copy keeps the capacity of 8 rather than shrinking to its two bytes, yet its bytes are
    // its own, so growing it leaves the source unchanged.
    StringSlice copy = roomy;
    EXPECT_EQ(copy.capacity(), 8u);
    EXPECT_TRUE(copy.try_insert_in_place(2, StringSlice::owned("cd")));
    EXPECT_EQ(roomy.as_str(), "ab");
}

TEST(StringSlice, RefusesBytesThatAreNotUtf8) {
    // The first text ends in a lead byte without its continuation; the second holds a byte that
    // UTF-8 never uses.
    EXPECT_DEATH((void)StringSlice::owned("a\xC3"), "not UTF-8");
    EXPECT_DEATH((void)shared_text(make_block("\xFF"), 0, 1), "not UTF-8");
}

}  // namespace
}  // namespace vorn::delta_test
