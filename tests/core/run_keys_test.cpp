#include "penloft/core/model/run_keys.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace penloft::core {
namespace PENLOFT_FILE_LOCAL {

using vorn::FractionalIndex;

FractionalIndex key(vorn::Bytes raw) { return FractionalIndex::from_bytes(std::move(raw)); }

// Whether every key of one run lies before every key of the other, or after it.
bool apart(const std::vector<FractionalIndex>& a, const std::vector<FractionalIndex>& b) {
    return a.back() < b.front() || b.back() < a.front();
}

TEST(RunKeys, TwoWritersRunsIntoOneGapLieApart) {
    const struct {
        const char* gap;
        std::optional<FractionalIndex> lower;
        std::optional<FractionalIndex> upper;
    } gaps[] = {
        {"before the first", std::nullopt, key({})},
        {"after the last", key({}), std::nullopt},
        {"between two", key({0x40}), key({0xC0})},
        {"between two a byte apart", key({0x40}), key({0x41})},
    };
    for (const auto& g : gaps) {
        SCOPED_TRACE(g.gap);
        const auto a = writer_run_keys(g.lower, g.upper, 7, 3);
        const auto b = writer_run_keys(g.lower, g.upper, 300, 3);
        ASSERT_TRUE(a && b);
        for (const auto* run : {&*a, &*b}) {
            if (g.lower) {
                EXPECT_LT(*g.lower, run->front());
            }
            if (g.upper) {
                EXPECT_LT(run->back(), *g.upper);
            }
            for (size_t i = 1; i < run->size(); ++i) EXPECT_LT((*run)[i - 1], (*run)[i]);
        }
        EXPECT_TRUE(apart(*a, *b));
    }
}

// A block moved to the top puts its break on behind its paragraph in a second move, right after
// a node of the first: that move stays inside the writer's range.
TEST(RunKeys, ARunRightAfterTheWritersOwnNodeStaysInItsRange) {
    const FractionalIndex top = key({});
    const auto a = writer_run_keys(std::nullopt, top, 7, 2);
    const auto b = writer_run_keys(std::nullopt, top, 300, 2);
    ASSERT_TRUE(a && b);
    const auto behind = writer_run_keys(a->back(), top, 7, 1);
    ASSERT_TRUE(behind);
    EXPECT_TRUE(apart({a->front(), behind->front()}, *b));
    EXPECT_LT(a->back(), behind->front());
}

// A writer moving block after block right below its last keeps its keys short: past a bound the
// tree's own key, made as the move would make it, takes over.
TEST(RunKeys, MovesEachRightAfterTheWritersLastKeepTheirKeysBounded) {
    const FractionalIndex top = key({0x80});
    FractionalIndex last = key({0x40});
    size_t longest = 0;
    for (int move = 0; move < 200; ++move) {
        const auto run = writer_run_keys(last, top, 7, 1);
        const auto next = run ? std::optional(run->front()) : FractionalIndex::make(last, top);
        ASSERT_TRUE(next);
        ASSERT_LT(last, *next);
        last = *next;
        longest = std::max(longest, last.as_bytes().size());
    }
    EXPECT_LE(longest, 64U);
}

TEST(RunKeys, NoRoomLeavesTheKeysToTheTree) {
    EXPECT_FALSE(writer_run_keys(key({0x40}), key({0x40, 0x00}), 7, 1));
    EXPECT_FALSE(writer_run_keys(std::nullopt, key({}), 7, 0));
}

}  // namespace
}  // namespace penloft::core
