// Container states of every kind through one type (emptiness, whole-state diffs, diffs and
// local ops dispatched by kind), and the questions a wrapper answers from an entry's value part
// before, and after, its state is decoded.
#include <gtest/gtest.h>

#include "container_store_test_support.h"

namespace vorn::store_test {
namespace PENLOFT_FILE_LOCAL {

// Checks container states through their common type, and wrappers both as read from bytes and
// after decoding. lazy_filled encodes a state made by Doc::filled and reads the bytes back, and
// Lazy keeps the resulting wrapper with the Doc and index that later questions need. Several tests
// ask their questions on the entry as read, call decode_state and ask again, expecting the same
// answers. The order of calls matters, because some questions decode part or all of the entry
// while answering, and the tests check which form is left behind.
struct Lazy {
    Doc doc;
    ContainerIdx idx;
    ContainerWrapper wrapper;
};

// A filled state of the kind, written and read back as a wrapper that holds only the header.
// A movable list also holds an item that shows nothing, between its first two elements.
Lazy lazy_filled(ContainerType kind) {
    Doc doc;
    const ContainerIdx idx = doc.root("c", kind);
    ContainerState state = doc.filled(idx);
    // get returns null for a state of another kind, so only a movable list gets the extra item.
    // Its id belongs to peer kPeer + 1 and so cannot clash with an id given out by filled.
    if (MovableListState* list = state.get<MovableListState>()) {
        list->insert_list_item(1, IdFull{kPeer + 1, 100, 100});
    }
    const kv::SharedBytes bytes = ContainerWrapper(std::move(state), *doc.arena).encode();
    auto wrapper = ContainerWrapper::new_from_bytes(bytes);
    // The ASSERT macros need a function that returns void, so a failed read ends the run through
    // fatal instead.
    if (!wrapper) fatal("a written entry reads back");
    return Lazy{std::move(doc), idx, std::move(*wrapper)};
}

void decode_state(Lazy& lazy) {
    ASSERT_TRUE(decode_container_state(lazy.wrapper, lazy.idx, lazy.doc.config.text_styles, kPeer));
}

TEST(ContainerState, NewStatesAreEmptyExceptCountersAndUnknowns) {
    for (const ContainerType kind : kKinds) {
        SCOPED_TRACE(to_string(kind));
        Doc doc;
        const ContainerIdx idx = doc.root("c", kind);
        const ContainerState fresh(idx, doc.config.text_styles, kPeer);
        EXPECT_EQ(fresh.idx(), idx);
        // A new counter already has a value, 0, and an unknown state is not reported as empty
        // either, so both are excluded here.
        const bool counts_empty = kind != ContainerType::Counter && !kind.is_unknown();
        EXPECT_EQ(fresh.is_empty(), counts_empty);
        EXPECT_EQ(fresh.get_value(), kind.is_unknown() ? VornValue::null() : default_value(kind));
        // This holds for the unknown kind too, although filled applies no op to it, because such a
        // state is not empty even when new.
        EXPECT_FALSE(doc.filled(idx).is_empty());
    }
}

TEST(ContainerState, WholeStateDiffHasTheKindsForm) {
    struct Case {
        ContainerType kind;
        size_t diff_index;  // in ResolvedDiff
    };
    const Case cases[] = {
        {ContainerType::List, 0},       {ContainerType::MovableList, 0},
        {ContainerType::Text, 1},       {ContainerType::Map, 2},
        {ContainerType::Tree, 3},       {ContainerType::Counter, 4},
        {ContainerType::unknown(9), 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(to_string(c.kind));
        Doc doc;
        ContainerState state = doc.filled(doc.root("c", c.kind));
        const ResolvedDiff diff = state.to_diff(*doc.arena);
        // Pins the order of the alternatives in ResolvedDiff. List and movable list share index 0,
        // so their diffs have the same form.
        EXPECT_EQ(diff.index(), c.diff_index);
        EXPECT_EQ(is_empty(diff), c.kind.is_unknown());
    }
    Doc doc;
    ContainerState counter = doc.filled(doc.root("n", ContainerType::Counter));
    // The whole-state diff is the total of the two filled ops, 2.5 - 0.25 = 2.25, not the last
    // increment.
    EXPECT_EQ(counter.to_diff(*doc.arena), ResolvedDiff(CounterDiff{2.25}));
}

TEST(ContainerState, CounterAddsEveryDiffAndReportsIt) {
    Doc doc;
    ContainerState counter(doc.root("n", ContainerType::Counter), doc.config.text_styles, kPeer);
    for (int i = 0; i < 2; ++i) {
        const auto reported =
            counter.apply_diff_and_convert(CounterDiff{2.5}, *doc.arena, DiffCalcMode::Import);
        ASSERT_TRUE(reported);
        // The reported diff is the increment and not the new total: in the second round the state
        // reaches 5.0 and the report is still 2.5.
        EXPECT_EQ(*reported, ResolvedDiff(CounterDiff{2.5}));
    }
    EXPECT_EQ(counter.get_value(), VornValue::from_double(5.0));
    // The mode makes no difference to the sum: a checkout diff is added like an import, 5.0 - 1.0
    // = 4.0.
    ASSERT_TRUE(counter.apply_diff(CounterDiff{-1.0}, *doc.arena, DiffCalcMode::Checkout));
    EXPECT_EQ(counter.get_value(), VornValue::from_double(4.0));
}

TEST(ContainerState, ListDiffThatDoesNotFitIsRefusedUnchanged) {
    Doc doc;
    ContainerState list = doc.filled(doc.root("l", ContainerType::List));
    const VornValue before = list.get_value();
    // The filled list has four elements, so retaining 40 runs past its end before the delete is
    // reached.
    const Delta too_long{{SeqRetain{40, {}}, SeqDelete{1, {}}}};
    const auto applied = list.apply_diff(too_long, *doc.arena, DiffCalcMode::Checkout);
    ASSERT_FALSE(applied);
    EXPECT_NE(applied.error().get<VornError::Unknown>(), nullptr);
    EXPECT_FALSE(list.apply_diff_and_convert(too_long, *doc.arena, DiffCalcMode::Checkout));
    // Compared after both entry points have refused the delta, so neither may apply a part of it
    // before failing.
    EXPECT_EQ(list.get_value(), before);
}

TEST(ContainerState, LocalOpsReachTheirKind) {
    Doc doc;
    const ContainerIdx map_idx = doc.root("m", ContainerType::Map);
    ContainerState map = doc.filled(map_idx);
    EXPECT_EQ(map.get_value(), VornValue::from_map({{"a", num(1)}, {"b", str("x")}}));
    const ContainerID child = ContainerID::normal(kPeer, 40, ContainerType::Text);
    doc.apply(map, MapSet{InternalString("c"), VornValue::from_container(child)});
    // Applied by hand and not through doc.apply, which drops the result that this test is about.
    // Counter and lamport 50 lie past the ids used so far, so the write is newer than the one that
    // set the child.
    const LocalOpContent overwrite = MapSet{InternalString("c"), num(3)};
    const Op op = doc.arena->convert_op_content(overwrite, 50, map_idx);
    const auto removed = map.apply_local_op(overwrite, op, IdFull{kPeer, 50, 50});
    ASSERT_TRUE(removed);
    // Overwriting a value that is a container reports that container as removed.
    EXPECT_EQ(*removed, std::vector<ContainerID>{child});

    ContainerState text = doc.filled(doc.root("t", ContainerType::Text));
    EXPECT_EQ(text.get_value(), str("h\xC3\xA9llo w\xF0\x9F\x99\x82rld"));
    ContainerState movable = doc.filled(doc.root("v", ContainerType::MovableList));
    EXPECT_EQ(movable.get_value(), VornValue::from_list({num(9), str("c"), str("a")}));
    ContainerState tree = doc.filled(doc.root("r", ContainerType::Tree));
    // The deleted node c is still counted among the ids, next to a and b.
    EXPECT_EQ(tree.get<TreeState>()->node_ids().size(), 3u);
    EXPECT_EQ(tree.get<MapState>(), nullptr);
}

TEST(ContainerWrapper, MapLengthDecodesOnlyTheValuePart) {
    Lazy lazy = lazy_filled(ContainerType::Map);
    EXPECT_EQ(lazy.wrapper.map_len(lazy.idx, kPeer), 2u);
    // Asking for the length fills the cached value part but leaves the entry in its encoded form,
    // so encoded() is still there to look into.
    EXPECT_FALSE(lazy.wrapper.is_state_decoded());
    ASSERT_NE(lazy.wrapper.encoded(), nullptr);
    EXPECT_NE(lazy.wrapper.encoded()->value, nullptr);
    EXPECT_EQ(lazy.wrapper.map_get("b", lazy.idx, kPeer), str("x"));
    // A deleted key gives no value at all, not a null value, and this must stay so once the state
    // is decoded.
    EXPECT_EQ(lazy.wrapper.map_get("gone", lazy.idx, kPeer), std::nullopt);
    decode_state(lazy);
    EXPECT_EQ(lazy.wrapper.map_len(lazy.idx, kPeer), 2u);
    EXPECT_EQ(lazy.wrapper.map_get("b", lazy.idx, kPeer), str("x"));
    EXPECT_EQ(lazy.wrapper.map_get("gone", lazy.idx, kPeer), std::nullopt);
}

TEST(ContainerWrapper, TreeValueDecodesTheWholeTree) {
    Lazy lazy = lazy_filled(ContainerType::Tree);
    const auto value = lazy.wrapper.get_value(lazy.idx, kPeer);
    ASSERT_TRUE(value);
    // Unlike a map question, asking for a tree's value decodes the full state, after which the
    // wrapper has no encoded form left.
    EXPECT_TRUE(lazy.wrapper.is_state_decoded());
    EXPECT_EQ(lazy.wrapper.encoded(), nullptr);
    EXPECT_EQ(value->as_list().size(), 1u) << "one live node at the top level";
}

TEST(ContainerWrapper, ListPositionsCountVisibleElements) {
    for (const ContainerType kind : {ContainerType::List, ContainerType::MovableList}) {
        SCOPED_TRACE(to_string(kind));
        Lazy lazy = lazy_filled(kind);
        // The read-only call is used so that the first pass of the loop below still meets an
        // undecoded entry.
        const VornValue value = *lazy.wrapper.get_value_readonly(lazy.idx, kPeer);
        const size_t len = value.as_list().size();
        // Five items were inserted into the list and one deleted, leaving 4. The movable list has
        // 3 elements, and the hidden item from lazy_filled must not be counted.
        EXPECT_EQ(len, kind == ContainerType::List ? 4u : 3u);
        for (int decoded = 0; decoded < 2; ++decoded) {
            EXPECT_EQ(lazy.wrapper.list_len(lazy.idx, kPeer), len);
            // The index equal to the length is the first one outside the list.
            EXPECT_EQ(lazy.wrapper.list_get(len, lazy.idx, kPeer), std::nullopt);
            for (size_t i = 0; i < len; ++i)
                EXPECT_EQ(lazy.wrapper.list_get(i, lazy.idx, kPeer), value.as_list()[i]);
            // Switches the second pass to the decoded state. At the end of that pass it runs on an
            // entry that is already decoded, which must succeed as well.
            decode_state(lazy);
        }
    }
}

TEST(ContainerWrapper, MapValueIsBuiltOnceAndReadOnlyKeepsNothing) {
    Lazy lazy = lazy_filled(ContainerType::Map);
    // The value part has to be decoded first, or there would be no cached map to point at. The
    // pointer is read again after the later calls, so they must leave the entry undecoded and this
    // cache in place.
    ASSERT_TRUE(lazy.wrapper.decode_value(lazy.idx, kPeer));
    const auto* cached = lazy.wrapper.encoded()->value->value.get<CachedValue::Map>();
    ASSERT_NE(cached, nullptr);

    const auto readonly = lazy.wrapper.get_value_readonly(lazy.idx, kPeer);
    // The read-only call returned a value but did not store it, while the get_value call that
    // follows does.
    EXPECT_FALSE(cached->map_value.has_value());
    const auto first = lazy.wrapper.get_value(lazy.idx, kPeer);
    ASSERT_TRUE(cached->map_value.has_value());
    const auto second = lazy.wrapper.get_value(lazy.idx, kPeer);
    EXPECT_EQ(*first, *second);
    EXPECT_EQ(*readonly, *first);
    // Comparing addresses shows that both results refer to one map, which equal copies would not.
    EXPECT_EQ(&first->as_map(), &second->as_map()) << "the kept value is shared";
}

TEST(ContainerWrapper, ReadOnlyValueLeavesAnUndecodedEntryAsItWas) {
    for (const ContainerType kind : kKinds) {
        SCOPED_TRACE(to_string(kind));
        Lazy lazy = lazy_filled(kind);
        const auto value = lazy.wrapper.get_value_readonly(lazy.idx, kPeer);
        ASSERT_TRUE(value);
        EXPECT_FALSE(lazy.wrapper.is_value_decoded());
        // Asked last, because this call may decode and keep things that the check above must find
        // untouched.
        EXPECT_EQ(lazy.wrapper.get_value(lazy.idx, kPeer), *value);
    }
}

TEST(ContainerWrapper, TextLengthsInEveryUnitBeforeAndAfterDecoding) {
    struct Case {
        std::string text;
        uint64_t utf8;
        uint64_t unicode;
        uint64_t utf16;
    };
    // One character each of 1, 2 and 4 bytes: 7 bytes and 3 code points. In UTF-16 the last one
    // needs a surrogate pair, which gives 1 + 1 + 2 = 4 units.
    const std::string mixed = "a\xC3\xA9\xF0\x9F\x99\x82";
    // The longer texts are counted eight bytes at a time, their characters across words.
    const Case cases[] = {
        {mixed, 7, 3, 4},
        {mixed + mixed + mixed + "bcd", 24, 12, 15},
        {"abcdef\xF0\x9F\x99\x82ghijklmn", 18, 15, 16},
        {"\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC", 18, 6, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Doc doc;
        const ContainerIdx idx = doc.root("t", ContainerType::Text);
        ContainerState text(idx, doc.config.text_styles, kPeer);
        // An insert states its length in code points, so the expected unicode count is also an
        // input here.
        doc.apply(text, LocalOpContent::InsertText{c.text, static_cast<uint32_t>(c.unicode), 0});
        auto lazy = ContainerWrapper::new_from_bytes(
            ContainerWrapper(std::move(text), *doc.arena).encode());
        ASSERT_TRUE(lazy);
        for (int decoded = 0; decoded < 2; ++decoded) {
            EXPECT_EQ(lazy->text_len_utf8(idx, kPeer), c.utf8);
            EXPECT_EQ(lazy->text_len_unicode(idx, kPeer), c.unicode);
            EXPECT_EQ(lazy->text_len_utf16(idx, kPeer), c.utf16);
            // In the first pass the three lengths must have been answered without decoding the
            // state. The second pass asks the decoded state.
            EXPECT_EQ(lazy->is_state_decoded(), decoded == 1);
            ASSERT_TRUE(decode_container_state(*lazy, idx, doc.config.text_styles, kPeer));
        }
    }
}

TEST(ContainerWrapper, QuestionsOfAnotherKindOnAnUndecodedEntryFindNothing) {
    Lazy lazy = lazy_filled(ContainerType::Counter);
    EXPECT_EQ(lazy.wrapper.map_get("a", lazy.idx, kPeer), std::nullopt);
    EXPECT_EQ(lazy.wrapper.map_len(lazy.idx, kPeer), 0u);
    EXPECT_EQ(lazy.wrapper.list_len(lazy.idx, kPeer), 0u);
    // A text length of another kind is absent, whereas the map and list lengths are 0.
    EXPECT_EQ(lazy.wrapper.text_len_unicode(lazy.idx, kPeer), std::nullopt);
}

TEST(ContainerWrapperDeathTest, EncodingAnUnflushedUndecodedEntryIsFatal) {
    Lazy lazy = lazy_filled(ContainerType::Map);
    // An undecoded entry can only be written from the bytes it was read from. Marking it unflushed
    // says those bytes are out of date, so encode stops.
    lazy.wrapper.set_flushed(false);
    EXPECT_DEATH(lazy.wrapper.encode(), "lazy container should be flushed");
}

TEST(ContainerWrapperDeathTest, MapQuestionOfADecodedListIsFatal) {
    Lazy lazy = lazy_filled(ContainerType::List);
    // Decoding is what makes the mismatch fatal: on an undecoded entry the same kind of question
    // is answered with 0.
    decode_state(lazy);
    EXPECT_DEATH(lazy.wrapper.map_len(lazy.idx, kPeer), "a question of another kind");
}

}  // namespace
}  // namespace vorn::store_test
