// Blocks written and read back: every kind of op, the header read alone, tables kept across
// decodes, and the folding of ops that continue each other.
#include <gtest/gtest.h>

#include "tests/vorn/change_block_test_support.h"

namespace vorn {
namespace PENLOFT_FILE_LOCAL {

using namespace test;

// The change lists are not compared directly, because decoded ops point to text, values and
// containers by their place in the target arena. plain() resolves each list through the arena it
// belongs to, so the pairs must stay matched: target with decoded, source with changes.
TEST(ChangeBlockRoundTrip, MixedChangesComeBackIntoAFreshArena) {
    SharedArena source;
    const SampleBlock sample;
    const std::vector<Change> changes = sample.build(source);
    const Bytes bytes = encode_block(source, changes);

    SharedArena target;
    const auto decoded = decode_block(target, bytes);
    ASSERT_TRUE(decoded.has_value()) << debug(decoded.error());
    EXPECT_EQ(plain(target, *decoded), plain(source, changes));

    // Decoding into the arena that wrote the block gives the same changes too.
    const auto again = decode_block(source, bytes);
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(plain(source, *again), plain(source, changes));
}

// The target starts empty, so each parent found here was recorded by decode_block. The child ids
// follow from op counters: the list insert at 121 has three values and the third, a container,
// falls on 123; the map set at 130 holds text container 130; creating tree node 131 brings a map
// container with the node's own id.
TEST(ChangeBlockRoundTrip, ChildContainersOfDecodedOpsHaveTheirParents) {
    SharedArena source;
    const SampleBlock sample;
    const Bytes bytes = encode_block(source, sample.build(source));
    SharedArena target;
    ASSERT_TRUE(decode_block(target, bytes).has_value());
    // EXPECT_TRUE does not leave the lambda, so a child that was not registered gives nullopt,
    // which then fails the comparison with the expected parent too.
    const auto parent_of = [&](const ContainerID& child) {
        const auto idx = target.id_to_idx(child);
        EXPECT_TRUE(idx.has_value()) << to_string(child);
        return idx ? target.idx_to_id(*target.get_parent(*idx)) : std::nullopt;
    };
    EXPECT_EQ(parent_of(ContainerID::normal(7, 123, ContainerType::Map)), sample.list);
    EXPECT_EQ(parent_of(ContainerID::normal(7, 130, ContainerType::Text)), sample.map);
    EXPECT_EQ(parent_of(ContainerID::normal(7, 131, ContainerType::Map)), sample.tree);
}

TEST(ChangeBlockRoundTrip, HeaderAloneAgreesWithTheFullDecode) {
    SharedArena arena;
    const std::vector<Change> changes = SampleBlock().build(arena);
    const Bytes bytes = encode_block(arena, changes);
    const auto header = decode_block_header_bytes(bytes);
    ASSERT_TRUE(header.has_value()) << debug(header.error());
    SharedArena target;
    const auto decoded = decode_block(target, bytes);
    ASSERT_TRUE(decoded.has_value());

    EXPECT_EQ(header->peer, 7u);
    EXPECT_EQ(header->counter, 100);
    ASSERT_EQ(header->n_changes, decoded->size());
    // The extra entry is the end of the last change. For the sample the list is 100, 121, 131,
    // 142, so entry i + 1 is both the end of change i and the start of the one after it. These two
    // asserts also keep the indexing in the loop within bounds.
    ASSERT_EQ(header->counters.size(), decoded->size() + 1);
    for (size_t i = 0; i < decoded->size(); ++i) {
        const Change& c = (*decoded)[i];
        EXPECT_EQ(header->counters[i], c.id.counter);
        EXPECT_EQ(header->counters[i + 1], c.ctr_end());
        EXPECT_EQ(header->lamports[i], c.lamport);
        EXPECT_EQ(header->deps[i], c.deps);
    }
    EXPECT_EQ(header->counters.back(), 142);
    EXPECT_EQ(header->peers.front(), 7u);
    // The full decode above was not given this header, so it had no way to fill these tables, and
    // reading the header alone leaves them unset.
    EXPECT_FALSE(header->keys.has_value());
    EXPECT_FALSE(header->cids.has_value());
}

TEST(ChangeBlockRoundTrip, ASecondDecodeReusesTheKeptTables) {
    SharedArena arena;
    const Bytes bytes = encode_block(arena, SampleBlock().build(arena));
    auto header = decode_block_header_bytes(bytes);
    ASSERT_TRUE(header.has_value());
    // This decode is handed the header and stores the parsed keys and cids in it, which is what
    // the later decode of damaged bytes depends on.
    ASSERT_TRUE(decode_block(arena, bytes, *header).has_value());
    ASSERT_TRUE(header->keys.has_value());
    ASSERT_TRUE(header->cids.has_value());
    // One entry for each container that an op of the sample targets. The child containers 123, 130
    // and 131 are not counted, since no op is applied to them.
    EXPECT_EQ(header->cids->size(), 7u);

    // Damage the keys and cids sections: the kept tables are used, so the decode still works.
    const EncodedBlock block = *decode_block_sections(bytes);
    Bytes damaged = bytes;
    for (const ByteSpan section : {block.keys, block.cids}) {
        // The sections are views into bytes, so the pointer difference gives the place to
        // overwrite in the copy. Filling exactly section.size() bytes leaves the layout around the
        // two sections intact.
        const auto offset = static_cast<size_t>(section.data() - bytes.data());
        std::fill_n(damaged.begin() + static_cast<ptrdiff_t>(offset), section.size(), 0xFF);
    }
    EXPECT_TRUE(decode_block(arena, damaged, *header).has_value());
    // With no kept header the tables have to be parsed from the damaged bytes. The failure shows
    // that the damage matters, and so that the success above came from the kept tables.
    SharedArena fresh;
    EXPECT_FALSE(decode_block(fresh, damaged).has_value());
}

// With no ops there is nothing that refers to an arena, so the changes can be compared as they
// are, without plain().
TEST(ChangeBlockRoundTrip, OneChangeWithoutOpsOrMessage) {
    SharedArena arena;
    const std::vector<Change> changes{make_change({1, 0}, 0, {}, {})};
    const Bytes bytes = encode_block(arena, changes);
    const auto decoded = decode_block(arena, bytes);
    ASSERT_TRUE(decoded.has_value()) << debug(decoded.error());
    EXPECT_EQ(*decoded, changes);
}

TEST(ChangeBlockRoundTrip, ContinuingOpsOfAChangeComeBackAsOne) {
    SharedArena arena;
    OpBuilder b{arena};
    const ContainerID text = root("t", ContainerType::Text);
    const ContainerID list = root("l", ContainerType::MovableList);
    // Each op is written as a row of its own; the decoder folds them as they are read.
    std::vector<Op> ops{b.text(0, text, 0, "ab"),
                        b.text(2, text, 2, "\xC3\xA9"),
                        b.del(3, text, {1, 0}, 4, 1),
                        b.del(4, text, {1, 1}, 4, 1),
                        b.del(5, text, {2, 9}, 8, 1),
                        b.del(6, text, {2, 8}, 7, 1),
                        b.content(7, list, L(L::Move{0, {1, 1}, 2})),
                        b.content(8, list, L(L::Move{0, {1, 1}, 2}))};
    const std::vector<Change> changes{make_change({1, 0}, 0, {}, ops)};
    const auto decoded = decode_block(arena, encode_block(arena, changes));
    ASSERT_TRUE(decoded.has_value()) << debug(decoded.error());
    const std::vector<Op>& got = (*decoded)[0].ops;
    // Eight rows become five ops: one text insert, a forward delete, a backward delete and two
    // moves. The two delete runs stay apart because they name different peers, 1 and 2.
    ASSERT_EQ(got.size(), 5u);
    const auto* text_op = got[0].content.get<ListOpContent>()->get<L::InsertText>();
    ASSERT_NE(text_op, nullptr);
    EXPECT_EQ(text_op->slice.as_str(), "ab\xC3\xA9");
    // Lengths count characters, not bytes: the last one takes two bytes but one counter, which is
    // why the first delete starts at counter 3.
    EXPECT_EQ(text_op->unicode_len, 3u);
    EXPECT_EQ(got[1].content, OpContent(L(L::Delete{{{1, 0}, {4, 2}}})));
    // Id 9 at position 8, then id 8 at position 7, fold into start 8, position 8, length -2: the
    // start is the lowest id, the position is that of the first delete, and the sign gives the
    // direction.
    EXPECT_EQ(got[2].content, OpContent(L(L::Delete{{{2, 8}, {8, -2}}})));
    EXPECT_EQ(got[3].counter, 7);
    EXPECT_EQ(got[4].counter, 8);
}

struct MergeCase {
    const char* name;
    OpContent last;
    OpContent next;
    bool merges;
};

TEST(PushOpMerging, FoldsOnlyContinuingListRuns) {
    SharedArena arena;
    const auto a = arena.alloc_str("ab");
    // Allocated straight after "ab", so its slice continues that one. The text cases rely on this
    // order.
    const auto c = arena.alloc_str("c");
    const L::InsertText ab{a.slice, a.unicode_start, 2, 5};
    const auto del = [](PeerID peer, Counter counter, int64_t pos, int64_t len) {
        return OpContent(L(L::Delete{{{peer, counter}, {pos, len}}}));
    };
    // A backward run continues when the next position is the old one plus its negative length and
    // the next ids end where the old start: from id 10, position 6, length -2, the next is
    // position 4 with ids 7 to 9. Values not held share one start marker, so for them the position
    // alone has to run on.
    const MergeCase cases[] = {
        {"values run on", L(L::Insert{{0, 3}, 1}), L(L::Insert{{3, 5}, 4}), true},
        {"values gap", L(L::Insert{{0, 3}, 1}), L(L::Insert{{4, 5}, 4}), false},
        {"values elsewhere", L(L::Insert{{0, 3}, 1}), L(L::Insert{{3, 5}, 5}), false},
        {"values not held",
         L(L::Insert{{SliceRange::kUnknownStart, SliceRange::kUnknownStart + 2}, 0}),
         L(L::Insert{{SliceRange::kUnknownStart, SliceRange::kUnknownStart + 1}, 2}), true},
        {"text runs on", L(ab), L(L::InsertText{c.slice, c.unicode_start, 1, 7}), true},
        {"text elsewhere", L(ab), L(L::InsertText{c.slice, c.unicode_start, 1, 8}), false},
        {"text out of order", L(L::InsertText{c.slice, c.unicode_start, 1, 0}),
         L(L::InsertText{a.slice, a.unicode_start, 2, 1}), false},
        {"forward deletes", del(1, 5, 3, 2), del(1, 7, 3, 4), true},
        {"single then single forward", del(1, 5, 3, 1), del(1, 6, 3, 1), true},
        {"single then single backward", del(1, 5, 3, 1), del(1, 4, 2, 1), true},
        {"backward deletes", del(1, 10, 6, -2), del(1, 7, 4, -3), true},
        {"backward by zero", del(1, 10, 6, 0), del(1, 9, 6, -1), true},
        {"deletes of other peers", del(1, 5, 3, 1), del(2, 6, 3, 1), false},
        {"forward with a counter gap", del(1, 5, 3, 2), del(1, 8, 3, 1), false},
        {"moves never", L(L::Move{0, {1, 1}, 2}), L(L::Move{0, {1, 1}, 2}), false},
        {"style ends never", L(L::StyleEnd{}), L(L::StyleEnd{}), false},
        {"kinds differ", L(L::Insert{{0, 3}, 1}), del(1, 5, 4, 1), false},
        {"map sets never", MapSet{InternalString("k"), std::nullopt},
         MapSet{InternalString("k"), std::nullopt}, false},
    };
    // Both indices have the same type and differ in slot alone, so the check with the other
    // container tests identity and not type.
    const auto list = ContainerIdx::from_type_and_slot(ContainerType::Text, 0);
    const auto other = ContainerIdx::from_type_and_slot(ContainerType::Text, 1);
    for (const MergeCase& mc : cases) {
        SCOPED_TRACE(mc.name);
        EXPECT_EQ(op_content_can_merge(mc.last, mc.next), mc.merges);
        std::vector<Op> ops{{mc.last, 10, list}};
        // Measured before the push, because a fold changes ops[0] in place. The sum checked below
        // shows that folding neither loses nor adds counters.
        const uint64_t len = op_atom_len(ops[0]);
        const auto next_counter = static_cast<Counter>(10 + len);
        EXPECT_EQ(push_op_merging(ops, {mc.next, next_counter, list}), mc.merges);
        EXPECT_EQ(ops.size(), mc.merges ? 1u : 2u);
        if (mc.merges) {
            const Op next{mc.next, next_counter, list};
            EXPECT_EQ(op_atom_len(ops[0]), len + op_atom_len(next));
        }
        // Another container, or a counter that does not follow on, never folds.
        std::vector<Op> apart{{mc.last, 10, list}};
        EXPECT_FALSE(push_op_merging(apart, {mc.next, next_counter, other}));
        std::vector<Op> later{{mc.last, 10, list}};
        EXPECT_FALSE(
            push_op_merging(later, {mc.next, static_cast<Counter>(next_counter + 1), list}));
    }
}

}  // namespace
}  // namespace vorn
