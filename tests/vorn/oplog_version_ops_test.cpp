// The version vector and frontiers operations that the op log relies on.
#include <gtest/gtest.h>

#include "vorn/common/version.h"

namespace vorn {
namespace {

using Entries = std::vector<std::pair<PeerID, Counter>>;

VersionVector vv(const Entries& entries) {
    return VersionVector::collect_from(entries);
}

TEST(VersionVectorOps, RaiseAndMergeIgnoreCountersAtOrBelowZero) {
    VersionVector a = vv({{1, 5}, {2, 3}});
    a.raise_to(1, 4);
    a.raise_to(2, 7);
    a.raise_to(3, -2);  // a missing peer is inserted whatever its sign
    EXPECT_EQ(a.get(1), 5);
    EXPECT_EQ(a.get(2), 7);
    EXPECT_EQ(a.get(3), -2);

    VersionVector b = vv({{1, 2}});
    b.merge(vv({{1, 9}, {4, 0}, {5, -1}, {6, 3}}));
    EXPECT_EQ(b.get(1), 9);
    EXPECT_FALSE(b.get(4));
    EXPECT_FALSE(b.get(5));
    EXPECT_EQ(b.get(6), 3);

    VersionVector c;
    c.extend_max(ImVersionVector::from_vv(vv({{1, 0}, {2, 4}})));
    EXPECT_FALSE(c.get(1));
    EXPECT_EQ(c.get(2), 4);
}

TEST(VersionVectorOps, DiffGivesTheSpansEachSideHoldsBeyondTheOther) {
    const auto [left, right] =
        vv({{1, 5}, {2, 2}, {3, 4}}).diff(vv({{1, 3}, {2, 6}, {4, 2}, {5, 0}}));
    VersionRange want_left;
    want_left.insert(1, 3, 5);
    want_left.insert(3, 0, 4);
    VersionRange want_right;
    want_right.insert(2, 2, 6);
    want_right.insert(4, 0, 2);
    EXPECT_EQ(left, want_left);
    EXPECT_EQ(right, want_right);

    const auto [l2, r2] = vv({{1, 3}}).diff(vv({{1, 3}}));
    EXPECT_TRUE(l2.empty());
    EXPECT_TRUE(r2.empty());
}

TEST(VersionVectorOps, SpansBeyondCountMissingOrNegativeAsZero) {
    const auto spans = vv({{1, 5}, {2, 2}}).spans_beyond(vv({{1, -3}, {2, 2}}));
    ASSERT_EQ(spans.size(), 1u);
    EXPECT_EQ(spans[0], (IdSpan{1, {0, 5}}));
}

TEST(VersionVectorOps, EncodesInPeerOrderAndDecodesBack) {
    struct Case {
        Entries entries;
        Bytes bytes;
    };
    const std::vector<Case> cases = {
        {{}, {0x00}},
        {{{1, 64}}, {0x01, 0x01, 0x80, 0x01}},
        {{{2, 1}, {1, -1}}, {0x02, 0x01, 0x01, 0x02, 0x02}},
        {{{uint64_t(1) << 63, 0}},
         {0x01, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x01, 0x00}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(vv(c.entries).encode(), c.bytes);
        const auto back = VersionVector::decode(c.bytes);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->size(), c.entries.size());
        for (const auto& [peer, counter] : c.entries)
            EXPECT_EQ(back->get(peer), counter);
    }
}

TEST(VersionVectorOps, DecodeRefusesMalformedInput) {
    const std::vector<Bytes> bad = {
        {},                                          // no count
        {0x02, 0x01, 0x02},                          // one entry short
        {0x01, 0x01},                                // counter missing
        {0x01, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0x10},  // fifth counter byte above 15
        {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x02},  // count beyond 64 bits
    };
    for (const Bytes& bytes : bad) {
        const auto out = VersionVector::decode(bytes);
        ASSERT_FALSE(out);
        EXPECT_EQ(out.error(), VornError(VornError::DecodeVersionVectorError{}));
    }
    // A huge count with no entries behind it fails without reserving for it.
    EXPECT_FALSE(VersionVector::decode(Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0x0F}));
}

TEST(ImVersionVectorOps, CopiesShareUntilWritten) {
    ImVersionVector a = ImVersionVector::from_vv(vv({{1, 3}}));
    ImVersionVector b = a;
    b.set(2, 4);
    EXPECT_EQ(a.size(), 1u);
    EXPECT_EQ(b.get(2), 4);
    b.extend_max(ImVersionVector::from_vv(vv({{1, 9}, {3, 0}})));
    EXPECT_EQ(b.get(1), 9);
    EXPECT_FALSE(b.get(3));
    EXPECT_EQ(a.get(1), 3);
    EXPECT_EQ(ImVersionVector(), ImVersionVector::from_vv(vv({{5, 0}})));
}

TEST(FrontiersOps, PushKeepsOneCounterPerPeer) {
    Frontiers f;
    f.push({1, 3});
    EXPECT_EQ(f, Frontiers(ID{1, 3}));
    f.push({1, 2});
    EXPECT_EQ(f, Frontiers(ID{1, 3}));
    f.push({2, 0});
    EXPECT_TRUE(f.is_many());
    EXPECT_EQ(f, Frontiers::from_ids({{1, 3}, {2, 0}}));
    const Frontiers shared = f;
    f.push({2, 5});
    EXPECT_EQ(f, Frontiers::from_ids({{1, 3}, {2, 5}}));
    EXPECT_EQ(shared, Frontiers::from_ids({{1, 3}, {2, 0}}));
}

TEST(FrontiersOps, RemoveOnlyTheExactIdAndCollapse) {
    Frontiers f = Frontiers::from_ids({{1, 3}, {2, 5}});
    f.remove({2, 4});
    EXPECT_EQ(f.size(), 2u);
    f.remove({2, 5});
    EXPECT_FALSE(f.is_many());
    EXPECT_EQ(f, Frontiers(ID{1, 3}));
    f.remove({1, 3});
    EXPECT_TRUE(f.empty());
}

TEST(FrontiersOps, AdvanceMovesPastANewChange) {
    Frontiers f = Frontiers::from_ids({{1, 3}, {2, 5}});
    f.advance({3, 0}, Frontiers::from_ids({{1, 3}, {2, 5}}));
    EXPECT_EQ(f, Frontiers(ID{3, 0}));

    Frontiers g = Frontiers::from_ids({{1, 3}, {2, 5}});
    g.advance({1, 7}, Frontiers(ID{1, 3}));
    EXPECT_EQ(g, Frontiers::from_ids({{1, 7}, {2, 5}}));

    // Nine heads or more are not compared; the deps are removed one by one.
    std::vector<ID> many;
    for (PeerID p = 1; p <= 9; ++p)
        many.push_back({p, 0});
    Frontiers big = Frontiers::from_ids(many);
    big.advance({10, 0}, Frontiers::from_ids(many));
    EXPECT_EQ(big, Frontiers(ID{10, 0}));
}

}  // namespace
}  // namespace vorn
