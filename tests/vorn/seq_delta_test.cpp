/*
 * Checks how a delta is built and consumed. seq_delta_push appends one item at a time, joining it
 * to its neighbour where the two continue each other and moving an insert ahead of a delete it
 * would follow. seq_delta_take goes the other way: it removes up to a given length from the back
 * of a vector used as a stack and leaves the rest there. Most results are compared as debug text,
 * which the last test pins down.
 */
#include "vorn/delta/seq_delta.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace vorn {
namespace PENLOFT_FILE_LOCAL {

// A range starting here has a length but names no positions, so pushing does not join two of them
// and splitting starts both halves here again.
constexpr uint32_t kU = SliceRange::kUnknownStart;

SeqDeltaItem retain(uint64_t n) {
    return SeqRetain{n, {}};
}
SeqDeltaItem del(uint64_t n) {
    return SeqDelete{n, {}};
}
SeqDeltaItem ins(uint32_t start, uint32_t end, IdFull id) {
    return SeqInsert{SliceWithId{SliceRange{start, end}, std::nullopt, id}, {}};
}
SeqDeltaItem ins_value(int64_t v, IdFull id) {
    return SeqInsert{SliceWithId{VornValue::from_i64(v), std::nullopt, id}, {}};
}

// Every field prints in the debug form, so equal forms mean equal deltas.
std::string form(const std::vector<SeqDeltaItem>& items) {
    // The list is wrapped as it is, without seq_delta_push, so an expected value is not itself
    // merged or reordered.
    return debug(Delta{items});
}

Delta pushed(const std::vector<SeqDeltaItem>& items) {
    Delta delta;
    for (const auto& item : items)
        seq_delta_push(delta, item);
    return delta;
}

TEST(SeqDeltaPush, MergesAndReorders) {
    const IdFull a{7, 5, 20};       // [10, 12)
    // IdFull holds peer, lamport and counter. Past a's two atoms both numbers move on by two:
    // lamport 5 to 7, counter 20 to 22.
    const IdFull next_a{7, 7, 22};  // continues a
    struct Case {
        const char* name;
        std::vector<SeqDeltaItem> push;
        std::vector<SeqDeltaItem> want;
    };
    // Inserts join only when peer, lamport, counter and range all continue. In the case that grows
    // the delete, retain 1, delete 2 and insert a become retain 1, a, delete 2; the next delete
    // makes that delete 3; next_a then passes it and joins a, leaving [10, 15) before delete 3.
    const Case cases[] = {
        {"deletes add up", {del(2), del(3)}, {del(5)}},
        {"retains add up", {retain(4), retain(1)}, {retain(5)}},
        {"insert goes before a delete",
         {retain(2), del(3), ins(10, 12, a)},
         {retain(2), ins(10, 12, a), del(3)}},
        {"insert before the only item, a delete",
         {del(3), ins(10, 12, a)},
         {ins(10, 12, a), del(3)}},
        {"continuing inserts merge", {ins(10, 12, a), ins(12, 15, next_a)}, {ins(10, 15, a)}},
        {"counter gap",
         {ins(10, 12, a), ins(12, 15, {7, 7, 23})},
         {ins(10, 12, a), ins(12, 15, {7, 7, 23})}},
        {"range gap", {ins(10, 12, a), ins(13, 15, next_a)}, {ins(10, 12, a), ins(13, 15, next_a)}},
        {"lamport gap",
         {ins(10, 12, a), ins(12, 15, {7, 8, 22})},
         {ins(10, 12, a), ins(12, 15, {7, 8, 22})}},
        {"other peer",
         {ins(10, 12, a), ins(12, 15, {8, 7, 22})},
         {ins(10, 12, a), ins(12, 15, {8, 7, 22})}},
        {"single values never merge",
         {ins_value(1, {7, 5, 20}), ins_value(2, {7, 6, 21})},
         {ins_value(1, {7, 5, 20}), ins_value(2, {7, 6, 21})}},
        {"insert steps over a delete and merges",
         {ins(10, 12, a), del(2), ins(12, 15, next_a)},
         {ins(10, 15, a), del(2)}},
        {"insert steps over a delete without merging",
         {ins_value(1, a), del(2), ins(12, 15, next_a)},
         {ins_value(1, a), ins(12, 15, next_a), del(2)}},
        {"delete after a stepped-over insert grows the delete",
         {retain(1), del(2), ins(10, 12, a), del(1), ins(12, 15, next_a)},
         {retain(1), ins(10, 15, a), del(3)}},
        {"kinds that differ stay apart",
         {retain(2), del(1), retain(3), ins(10, 12, a), retain(1)},
         {retain(2), del(1), retain(3), ins(10, 12, a), retain(1)}},
        {"ranges that name no positions do not meet",
         {ins(kU, kU + 2, a), ins(kU, kU + 3, next_a)},
         {ins(kU, kU + 2, a), ins(kU, kU + 3, next_a)}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(debug(pushed(c.push)), form(c.want)) << c.name;
    }
}

// The element ids differ and the inserts still join, so pushing does not require them to match;
// the second one is lost.
TEST(SeqDeltaPush, MergedInsertKeepsTheFirstElementId) {
    Delta delta;
    seq_delta_push(delta,
                   SeqInsert{SliceWithId{SliceRange{10, 12}, CompactIdLp(3, 4), {7, 5, 20}}, {}});
    seq_delta_push(delta,
                   SeqInsert{SliceWithId{SliceRange{12, 15}, CompactIdLp(9, 9), {7, 7, 22}}, {}});
    ASSERT_EQ(delta.vec.size(), 1u);
    const auto& slice = std::get<SeqInsert>(delta.vec[0]).insert;
    EXPECT_EQ(slice.elem_id, CompactIdLp(3, 4));
    EXPECT_EQ(std::get<SliceRange>(slice.values), (SliceRange{10, 15}));
}

TEST(SeqDeltaTake, SplitsTheNextItem) {
    struct Case {
        const char* name;
        SeqDeltaItem next;
        std::optional<uint64_t> n;
        SeqDeltaItem taken;
        std::optional<SeqDeltaItem> left;  // absent when the item was taken whole
    };
    // Splitting an insert moves the rest's id along with its range: taking 2 of [10, 15) leaves
    // [12, 15) with lamport 7 and counter 22. A limit at or above the length, or no limit, takes
    // the whole item; 5..3 counts as length 0, so even 0 takes it whole.
    const Case cases[] = {
        {"insert split", ins(10, 15, {7, 5, 20}), 2, ins(10, 12, {7, 5, 20}),
         ins(12, 15, {7, 7, 22})},
        {"unknown range split", ins(kU, kU + 10, {7, 5, 20}), 4, ins(kU, kU + 4, {7, 5, 20}),
         ins(kU, kU + 6, {7, 9, 24})},
        {"retain split", retain(5), 2, retain(2), retain(3)},
        {"delete split", del(5), 3, del(3), del(2)},
        {"exact length", ins(10, 15, {7, 5, 20}), 5, ins(10, 15, {7, 5, 20}), std::nullopt},
        {"more than the length", del(2), 9, del(2), std::nullopt},
        {"no limit", retain(7), std::nullopt, retain(7), std::nullopt},
        {"single value", ins_value(4, {1, 2, 3}), 1, ins_value(4, {1, 2, 3}), std::nullopt},
        {"reversed range has no length", ins(5, 3, {1, 2, 3}), 0, ins(5, 3, {1, 2, 3}),
         std::nullopt},
    };
    for (const auto& c : cases) {
        // The next item is the last element. retain(99) lies beneath it, so the size tells whether
        // a rest was put back (2) or the item was used up (1).
        std::vector<SeqDeltaItem> walker{retain(99), c.next};
        EXPECT_EQ(debug(seq_delta_take(walker, c.n)), debug(c.taken)) << c.name;
        if (c.left) {
            ASSERT_EQ(walker.size(), 2u) << c.name;
            EXPECT_EQ(debug(walker.back()), debug(*c.left)) << c.name;
        } else {
            ASSERT_EQ(walker.size(), 1u) << c.name;
        }
    }
}

TEST(SeqDeltaTake, TakenPieceDropsTheElementIdAndTheRestKeepsIt) {
    std::vector<SeqDeltaItem> walker{
        SeqInsert{SliceWithId{SliceRange{10, 15}, CompactIdLp(3, 4), {7, 5, 20}}, {}}};
    const auto taken = seq_delta_take(walker, 2);
    EXPECT_EQ(std::get<SeqInsert>(taken).insert.elem_id, std::nullopt);
    EXPECT_EQ(std::get<SeqInsert>(walker.back()).insert.elem_id, CompactIdLp(3, 4));
}

TEST(SeqDeltaTake, EmptyWalkerRetainsEverything) {
    std::vector<SeqDeltaItem> walker;
    // The limit of 3 is not applied to an empty walker: the retain is UINT64_MAX long, so a caller
    // cannot count on getting at most n.
    EXPECT_EQ(debug(seq_delta_take(walker, 3)), debug(retain(UINT64_MAX)));
    EXPECT_EQ(debug(seq_delta_take(walker, std::nullopt)),
              "Retain { retain: 18446744073709551615, attributes: () }");
}

// A single value has length 1 and cannot be divided, so a limit of 0 aborts, unlike the reversed
// range above, which 0 takes whole.
TEST(SeqDeltaTakeDeathTest, NothingOfASingleValue) {
    std::vector<SeqDeltaItem> walker{ins_value(4, {1, 2, 3})};
    EXPECT_DEATH(seq_delta_take(walker, 0), "single-value insert");
}

// Other tests here compare these strings, so a field dropped from them would let unequal deltas
// pass as equal.
TEST(SeqDelta, DebugForms) {
    EXPECT_EQ(debug(retain(3)), "Retain { retain: 3, attributes: () }");
    EXPECT_EQ(debug(del(2)), "Delete { delete: 2, attributes: () }");
    EXPECT_EQ(debug(ins(10, 12, {7, 5, 20})),
              "Insert { insert: SliceWithId { values: Left(SliceRange(10..12)), elem_id: None, "
              "id: IdFull { peer: 7, lamport: 5, counter: 20 } }, attributes: () }");
    // An element id with lamport 0 still prints as Some, so zero is not treated as absent. A range
    // prints as Left, a single value as Right.
    EXPECT_EQ(
        debug(SliceWithId{VornValue::from_i64(4), CompactIdLp(3, 0), {1, 2, 3}}),
        "SliceWithId { values: Right(I64(4)), elem_id: Some(CompactIdLp { peer: 3, lamport: 0 }), "
        "id: IdFull { peer: 1, lamport: 2, counter: 3 } }");
    EXPECT_EQ(debug(Delta{}), "Delta { vec: [] }");
    EXPECT_EQ(debug(Delta{{retain(1), del(1)}}),
              "Delta { vec: [Retain { retain: 1, attributes: () }, Delete { delete: 1, attributes: "
              "() }] }");
    EXPECT_EQ(debug_alt(SliceRange{3, 7}), "SliceRange(\n    3..7,\n)");
}

}  // namespace
}  // namespace vorn
