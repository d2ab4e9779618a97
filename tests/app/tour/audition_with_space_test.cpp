// The fork whose take rows the audition step walks in the outline.
#include <gtest/gtest.h>

#include <vector>

#include "penloft/app/tour/steps/audition_with_space.h"

namespace penloft::app::tour {
namespace PENLOFT_FILE_LOCAL {

using shared::outline::EntryKind;
using shared::outline::OutlineEntry;

// Small numbers in the low half make ids that are easy to tell apart in the rows below.
core::Ulid ulid(uint64_t n) {
    return core::Ulid{0, n};
}

// Only the kind and the node matter to these tests. The initialisers name the fields in the order
// they are declared, as C++ requires.
OutlineEntry row(EntryKind kind, core::Ulid node) {
    return OutlineEntry{.marker_id = {},
                        .kind = std::move(kind),
                        .id = shared::SharedText("row"),
                        .text = {},
                        .detail = {},
                        .node = node,
                        .nodes = {},
                        .parent = {},
                        .depth = 0,
                        .children = 0,
                        .has_marker = false,
                        .named = false,
                        .open = false,
                        .has_alternatives = false};
}

// A fork's row carries the fork's id twice, in its kind and as its node.
OutlineEntry fork_row(uint64_t fork) {
    return row(EntryKind::Alternative{ulid(fork)}, ulid(fork));
}

// Here the two ids differ: the kind names the fork the take belongs to, and the node is the take
// itself.
OutlineEntry take_row(uint64_t fork, uint64_t take) {
    return row(EntryKind::Take{false, ulid(fork)}, ulid(take));
}

// The id 999 stays clear of those used for forks and takes.
OutlineEntry paragraph_row() {
    return row(EntryKind::Paragraph{}, ulid(999));
}

TEST(AuditionStep, WalksTheFirstForkOfThreeTakesElseTheFirstOfTwo) {
    // Fork 1 has two takes, fork 2 one and fork 3 three, so the walk must pass over fork 1
    // although it comes first and would do.
    const std::vector<OutlineEntry> rows{
        paragraph_row(), fork_row(1), take_row(1, 11), take_row(1, 12), fork_row(2),
        take_row(2, 21), fork_row(3), take_row(3, 31), take_row(3, 32), take_row(3, 33)};
    const auto walked = audition_with_space::fork_to_walk(rows);
    ASSERT_TRUE(walked);
    EXPECT_EQ(walked->fork, ulid(3));
    EXPECT_EQ(walked->takes, (std::vector<core::Ulid>{ulid(31), ulid(32), ulid(33)}));

    // The first six rows end after take 21, which leaves out fork 3 and makes fork 1 the best on
    // offer.
    const std::vector<OutlineEntry> pairs(rows.begin(), rows.begin() + 6);
    const auto first = audition_with_space::fork_to_walk(pairs);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->fork, ulid(1)) << "a fork of one take is no fork to walk";
    // Searching on from where fork 1 ended meets only fork 2, whose single take is not enough.
    EXPECT_FALSE(audition_with_space::next_fork_with_takes(first->next, pairs));
    EXPECT_FALSE(audition_with_space::fork_to_walk(std::vector<OutlineEntry>{paragraph_row()}));
}

}  // namespace PENLOFT_FILE_LOCAL
}  // namespace penloft::app::tour
