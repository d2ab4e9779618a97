/*
 * Tests a string handle that keeps texts of up to seven bytes inside itself and puts longer ones
 * in shared entries, one for each distinct text. Copies share an entry, and dropping the last
 * handle removes it. Several tests compare interned_count before and after, so they need a process
 * where nothing else adds or drops entries meanwhile.
 */
#include "vorn/common/internal_string.h"

#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace vorn {
namespace PENLOFT_FILE_LOCAL {

TEST(InternalString, ShortTextsLiveInsideTheHandle) {
    for (std::string_view text : {"", "a", "abcdefg"}) {
        InternalString s(text);
        EXPECT_TRUE(s.is_inline()) << text;
        EXPECT_EQ(s.as_str(), text);
    }
    EXPECT_FALSE(InternalString("abcdefgh").is_inline());
}

TEST(InternalString, InlineLayoutHoldsLengthTagAndBytes) {
    const auto form = InternalString("abc").inline_form();
    ASSERT_TRUE(form);
    // In 0x31 the high half is the length, 3, and the low half is the tag, 1. The three letters
    // follow, and the unused bytes are zero.
    EXPECT_EQ(*form, (std::array<uint8_t, 8>{0x31, 0x61, 0x62, 0x63, 0, 0, 0, 0}));
}

TEST(InternalString, EqualTextsShareOneEntry) {
    InternalString a("shared-text-1");
    InternalString b("shared-text-1");
    EXPECT_TRUE(a.shares_entry_with(b));
    EXPECT_EQ(a, b);
    // These differ in storage as well as in text: seven bytes fit in the handle, eight do not.
    EXPECT_NE(InternalString("abcdefg"), InternalString("abcdefgh"));
}

TEST(InternalString, DroppingTheLastHandleRemovesItsEntry) {
    const size_t before = InternalString::interned_count();
    {
        InternalString a("only-here-once");
        InternalString copy = a;
        EXPECT_EQ(InternalString::interned_count(), before + 1);
    }
    EXPECT_EQ(InternalString::interned_count(), before);
    InternalString again("only-here-once");
    EXPECT_EQ(InternalString::interned_count(), before + 1);
}

TEST(InternalString, HandlesMoveAndAssignWithoutLeakingEntries) {
    const size_t before = InternalString::interned_count();
    {
        InternalString a("moving-around-1");
        InternalString b("moving-around-2");
        // c takes over the first entry, b = c drops the last handle to the second text, and the
        // move gives the first entry back to a. Two entries were made and one is left.
        InternalString c = std::move(a);
        b = c;
        a = std::move(b);
        EXPECT_EQ(a, c);
        EXPECT_EQ(InternalString::interned_count(), before + 1);
    }
    EXPECT_EQ(InternalString::interned_count(), before);
}

TEST(InternalString, ManyThreadsInterningAndDroppingAgree) {
    const size_t before = InternalString::interned_count();
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([] {
            for (int i = 0; i < 2000; ++i) {
                // Eight threads share just 17 texts, all too long to be inline, so they keep
                // making, sharing and dropping the same entries at the same time.
                InternalString s("contended-name-" + std::to_string(i % 17));
                InternalString copy = s;
                ASSERT_EQ(copy.as_str(), s.as_str());
            }
        });
    }
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(InternalString::interned_count(), before);
}

TEST(InternalString, DebugFormEscapesAndDisplayAppliesWidth) {
    EXPECT_EQ(debug(InternalString("bold")), "InternalString(\"bold\")");
    EXPECT_EQ(debug(InternalString("a\"b\nc")), "InternalString(\"a\\\"b\\nc\")");
    EXPECT_EQ(fmt::format("{:>5}", InternalString("ab")), "   ab");
}

}  // namespace
}  // namespace vorn
