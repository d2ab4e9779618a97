/*
 * Checks that version vectors compare by clamped counters while storing them as given, and that
 * frontiers keep one counter per peer, share their table between copies and encode to the same
 * bytes whatever order their IDs came in. Short lists of peers and counters are turned into
 * values, whose results are held against literal tables or, for random input, against an answer
 * worked out separately. The codec tests go both ways, from IDs to bytes and back, and then feed
 * in bytes that are malformed or damaged. Each test builds its own values, so none depends on
 * another having run.
 */
#include "vorn/common/version.h"

#include <algorithm>
#include <map>
#include <random>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "damaged_bytes.h"

namespace vorn {
namespace PENLOFT_FILE_LOCAL {

using Entries = std::vector<std::pair<PeerID, Counter>>;

constexpr PeerID A = 1;
constexpr PeerID B = 2;

VersionVector vv(const Entries& entries) {
    return VersionVector::collect_from(entries);
}

// Comparing names lets a failed check print a word instead of an opaque ordering value. The last
// return is reached by unordered alone, the one value left.
std::string order_name(std::partial_ordering o) {
    if (o == std::partial_ordering::equivalent) return "Equal";
    if (o == std::partial_ordering::greater) return "Greater";
    if (o == std::partial_ordering::less) return "Less";
    return "Concurrent";
}

// Equivalent and unordered read the same from both sides, so only greater and less are swapped.
std::partial_ordering reversed(std::partial_ordering o) {
    if (o == std::partial_ordering::greater) return std::partial_ordering::less;
    if (o == std::partial_ordering::less) return std::partial_ordering::greater;
    return o;
}

TEST(VersionVector, OrdersAndComparesWithCountersAtOrBelowZeroAsAbsent) {
    struct Case {
        Entries self;
        Entries other;
        std::partial_ordering order;
    };
    const auto eq = std::partial_ordering::equivalent;
    const auto gt = std::partial_ordering::greater;
    const auto lt = std::partial_ordering::less;
    const auto none = std::partial_ordering::unordered;
    // Each peer of either side counts, with 0 for one that is absent. In the last case A is 2
    // against 0 and B is 0 against 1, so each side is ahead once and the two are unordered.
    const Case cases[] = {
        {{}, {}, eq},
        {{{A, 0}}, {}, eq},
        {{{A, -1}}, {}, eq},
        {{{A, -5}}, {{A, 0}}, eq},
        {{{A, 3}}, {{A, 3}, {B, 0}}, eq},
        {{{A, 1}}, {}, gt},
        {{}, {{A, 1}}, lt},
        {{{A, 2}}, {{A, 1}, {B, 1}}, none},
        {{{A, 2}, {B, 1}}, {{A, 1}}, gt},
        {{{A, 1}}, {{A, 2}, {B, 1}}, lt},
        {{{A, 1}, {B, -3}}, {{A, 1}, {B, 2}}, lt},
        {{{A, 2}, {B, 0}}, {{B, 1}}, none},
    };
    for (const auto& c : cases) {
        const VersionVector self = vv(c.self);
        const VersionVector other = vv(c.other);
        const std::string label = debug(self) + " vs " + debug(other);
        EXPECT_EQ(order_name(self.partial_cmp(other)), order_name(c.order)) << label;
        EXPECT_EQ(order_name(other.partial_cmp(self)), order_name(reversed(c.order))) << label;
        EXPECT_EQ(self == other, c.order == eq) << label;
        EXPECT_EQ(other == self, c.order == eq) << label;
    }
}

TEST(VersionVector, SetReplacesTheStoredCounterEvenWithALowerOne) {
    VersionVector v;
    EXPECT_EQ(v.get(A), std::nullopt);
    v.set(A, 5);
    // A merge would keep 5 here; set overwrites, leaving 2 in the same single entry.
    v.set(A, 2);
    EXPECT_EQ(v.get(A), 2);
    EXPECT_EQ(v.size(), 1u);
    v.set(B, -1);
    EXPECT_EQ(v.get(B), -1);  // stored as given; only comparisons clamp it
}

TEST(VersionVector, CollectFromKeepsTheLastCounterOfAPeer) {
    const VersionVector v = vv({{A, 4}, {B, 1}, {A, 2}});
    EXPECT_EQ(v.size(), 2u);
    EXPECT_EQ(v.get(A), 2);
    EXPECT_EQ(v.get(B), 1);
}

// The partial order and equality against a model that clamps every peer of the union.
TEST(VersionVector, PartialOrderMatchesAMapModel) {
    std::mt19937_64 rng(0x5eed);
    std::uniform_int_distribution<int> peer_count(0, 4);
    std::uniform_int_distribution<PeerID> peer(1, 5);
    std::uniform_int_distribution<Counter> counter(-2, 3);

    // Up to four draws from five peers may repeat a peer, where the later counter replaces the
    // earlier, or draw nothing at all, so empty vectors are compared too.
    const auto random_model = [&] {
        std::map<PeerID, Counter> m;
        for (int i = peer_count(rng); i > 0; --i)
            m[peer(rng)] = counter(rng);
        return m;
    };
    const auto expected_order = [](const std::map<PeerID, Counter>& s,
                                   const std::map<PeerID, Counter>& o) {
        // Indexing creates a missing pair as {0, 0}, so a peer held by one side alone gets 0 for
        // the other without a special case.
        std::map<PeerID, std::pair<Counter, Counter>> both;
        for (const auto& [p, c] : s)
            both[p].first = std::max(c, 0);
        for (const auto& [p, c] : o)
            both[p].second = std::max(c, 0);
        // Both flags start true, so two empty maps come out equivalent. For {1: 2} against {2: 1},
        // the pair (2, 0) clears `le` and (0, 1) clears `ge`, which gives unordered.
        bool ge = true;
        bool le = true;
        for (const auto& [p, sc] : both) {
            ge = ge && sc.first >= sc.second;
            le = le && sc.first <= sc.second;
        }
        if (ge && le) return std::partial_ordering::equivalent;
        if (ge) return std::partial_ordering::greater;
        if (le) return std::partial_ordering::less;
        return std::partial_ordering::unordered;
    };

    for (int round = 0; round < 5000; ++round) {
        const auto ms = random_model();
        const auto mo = random_model();
        const VersionVector s = VersionVector::collect_from(ms);
        const VersionVector o = VersionVector::collect_from(mo);
        const auto want = expected_order(ms, mo);
        ASSERT_EQ(order_name(s.partial_cmp(o)), order_name(want)) << debug(s) << " vs " << debug(o);
        // Equality is checked apart from the partial order, since the two could disagree about
        // entries that clamp to 0.
        ASSERT_EQ(s == o, want == std::partial_ordering::equivalent)
            << debug(s) << " vs " << debug(o);
    }
}

TEST(VersionVector, DebugForm) {
    EXPECT_EQ(debug(VersionVector()), "VersionVector({})");
    EXPECT_EQ(debug(vv({{12, 5}})), "VersionVector({12: 5})");
    EXPECT_EQ(debug_alt(vv({{12, 5}})), "VersionVector(\n    {\n        12: 5,\n    },\n)");
}

TEST(Frontiers, FromIdsPicksTheFormByCount) {
    const Frontiers none = Frontiers::from_ids({});
    EXPECT_EQ(none.size(), 0u);
    EXPECT_EQ(none, Frontiers());
    EXPECT_EQ(debug(none), "Frontiers([])");

    const Frontiers one = Frontiers::from_ids({{12, 5}});
    EXPECT_EQ(one.size(), 1u);
    EXPECT_EQ(one, Frontiers(ID{12, 5}));
    // An ID is built as peer then counter but printed as counter@peer, so {12, 5} shows as 5@12.
    EXPECT_EQ(debug(one), "Frontiers([5@12])");

    const Frontiers two = Frontiers::from_ids({{12, 5}, {7, 3}});
    EXPECT_EQ(two.size(), 2u);
    auto ids = two.ids();
    // The order in which ids() returns several IDs is not relied on, so they are sorted first; for
    // the same reason the debug text is accepted in either order.
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<ID>{{7, 3}, {12, 5}}));
    const std::string form = debug(two);
    EXPECT_TRUE(form == "Frontiers([3@7, 5@12])" || form == "Frontiers([5@12, 3@7])") << form;
}

TEST(Frontiers, FromIdsKeepsTheLargerCounterOfARepeatedPeer) {
    // Outside the contract, but equality must stay sound: a table left with one entry is the
    // one-ID form.
    EXPECT_EQ(Frontiers::from_ids({{1, 3}, {1, 5}}), Frontiers(ID{1, 5}));
    EXPECT_EQ(Frontiers::from_ids({{1, 5}, {1, 3}}), Frontiers(ID{1, 5}));
    // A repeated peer among others is merged too: both sides come down to peer 1 at 5 and peer 2
    // at 1.
    EXPECT_EQ(Frontiers::from_ids({{1, 3}, {2, 1}, {1, 5}}), Frontiers::from_ids({{2, 1}, {1, 5}}));
}

TEST(Frontiers, Equality) {
    const Frontiers many = Frontiers::from_ids({{1, 5}, {2, 7}, {3, 0}});
    const Frontiers copy = many;
    // A copy holds the same table, while the rebuilt value below has its own, so equality is tried
    // both on a shared table and on two tables that must be compared entry by entry.
    EXPECT_TRUE(copy.shares_map_with(many));
    EXPECT_EQ(copy, many);

    const Frontiers rebuilt = Frontiers::from_ids({{3, 0}, {2, 7}, {1, 5}});
    EXPECT_FALSE(rebuilt.shares_map_with(many));
    EXPECT_EQ(rebuilt, many);

    struct Case {
        std::vector<ID> a;
        std::vector<ID> b;
        bool equal;
    };
    const Case cases[] = {
        {{}, {}, true},
        {{{1, 5}}, {{1, 5}}, true},
        {{{1, 5}}, {{1, 6}}, false},
        {{{1, 5}}, {{2, 5}}, false},
        {{{1, 5}}, {{1, 5}, {2, 5}}, false},
        {{}, {{1, 5}}, false},
        {{{1, 5}, {2, 7}}, {{1, 5}, {2, 8}}, false},
        {{{1, 5}, {2, 7}}, {{1, 5}, {3, 7}}, false},
        {{{1, 5}, {2, 7}}, {{1, 5}, {2, 7}, {3, 1}}, false},
    };
    // Size alone does not decide the answer: some unequal pairs have as many IDs on both sides and
    // differ in one peer or one counter. Each pair is asked both ways round.
    for (const auto& c : cases) {
        const Frontiers a = Frontiers::from_ids(c.a);
        const Frontiers b = Frontiers::from_ids(c.b);
        EXPECT_EQ(a == b, c.equal) << debug(a) << " vs " << debug(b);
        EXPECT_EQ(b == a, c.equal) << debug(b) << " vs " << debug(a);
    }
}

TEST(Frontiers, RaiseCopiesASharedMapBeforeChangingIt) {
    auto map = std::make_shared<Frontiers::Map>(Frontiers::Map{{1, 5}, {2, 7}});
    // A second owner makes the map shared, so the raises below may not write into it. They take
    // the pointer itself and can redirect it to a copy, leaving this holder with {1: 5, 2: 7}.
    const auto other_holder = map;

    frontiers_map_raise(map, 1, 3);  // lower: kept at 5
    frontiers_map_raise(map, 2, 9);
    frontiers_map_raise(map, 3, -1);  // absent: inserted as given

    // This compares the pointers, not the contents: the two must now be separate maps.
    EXPECT_NE(map, other_holder);
    EXPECT_EQ(*map, (Frontiers::Map{{1, 5}, {2, 9}, {3, -1}}));
    EXPECT_EQ(*other_holder, (Frontiers::Map{{1, 5}, {2, 7}}));

    // With a single owner left there is nobody to protect, so an unchanged address after the next
    // insert shows that no needless copy was made.
    const auto* before = map.get();
    frontiers_map_raise(map, 4, 0);  // unshared now: changed in place
    EXPECT_EQ(map.get(), before);
}

Bytes hex(std::initializer_list<uint8_t> bytes) {
    return Bytes(bytes);
}

TEST(FrontiersCodec, FixedBytes) {
    struct Case {
        std::vector<ID> ids;
        Bytes bytes;
    };
    // The bytes are a count, then for each ID its peer as a varint and its counter as a zigzag
    // varint. Counter 5 becomes 10, or 0x0a, and -1 becomes 1. IDs are written in ascending order
    // of peer, so 2 comes before 300, whose varint is 0xac 0x02. The last case takes both numbers
    // to their full width of ten and five bytes.
    const Case cases[] = {
        {{}, hex({0x00})},
        {{{1, 5}}, hex({0x01, 0x01, 0x0a})},
        {{{300, 0}, {2, 7}}, hex({0x02, 0x02, 0x0e, 0xac, 0x02, 0x00})},
        {{{7, -1}}, hex({0x01, 0x07, 0x01})},
        {{{UINT64_MAX, INT32_MIN}},
         hex({0x01, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x01, 0xff, 0xff, 0xff,
              0xff, 0x0f})},
    };
    for (const auto& c : cases) {
        const Frontiers f = Frontiers::from_ids(c.ids);
        EXPECT_EQ(encode_frontiers(f), c.bytes) << debug(f);
        const auto back = decode_frontiers(c.bytes);
        ASSERT_TRUE(back.has_value()) << debug(f);
        EXPECT_EQ(*back, f);
    }
}

TEST(FrontiersCodec, DecodeIgnoresTrailingBytesAndMergesARepeatedPeer) {
    // A count of one ends the reading after the first ID, so the two bytes behind it are never
    // interpreted.
    EXPECT_EQ(decode_frontiers(hex({0x01, 0x01, 0x0a, 0xff, 0x00})), Frontiers(ID{1, 5}));
    // Two IDs of one peer: the higher counter stays.
    EXPECT_EQ(decode_frontiers(hex({0x02, 0x01, 0x0a, 0x01, 0x02})), Frontiers(ID{1, 5}));
    // A longer-than-needed varint is accepted.
    EXPECT_EQ(decode_frontiers(hex({0x81, 0x00, 0x81, 0x00, 0x0a})), Frontiers(ID{1, 5}));
}

TEST(FrontiersCodec, MalformedInputFailsWithOneError) {
    // Nine varint bytes carry 63 bits, leaving one bit for the tenth: 0x01 completes the largest
    // 64-bit value and 0x02 overflows. In the same way four bytes carry 28 of a counter's 32 bits,
    // so its fifth byte may be at most 15.
    const Bytes nine_ff = Bytes(9, 0xff);
    const auto concat = [](std::initializer_list<Bytes> parts) {
        Bytes out;
        for (const auto& p : parts)
            out.insert(out.end(), p.begin(), p.end());
        return out;
    };
    // The last case has a valid count of 2^64 - 1 followed by a single ID. It must fail when the
    // bytes run out, so the count cannot be used to size anything before the IDs are read.
    const std::pair<const char*, Bytes> cases[] = {
        {"no bytes", {}},
        {"count beyond the ids present", hex({0x02, 0x01, 0x0a})},
        {"peer cut short", hex({0x01, 0x80})},
        {"counter missing", hex({0x01, 0x01})},
        {"counter's fifth byte above 15", hex({0x01, 0x01, 0xff, 0xff, 0xff, 0xff, 0x10})},
        {"counter longer than five bytes", hex({0x01, 0x01, 0x80, 0x80, 0x80, 0x80, 0x80, 0x00})},
        {"count's tenth byte above 1", concat({nine_ff, {0x02}})},
        {"peer's tenth byte above 1", concat({{0x01}, nine_ff, {0x02, 0x00}})},
        {"huge count, few bytes", concat({nine_ff, {0x01, 0x01, 0x0a}})},
    };
    const VornError want = VornError::DecodeError{"Decode Frontiers error"};
    for (const auto& [name, bytes] : cases) {
        const auto got = decode_frontiers(bytes);
        // This has to stop the test, because the error is read next and exists only when decoding
        // failed.
        ASSERT_FALSE(got.has_value()) << name;
        EXPECT_EQ(got.error(), want) << name;
    }
}

TEST(FrontiersCodec, BytesDoNotDependOnTableOrder) {
    std::vector<ID> ids;
    for (PeerID p = 0; p < 40; ++p)
        ids.push_back({p * 0x9e3779b97f4a7c15ULL, Counter(p) - 20});
    const Bytes want = encode_frontiers(Frontiers::from_ids(ids));

    std::mt19937 rng(7);
    for (int round = 0; round < 20; ++round) {
        std::shuffle(ids.begin(), ids.end(), rng);
        const Frontiers f = Frontiers::from_ids(ids);
        // Each shuffle inserts the same IDs in another order, so bytes that followed the table's
        // own layout could differ from `want`.
        ASSERT_EQ(encode_frontiers(f), want);
        ASSERT_EQ(decode_frontiers(want), f);
    }
}

TEST(FrontiersCodec, CorruptedBytesNeverCrash) {
    const Bytes good = encode_frontiers(Frontiers::from_ids({{1, 5}, {300, -7}, {1ULL << 40, 9}}));
    // The result is dropped because a damaged copy may still decode to something; what is tested
    // is that each call returns.
    testing::for_each_damaged_copy(good, [](const Bytes& bad) { (void)decode_frontiers(bad); });
}

}  // namespace
}  // namespace vorn
