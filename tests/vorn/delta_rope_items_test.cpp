// Items of the delta rope: how pushes and insertions join or place them, how they split, where
// a position query lands, the builder, and their debug forms.
#include <gtest/gtest.h>

#include "delta_rope_test_support.h"

namespace vorn::delta_test {
namespace PENLOFT_FILE_LOCAL {

using TextTrait = DeltaTreeTrait<TextValuePolicy, TextMeta>;

const TextMeta kBoldTrue = meta({{"bold", VornValue::from_bool(true)}});
// Has the same key as the constant above and another value, so the tests show that joining
// compares values and not just keys.
const TextMeta kBoldFalse = meta({{"bold", VornValue::from_bool(false)}});

TEST(DeltaRopeItems, RetainsJoinOnlyWithEqualAttributes) {
    struct Case {
        TextMeta second;
        size_t items;
    };
    // Retains of 3 and 2 become one item only when the attributes are equal. The total length is 5
    // in every case, joined or not.
    const Case cases[] = {{kBoldTrue, 1}, {kBoldFalse, 2}, {TextMeta{}, 2}};
    for (const Case& c : cases) {
        TextDeltaRope rope;
        rope.push_retain(3, kBoldTrue);
        rope.push_retain(2, c.second);
        EXPECT_EQ(rope.size(), c.items) << debug(c.second);
        EXPECT_EQ(rope.data_len(), 5u);
    }
    TextDeltaRope plain;
    plain.push_retain(3);
    // A retain of 0 adds nothing, even with attributes that differ from the last item's.
    plain.push_retain(0, kBoldTrue);
    EXPECT_EQ(debug(plain), "[Retain { len: 3, attr: TextMeta({}) }]");
}

TEST(DeltaRopeItems, TextInsertsJoinWhenTheirBytesNeedNoNewMemory) {
    const auto block = make_block("abcdefghi");
    struct Case {
        const char* name;
        StringSlice first;
        uint64_t first_delete;
        StringSlice second;
        std::vector<TextDeltaItem> expected;
    };
    // Windows 0-4 and 4-9 touch and become 0-9, while a gap of one byte keeps them apart. Owned
    // "ab" takes "cd" when it has room for 4 bytes, but not when it has room for 2. Owned bytes
    // can't extend a window, since they lie outside its buffer, whatever room they bring
    // themselves.
    const Case cases[] = {
        {"adjacent windows",
         shared_text(block, 0, 4),
         1,
         shared_text(block, 4, 9),
         {TextDeltaItem::insert(shared_text(block, 0, 9), {}, 3)}},
        {"windows with a gap",
         shared_text(block, 0, 3),
         1,
         shared_text(block, 4, 9),
         {TextDeltaItem::insert(shared_text(block, 0, 3), {}, 1),
          TextDeltaItem::insert(shared_text(block, 4, 9), {}, 2)}},
        {"owned without room",
         StringSlice::owned("ab", 2),
         1,
         StringSlice::owned("cd"),
         {TextDeltaItem::insert(StringSlice::owned("ab"), {}, 1),
          TextDeltaItem::insert(StringSlice::owned("cd"), {}, 2)}},
        {"owned with room",
         StringSlice::owned("ab", 4),
         1,
         StringSlice::owned("cd"),
         {TextDeltaItem::insert(StringSlice::owned("abcd"), {}, 3)}},
        {"a fresh empty value has room for 32 bytes",
         StringSlice(),
         1,
         StringSlice::owned(std::string(32, 'x')),
         {TextDeltaItem::insert(StringSlice::owned(std::string(32, 'x')), {}, 3)}},
        {"owned after a window",
         shared_text(block, 0, 2),
         1,
         StringSlice::owned("cd", 32),
         {TextDeltaItem::insert(shared_text(block, 0, 2), {}, 1),
          TextDeltaItem::insert(StringSlice::owned("cd"), {}, 2)}},
    };
    for (const Case& c : cases) {
        TextDeltaRope rope;
        // The deletes are 1 and 2, so a joined item must show their sum, 3, and two separate items
        // must each keep their own.
        rope.push(TextDeltaItem::insert(c.first, {}, c.first_delete));
        rope.push(TextDeltaItem::insert(c.second, {}, 2));
        expect_well_formed(rope);
        EXPECT_EQ(rope.items(), c.expected) << c.name << ": " << debug(rope);
    }
    TextDeltaRope styled;
    // These windows touch, so only the differing attributes keep the two items apart.
    styled.push_insert(shared_text(block, 0, 4), kBoldTrue);
    styled.push_insert(shared_text(block, 4, 9), kBoldFalse);
    EXPECT_EQ(styled.size(), 2u);
}

TEST(DeltaRopeItems, RichTextChunksJoinOnlyWhenBytesCountersAndLamportsContinue) {
    const auto block = make_block("abcdefgh");
    // Holds the same text in a second buffer: equal bytes aren't enough for a join, the windows
    // must come from one buffer.
    const auto other_block = make_block("abcdefgh");
    auto chunk = [&](const TextBlockRef& b, uint32_t start, uint32_t end, IdFull id) {
        return TestElem{TestChunk{ArenaTextSlice(b, start, end), id, end - start}};
    };
    // This chunk is 3 long, so its continuation has to start at offset 3 with both numbers of its
    // id 3 higher: 13 and 23. Each case below breaks one of these conditions, or brings an element
    // that is no chunk.
    const TestElem first = chunk(block, 0, 3, {7, 10, 20});
    struct Case {
        const char* name;
        TestElem second;
        bool joins;
    };
    const Case cases[] = {
        {"continuing", chunk(block, 3, 5, {7, 13, 23}), true},
        {"bytes with a gap", chunk(block, 4, 6, {7, 13, 23}), false},
        {"another buffer", chunk(other_block, 3, 5, {7, 13, 23}), false},
        {"another peer", chunk(block, 3, 5, {8, 13, 23}), false},
        {"counter jumps", chunk(block, 3, 5, {7, 13, 24}), false},
        {"lamport jumps", chunk(block, 3, 5, {7, 14, 23}), false},
        {"an anchor", TestElem{TestAnchor{1}}, false},
    };
    for (const Case& c : cases) {
        ElemRope rope;
        rope.push(ElemItem::insert(first));
        rope.push(ElemItem::insert(c.second));
        EXPECT_EQ(rope.size(), c.joins ? 1u : 2u) << c.name;
        // The length has to be right whether or not the items joined.
        EXPECT_EQ(rope.data_len(), 3 + TestElemPolicy::length(c.second)) << c.name;
    }
    // Two equal anchors side by side stay two items. The lengths add up to 1 + 3 + 1 + 1 = 6.
    ElemRope anchors;
    anchors.push(ElemItem::insert(TestElem{TestAnchor{1}}));
    anchors.push(ElemItem::insert(first));
    anchors.push(ElemItem::insert(TestElem{TestAnchor{2}}));
    anchors.push(ElemItem::insert(TestElem{TestAnchor{2}}));
    EXPECT_EQ(anchors.size(), 4u);
    EXPECT_EQ(anchors.data_len(), 6u);
    ElemRope retains;
    retains.push_retain(2);
    retains.push_retain(3);
    EXPECT_EQ(retains.size(), 1u);
}

TEST(DeltaRopeItems, ListRunsHoldAtMostEightValues) {
    struct Case {
        const char* name;
        std::vector<ListItem> pushed;
        std::vector<ListItem> expected;
    };
    // Runs join only when the whole sum fits: 5 + 3 = 8 does, 5 + 4 = 9 doesn't. In that case the
    // first run isn't filled up to 8 with part of the second, both stay as they were pushed.
    const Case cases[] = {
        {"retains of equal from_move",
         {ListItem::retain(3), ListItem::retain(4)},
         {ListItem::retain(7)}},
        {"retains of different from_move",
         {ListItem::retain(3), ListItem::retain(4, {true})},
         {ListItem::retain(3), ListItem::retain(4, {true})}},
        {"five and three values",
         {ListItem::insert(run_of({1, 2, 3, 4, 5}), {}, 1),
          ListItem::insert(run_of({6, 7, 8}), {}, 2)},
         {ListItem::insert(run_of({1, 2, 3, 4, 5, 6, 7, 8}), {}, 3)}},
        {"five and four values",
         {ListItem::insert(run_of({1, 2, 3, 4, 5})), ListItem::insert(run_of({6, 7, 8, 9}))},
         {ListItem::insert(run_of({1, 2, 3, 4, 5})), ListItem::insert(run_of({6, 7, 8, 9}))}},
        {"a ninth value",
         {ListItem::insert(run_of({1, 2, 3, 4, 5, 6, 7, 8})), ListItem::insert(run_of({9}))},
         {ListItem::insert(run_of({1, 2, 3, 4, 5, 6, 7, 8})), ListItem::insert(run_of({9}))}},
        {"inserts of different from_move",
         {ListItem::insert(run_of({1})), ListItem::insert(run_of({2}), {true})},
         {ListItem::insert(run_of({1})), ListItem::insert(run_of({2}), {true})}},
        {"empty items are dropped",
         {ListItem::retain(0), ListItem::insert(Values{}), ListItem::pure_delete(0)},
         {}},
    };
    for (const Case& c : cases) {
        const ListRope rope = ListRope::from_items(c.pushed);
        expect_well_formed(rope);
        EXPECT_EQ(rope.items(), c.expected) << c.name << ": " << debug(rope);
    }
}

TEST(DeltaRopeItems, PushDeleteJoinsAnyLastReplace) {
    // The second delete goes into the first: 2 + 3 = 5. A later delete also joins an insert marked
    // from_move, although a pure delete carries no such mark.
    ListRope rope;
    rope.push_delete(2);
    rope.push_delete(3);
    EXPECT_EQ(rope.items(), std::vector{ListItem::pure_delete(5)});
    rope.push_insert(run_of({1}), {true});
    rope.push_delete(1);
    EXPECT_EQ(rope.items(),
              (std::vector{ListItem::pure_delete(5), ListItem::insert(run_of({1}), {true}, 1)}));
    rope.push_retain(1);
    rope.push_delete(0);
    // The last item is now a retain, so this delete becomes an item of its own, while the delete
    // of 0 before it left no trace.
    rope.push_delete(4);
    EXPECT_EQ(rope.size(), 4u);
    // The delta length counts values, retains and deletes: 5 + (1 + 1) + 1 + 4 = 12. The data
    // length leaves the deletes out: one value and one retained unit.
    EXPECT_EQ(rope.delta_len(), 12u);
    EXPECT_EQ(rope.data_len(), 2u);
}

TEST(DeltaRopeItems, SplitKeepsTheDeleteWithTheRightPieceOrCutsIt) {
    struct Case {
        uint64_t offset;
        TextDeltaItem left;
        TextDeltaItem right;
    };
    // The item spans 3 units of text and then 2 of delete. A cut within the text or at its end
    // leaves the whole delete on the right. A cut at 4 lies inside the delete and shares it, 1 and
    // 1. A right piece with no text left also drops the attributes.
    const Case cases[] = {
        {1, TextDeltaItem::insert(StringSlice::owned("a"), kBoldTrue, 0),
         TextDeltaItem::insert(StringSlice::owned("bc"), kBoldTrue, 2)},
        {3, TextDeltaItem::insert(StringSlice::owned("abc"), kBoldTrue, 0),
         TextDeltaItem::insert(StringSlice(), {}, 2)},
        {4, TextDeltaItem::insert(StringSlice::owned("abc"), kBoldTrue, 1),
         TextDeltaItem::insert(StringSlice(), {}, 1)},
    };
    for (const Case& c : cases) {
        TextDeltaItem item = TextDeltaItem::insert(StringSlice::owned("abc"), kBoldTrue, 2);
        // Splitting shortens the item in place and returns the rest, so both halves are checked.
        const TextDeltaItem right = TextTrait::split(item, c.offset);
        EXPECT_EQ(item, c.left) << c.offset << ": " << debug(item);
        EXPECT_EQ(right, c.right) << c.offset << ": " << debug(right);
    }
    TextDeltaItem retain = TextDeltaItem::retain(5, kBoldTrue);
    EXPECT_EQ(TextTrait::split(retain, 2), TextDeltaItem::retain(3, kBoldTrue));
    EXPECT_EQ(retain, TextDeltaItem::retain(2, kBoldTrue));
}

TEST(DeltaRopeItems, TrimTrailingRetainsStopsAtAttributesOrAReplace) {
    // Only the plain retain of 3 at the end goes. The plain retain of 2 stays, because the bold
    // one behind it still needs its position.
    TextDeltaRope rope = TextDeltaRope::from_items(
        {TextDeltaItem::insert(StringSlice::owned("x")), TextDeltaItem::retain(2),
         TextDeltaItem::retain(1, kBoldTrue), TextDeltaItem::retain(3)});
    rope.trim_trailing_retains();
    EXPECT_EQ(rope.items(),
              (std::vector{TextDeltaItem::insert(StringSlice::owned("x")), TextDeltaItem::retain(2),
                           TextDeltaItem::retain(1, kBoldTrue)}));
    rope = TextDeltaRope::from_items(
        {TextDeltaItem::insert(StringSlice::owned("x")), TextDeltaItem::retain(2),
         TextDeltaItem::retain(2, kBoldFalse), TextDeltaItem::retain(4)});
    // The bold retain is now last, so the plain 4 in front of it is no longer trailing and all
    // five items stay.
    rope.push_retain(1, kBoldTrue);
    rope.trim_trailing_retains();
    EXPECT_EQ(rope.size(), 5u);
    TextDeltaRope plain = TextDeltaRope::from_items(
        {TextDeltaItem::insert(StringSlice::owned("x")), TextDeltaItem::retain(2)});
    // Joins the retain of 2 in front of it, so one trim removes all 5 units.
    plain.push(TextDeltaItem::retain(3, {}));
    plain.trim_trailing_retains();
    EXPECT_EQ(plain.items(), std::vector{TextDeltaItem::insert(StringSlice::owned("x"))});
    TextDeltaRope empty;
    empty.trim_trailing_retains();
    EXPECT_TRUE(empty.empty());
}

TEST(DeltaRopeItems, QueryLandsOnTheLaterItemAndPassesPureDeletes) {
    // data positions: [Delete 2] [Retain 0..3) [Delete 1] [Replace ab 3..5)
    const ListRope rope =
        ListRope::from_items({ListItem::pure_delete(2), ListItem::retain(3),
                              ListItem::pure_delete(1), ListItem::insert(run_of({1, 2}), {true})});
    // A leaf index belongs to the tree and need not follow the order of the items, so the leaves
    // are gathered by walking the rope, and the cases name them by place.
    const std::vector<LeafIndex> leaves = [&] {
        std::vector<LeafIndex> out;
        for (auto it = rope.begin(); it != rope.end(); ++it)
            out.push_back(it.leaf());
        return out;
    }();
    ASSERT_EQ(leaves.size(), 4u);
    struct Case {
        uint64_t pos;
        size_t leaf;
        uint64_t offset;
        bool found;
    };
    // Position 3 is both the end of the retain and the start of the values. The later item wins
    // with offset 0, and the pure delete in between is passed over because it has no data length.
    // Position 5 is the end: the last item answers with found unset, and past it the offset keeps
    // growing, 9 - 3 = 6, rather than stopping at the item's length.
    const Case cases[] = {
        {0, 1, 0, true}, {2, 1, 2, true},  {3, 3, 0, true},
        {4, 3, 1, true}, {5, 3, 2, false}, {9, 3, 6, false},
    };
    for (const Case& c : cases) {
        const std::optional<QueryResult> found = rope.query(c.pos);
        ASSERT_TRUE(found) << c.pos;
        EXPECT_EQ(found->cursor.leaf, leaves[c.leaf]) << c.pos;
        EXPECT_EQ(found->cursor.offset, c.offset) << c.pos;
        EXPECT_EQ(found->found, c.found) << c.pos;
    }
    // An empty rope has no leaf to name, so there is no result at all, unlike a position past the
    // end.
    EXPECT_FALSE(ListRope().query(0));
}

TEST(DeltaRopeItems, QueryDescendsThroughManyNodes) {
    ListRope rope;
    // Each turn adds 2 units of data, and its delete adds none, so the retain of turn i starts at
    // position 2 * i.
    for (int64_t i = 0; i < 300; ++i) {
        rope.push_retain(2, {i % 2 == 0});
        rope.push_delete(1);
    }
    expect_well_formed(rope);
    ASSERT_EQ(rope.data_len(), 600u);
    // An odd step lands on first and second units alike. Position 7, for example, is offset 1 in
    // the retain of turn 3, whose from_move is false.
    for (uint64_t pos = 0; pos < 600; pos += 7) {
        const QueryResult found = *rope.query(pos);
        EXPECT_TRUE(found.found);
        EXPECT_EQ(found.cursor.offset, pos % 2);
        EXPECT_EQ(rope.item(found.cursor.leaf).attr().from_move, (pos / 2) % 2 == 0) << pos;
    }
}

TEST(DeltaRopeItems, InsertAtJoinsIntoTheItemThereOrPlacesItBesideOrSplits) {
    struct Case {
        const char* name;
        std::vector<ListItem> rope;
        uint64_t pos;
        ListItem inserted;
        std::vector<ListItem> expected;
    };
    // Where the new item can join the one at the position, it does: 8, 9 put into 1, 2, 3 at
    // offset 1 give 1, 8, 9, 2, 3, and the deletes add up to 1 + 2 = 3. Otherwise the item is cut
    // around it, as when 6 + 3 values exceed 8. A cut Replace leaves its delete with the right
    // piece. A pure delete joins despite another from_move, and the item there keeps its mark.
    const Case cases[] = {
        {"retain inside a retain of equal attribute",
         {ListItem::retain(4)},
         2,
         ListItem::retain(3),
         {ListItem::retain(7)}},
        {"retain inside a replace splits it",
         {ListItem::insert(run_of({1, 2, 3}), {}, 2)},
         1,
         ListItem::retain(2),
         {ListItem::insert(run_of({1})), ListItem::retain(2),
          ListItem::insert(run_of({2, 3}), {}, 2)}},
        {"retain inside a retain of another attribute splits it",
         {ListItem::retain(4)},
         1,
         ListItem::retain(2, {true}),
         {ListItem::retain(1), ListItem::retain(2, {true}), ListItem::retain(3)}},
        {"values among values that fit",
         {ListItem::insert(run_of({1, 2, 3}), {}, 1)},
         1,
         ListItem::insert(run_of({8, 9}), {}, 2),
         {ListItem::insert(run_of({1, 8, 9, 2, 3}), {}, 3)}},
        {"values that do not fit",
         {ListItem::insert(run_of({1, 2, 3, 4, 5, 6}))},
         3,
         ListItem::insert(run_of({7, 8, 9})),
         {ListItem::insert(run_of({1, 2, 3})), ListItem::insert(run_of({7, 8, 9})),
          ListItem::insert(run_of({4, 5, 6}))}},
        {"a pure delete into a pure delete of another from_move",
         {ListItem::retain(1), ListItem::insert(Values{}, {true}, 2)},
         1,
         ListItem::pure_delete(3),
         {ListItem::retain(1), ListItem::insert(Values{}, {true}, 5)}},
        {"in front of a retain",
         {ListItem::retain(2), ListItem::retain(2, {true})},
         2,
         ListItem::insert(run_of({1})),
         {ListItem::retain(2), ListItem::insert(run_of({1})), ListItem::retain(2, {true})}},
        {"after the last retain",
         {ListItem::retain(2)},
         2,
         ListItem::insert(run_of({1})),
         {ListItem::retain(2), ListItem::insert(run_of({1}))}},
        {"joining the value before",
         {ListItem::retain(1), ListItem::insert(run_of({1}), {true})},
         1,
         ListItem::insert(run_of({2}), {true}),
         {ListItem::retain(1), ListItem::insert(run_of({2, 1}), {true})}},
        {"into an empty rope",
         {},
         0,
         ListItem::insert(run_of({2})),
         {ListItem::insert(run_of({2}))}},
    };
    for (const Case& c : cases) {
        ListRope rope = ListRope::from_items(c.rope);
        rope.insert_at(c.pos, c.inserted);
        // Checked before the items are compared, since a join or a split must also leave the tree
        // itself in order.
        expect_well_formed(rope);
        EXPECT_EQ(rope.items(), c.expected) << c.name << ": " << debug(rope);
    }
}

TEST(DeltaRopeItems, InsertAtTakesTextInPlaceOnlyIntoOwnedTextWithRoom) {
    TextDeltaRope rope;
    // Two bytes with room for 8, so "bc" fits between them. Its delete of 1 moves into the joined
    // item.
    rope.push_insert(StringSlice::owned("ad", 8));
    rope.insert_at(1, TextDeltaItem::insert(StringSlice::owned("bc"), {}, 1));
    EXPECT_EQ(rope.items(), std::vector{TextDeltaItem::insert(StringSlice::owned("abcd"), {}, 1)});
    // No room: placed between the text and its delete.
    rope.insert_at(4, TextDeltaItem::insert(StringSlice::owned("efghi")));
    EXPECT_EQ(rope.items(), (std::vector{TextDeltaItem::insert(StringSlice::owned("abcd")),
                                         TextDeltaItem::insert(StringSlice::owned("efghi")),
                                         TextDeltaItem::pure_delete(1)}));
    // The attribute differs, so the text is cut even though a byte would fit: "a", "x", "bcd",
    // "efghi" and the delete make five.
    rope.insert_at(1, TextDeltaItem::insert(StringSlice::owned("x"), kBoldTrue));
    EXPECT_EQ(rope.size(), 5u) << debug(rope);
    // The data length is 4 + 5 + 1 = 10. A position beyond it stops the program, with no padding.
    EXPECT_DEATH(rope.insert_at(20, TextDeltaItem::retain(1)), "past the end");
}

TEST(DeltaRopeItems, InsertValuePadsPastTheEnd) {
    const TestElem anchor{TestAnchor{3}};
    ElemRope rope;
    // The rope is empty, so a retain of 2 is put in first to reach the position.
    rope.insert_value(2, anchor);
    EXPECT_EQ(rope.items(), (std::vector{ElemItem::retain(2), ElemItem::insert(anchor)}));
    // Position 1 lies inside that padding, which is cut into 1 + 1 around the new anchor.
    rope.insert_value(1, TestElem{TestAnchor{4}});
    EXPECT_EQ(rope.items(),
              (std::vector{ElemItem::retain(1), ElemItem::insert(TestElem{TestAnchor{4}}),
                           ElemItem::retain(1), ElemItem::insert(anchor)}));
    // The length is now 1 + 1 + 1 + 1 = 4, so the position is exactly the end and no padding is
    // needed. The equal anchor in front of it doesn't join, which gives five items.
    rope.insert_value(4, anchor);
    EXPECT_EQ(rope.size(), 5u);
    expect_well_formed(rope);
}

TEST(DeltaRopeItems, BuilderJoinsIntoTheLastItem) {
    ListDeltaRopeBuilder<VornValue> builder;
    // The lengths 2, 0 and 1 end up in one retain of 3, and the two runs with equal from_move in
    // one run of three values.
    builder.retain(2)
        .retain(0)
        .retain(1)
        .insert(run_of({1, 2}), {true})
        .insert(run_of({3}), {true});
    // The empty run leaves nothing behind. The 4 comes without from_move, so it can't join the run
    // before it and starts a new item.
    builder.insert(Values{}).insert(run_of({4}));
    // Goes into the insert just made, as its delete count. The delete of 3 in the next line
    // follows a retain and so stands alone.
    builder.delete_(3).delete_(0);
    builder.retain(1, {true}).delete_(3);
    EXPECT_EQ(std::move(builder).build().items(),
              (std::vector{ListItem::retain(3), ListItem::insert(run_of({1, 2, 3}), {true}),
                           ListItem::insert(run_of({4}), {}, 3), ListItem::retain(1, {true}),
                           ListItem::pure_delete(3)}));
    ListDeltaRopeBuilder<VornValue> full;
    // The run is full at 8 values, so the ninth opens a second item.
    full.insert(run_of({1, 2, 3, 4, 5, 6, 7, 8})).insert(run_of({9}));
    EXPECT_EQ(std::move(full).build().size(), 2u);
    TextDeltaRopeBuilder text;
    // The bold retains add up to 3 and the plain one stays apart. "ab" has room for 8 bytes and
    // takes in "c".
    text.retain(2, kBoldTrue)
        .retain(1, kBoldTrue)
        .retain(1)
        .insert(StringSlice::owned("ab", 8))
        .insert(StringSlice::owned("c"));
    EXPECT_EQ(std::move(text).build().items(),
              (std::vector{TextDeltaItem::retain(3, kBoldTrue), TextDeltaItem::retain(1),
                           TextDeltaItem::insert(StringSlice::owned("abc"))}));
}

TEST(DeltaRopeItems, ValueChunksHoldEightValuesEach) {
    std::vector<VornValue> values;
    for (int64_t i = 0; i < 17; ++i)
        values.push_back(VornValue::from_i64(i));
    const auto runs = list_values_to_delta_runs<VornValue>(values);
    // 17 values are cut into 8 + 8 + 1, and the last run holds only the value 16.
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[0].size(), 8u);
    EXPECT_EQ(runs[2], run_of({16}));
    // No values give no runs, rather than a single empty one.
    EXPECT_TRUE(list_values_to_delta_runs<VornValue>(std::vector<VornValue>{}).empty());
}

TEST(DeltaRopeItems, DebugForms) {
    EXPECT_EQ(debug(Len{1, 3, 2}), "Len { data_len: 1, delta_len: 3, old_len: 2 }");
    EXPECT_EQ(debug(ListDeltaMeta{}), "ListDeltaMeta { from_move: false }");
    EXPECT_EQ(debug(kBoldTrue), "TextMeta({\"bold\": Bool(true)})");
    EXPECT_EQ(debug(StringSlice::owned("a\"b")), "StringSlice { bytes: \"a\\\"b\" }");
    // A window prints only the bytes it covers, not the whole buffer: 1-4 of "xabc" is "abc".
    EXPECT_EQ(debug(shared_text(make_block("xabc"), 1, 4)), "StringSlice { bytes: \"abc\" }");
    EXPECT_EQ(debug(run_of({1, 2})), "ArrayVec { vec: [I64(1), I64(2)] }");
    EXPECT_EQ(
        debug(ListRope::from_items({ListItem::retain(3), ListItem::insert(run_of({7}), {}, 2)})),
        "[Retain { len: 3, attr: ListDeltaMeta { from_move: false } }, Replace { value: "
        "ArrayVec { vec: [I64(7)] }, attr: ListDeltaMeta { from_move: false }, delete: 2 }]");
    // Empty attributes are printed as well, and so is a delete of 0, so each item shows the same
    // fields whatever it holds.
    EXPECT_EQ(debug(TextDeltaRope::from_items({TextDeltaItem::retain(1, kBoldTrue),
                                               TextDeltaItem::insert(StringSlice::owned("hi"))})),
              "[Retain { len: 1, attr: TextMeta({\"bold\": Bool(true)}) }, Replace { value: "
              "StringSlice { bytes: \"hi\" }, attr: TextMeta({}), delete: 0 }]");
    EXPECT_EQ(debug(ElemRope::from_items(
                  {ElemItem::retain(3), ElemItem::insert(TestElem{TestAnchor{1}})})),
              "[Retain { len: 3, attr: () }, Replace { value: Anchor(1), attr: (), delete: 0 }]");
    EXPECT_EQ(debug(ListRope()), "[]");
    EXPECT_EQ(
        debug_alt(ListItem::retain(2)),
        "Retain {\n    len: 2,\n    attr: ListDeltaMeta {\n        from_move: false,\n    },\n}");
}

}  // namespace
}  // namespace vorn::delta_test
