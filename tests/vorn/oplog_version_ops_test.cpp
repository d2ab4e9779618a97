// The version vector and frontiers helpers that the op log adds to the shared ones.
#include <gtest/gtest.h>

#include "vorn/common/version.h"

namespace vorn {
namespace PENLOFT_FILE_LOCAL {

using Entries = std::vector<std::pair<PeerID, Counter>>;

VersionVector vv(const Entries& entries) {
    return VersionVector::collect_from(entries);
}

TEST(OpLogVersionHelpers, ExtendMaxIgnoresCountersAtOrBelowZero) {
    VersionVector c = vv({{2, 6}, {3, 1}});
    // Peers 1 and 4 arrive with 0 and -1, so neither gains an entry. Peer 2 keeps its 6 over the
    // incoming 4, and peer 3 rises from 1 to 5.
    c.extend_max(ImVersionVector::from_vv(vv({{1, 0}, {2, 4}, {3, 5}, {4, -1}})));
    EXPECT_FALSE(c.get(1));
    EXPECT_EQ(c.get(2), 6);
    EXPECT_EQ(c.get(3), 5);
    EXPECT_FALSE(c.get(4));
    // A counter is an exclusive end: with peer 3 at 5, op 4 is the last one included. A peer
    // without an entry includes nothing, not even its op 0.
    EXPECT_TRUE(c.includes_id({3, 4}));
    EXPECT_FALSE(c.includes_id({3, 5}));
    EXPECT_FALSE(c.includes_id({9, 0}));
}

TEST(OpLogVersionHelpers, SpansBeyondCountMissingOrNegativeAsZero) {
    // Peer 1's -3 reads as zero, so its span starts at 0 and not at -3. Peer 2 is level on both
    // sides and yields no span.
    const auto spans = vv({{1, 5}, {2, 2}}).spans_beyond(vv({{1, -3}, {2, 2}}));
    ASSERT_EQ(spans.size(), 1u);
    EXPECT_EQ(spans[0], (IdSpan{1, {0, 5}}));
}

TEST(ImVersionVectorOps, CopiesShareUntilWritten) {
    ImVersionVector a = ImVersionVector::from_vv(vv({{1, 3}}));
    ImVersionVector b = a;
    // This write must leave `a` with its single entry, although `b` began as its copy.
    b.set(2, 4);
    EXPECT_EQ(a.size(), 1u);
    EXPECT_EQ(b.get(2), 4);
    b.extend_max(ImVersionVector::from_vv(vv({{1, 9}, {3, 0}})));
    EXPECT_EQ(b.get(1), 9);
    EXPECT_FALSE(b.get(3));
    EXPECT_EQ(a.get(1), 3);
    // A lone zero entry makes a vector equal to the empty one.
    EXPECT_EQ(ImVersionVector(), ImVersionVector::from_vv(vv({{5, 0}})));
    EXPECT_EQ(VersionVector::collect_from(b), vv({{1, 9}, {2, 4}}));
}

TEST(OpLogVersionHelpers, FrontiersLookups) {
    const Frontiers many = Frontiers::from_ids({{1, 3}, {2, 5}});
    EXPECT_TRUE(many.is_many());
    EXPECT_FALSE(many.as_single());
    EXPECT_TRUE(many.contains({2, 5}));
    EXPECT_FALSE(many.contains({2, 4}));
    const Frontiers one(ID{1, 3});
    EXPECT_EQ(one.as_single(), (ID{1, 3}));
    EXPECT_TRUE(one.contains({1, 3}));
    EXPECT_FALSE(Frontiers().contains({1, 3}));
    std::vector<ID> seen;
    many.for_each([&](ID id) { seen.push_back(id); });
    EXPECT_EQ(seen, many.ids());
}

}  // namespace
}  // namespace vorn
