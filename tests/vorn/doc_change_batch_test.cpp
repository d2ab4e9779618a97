// Change batches: a second change for a container comes back, the length check refuses sums
// past 64 bits, public changes become internal deltas with a fixed number of items, a run of
// sibling tree nodes is re-positioned in one batch, and an event recorded on one document,
// pushed into a batch and applied to an equal second document, gives the first one's values.
#include <functional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "doc_import_test_support.h"
#include "vorn/doc/change_batch.h"
#include "vorn/doc/doc_subscriptions.h"

namespace vorn {
namespace PENLOFT_FILE_LOCAL {

using namespace doc_test;
using namespace doc_import_test;
using event::ChangeBatch;
using event::ContainerDiffView;
using event::Diff;
using event::diff_to_internal;
using event::DocEvent;
using event::ListDelete;
using event::ListInsert;
using event::ListRetain;
using event::TreeChange;
using event::UnknownChange;
using ListItems = std::vector<event::ListDeltaItem>;
using PosUnit = TextHandler::PosUnit;

// Follows a public change batch along its path: push collects one diff per container, check adds
// up lengths, to_internal converts, and apply_diff writes the result through a document.
// Conversions are checked by printing the resulting rope as a short shape string, which shows
// where neighbouring items were joined. The last tests use whole documents, where an event has to
// be turned into an owned batch during delivery before it can be applied elsewhere.
constexpr uint64_t kMax = ~uint64_t{0};

template <class T>
T ok(Result<T, VornError> result) {
    if (!result) ADD_FAILURE() << debug(result.error());
    // After a failure has been noted, value() on the failed result throws, which ends the test
    // here instead of letting it go on with a made-up value.
    if constexpr (!std::is_void_v<T>) return std::move(result).value();
}

StyleMap bold() {
    return StyleMap{{"bold", VornValue::from_bool(true)}};
}

// Gives the values 0 to n - 1 in a single insert, so any split seen in the result was made by the
// conversion.
ListInsert ints(int n, bool from_move = false) {
    ListInsert insert{{}, from_move};
    for (int i = 0; i < n; ++i)
        insert.insert.emplace_back(VornValue::from_i64(i));
    return insert;
}

// One letter per item: r<len> a retain, v<values>d<deleted> a replace; "m" marks from_move.
std::string list_shape(const ListDeltaRope<VornValue>& rope) {
    // Two values that also delete five old ones print as "v2d5", and a plain delete of three as
    // "v0d3". Items are parted by spaces, so joined and separate items read differently.
    std::string out;
    for (const auto& item : rope) {
        if (!out.empty()) out += ' ';
        if (const auto* retain = item.as_retain()) {
            out += fmt::format("r{}", retain->len);
        } else {
            const auto& replace = *item.as_replace();
            out += fmt::format("v{}d{}{}", replace.value.size(), replace.delete_,
                               replace.attr.from_move ? "m" : "");
        }
    }
    return out;
}

// r<len> a retain, '<text>'d<deleted> a replace; "*" marks styled items.
std::string text_shape(const TextDeltaRope& rope) {
    // Styled text "ab" that also deletes two units prints as "'ab'd2*". A plain delete has empty
    // text, as in "''d5", and an empty rope gives an empty string.
    std::string out;
    for (const TextDeltaItem& item : rope) {
        if (!out.empty()) out += ' ';
        if (const auto* retain = item.as_retain()) {
            out += fmt::format("r{}{}", retain->len, retain->attr.map.empty() ? "" : "*");
        } else {
            const auto& replace = *item.as_replace();
            out += fmt::format("'{}'d{}{}", replace.value.as_str(), replace.delete_,
                               replace.attr.map.empty() ? "" : "*");
        }
    }
    return out;
}

TEST(ChangeBatchPush, SecondChangeForAContainerComesBack) {
    const ContainerID text = ContainerID::new_root("t", ContainerType::Text);
    const ContainerID counter = ContainerID::new_root("c", ContainerType::Counter);
    ChangeBatch batch;
    // An empty return means the change was taken. A change that comes back was not stored.
    EXPECT_FALSE(batch.push(text, std::vector<TextDelta>{TextDeltaInsert{"a", {}}}));
    EXPECT_FALSE(batch.push(counter, 1.0));
    // What comes back is the new change, 2.0, and not the text change stored first; the checks
    // below confirm that the order and the stored change did not move.
    const std::optional<Diff> back = batch.push(text, 2.0);
    ASSERT_TRUE(back);
    EXPECT_EQ(std::get<double>(*back), 2.0);
    EXPECT_EQ(batch.order(), (std::vector{text, counter}));
    ASSERT_EQ(batch.changes().size(), 2u);
    EXPECT_TRUE(std::holds_alternative<std::vector<TextDelta>>(batch.changes().at(text)));
}

TEST(ChangeBatchCheck, SumsOfRetainsAndDeletesMustFitPerContainer) {
    const ContainerID text = ContainerID::new_root("t", ContainerType::Text);
    const ContainerID list = ContainerID::new_root("l", ContainerType::List);
    struct Case {
        const char* name;
        std::vector<std::pair<ContainerID, Diff>> changes;
        bool fails;
    };
    // The sum is kept in 64 bits, where the largest value plus 1 would wrap round to 0 and look
    // harmless. The largest value on its own still fits, inserts are left out of the sum, and
    // separate containers are not added together.
    const std::vector<Case> cases = {
        {"text retain max then delete 1",
         {{text, std::vector<TextDelta>{TextDeltaRetain{kMax, {}}, TextDeltaDelete{1}}}},
         true},
        {"list retain max then delete 1",
         {{list, ListItems{ListRetain{kMax}, ListDelete{1}}}},
         true},
        {"two deletes past max", {{list, ListItems{ListDelete{kMax}, ListDelete{1}}}}, true},
        {"retain max alone",
         {{text, std::vector<TextDelta>{TextDeltaRetain{kMax, bold()}}}},
         false},
        {"inserts add nothing",
         {{text, std::vector<TextDelta>{TextDeltaRetain{kMax, {}}, TextDeltaInsert{"abc", {}}}},
          {list, ListItems{ListRetain{kMax}, ints(3)}}},
         false},
        {"each container sums on its own",
         {{text, std::vector<TextDelta>{TextDeltaRetain{kMax, {}}}},
          {list, ListItems{ListRetain{kMax}}}},
         false},
        {"other kinds pass",
         {{ContainerID::new_root("c", ContainerType::Counter), 1e300},
          {ContainerID::new_root("m", ContainerType::Map), event::MapDelta{}}},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChangeBatch batch;
        for (const auto& [id, diff] : c.changes)
            EXPECT_FALSE(batch.push(id, diff));
        const auto checked = batch.check();
        if (!c.fails) {
            // The message on the right is evaluated only when the expectation fails, so error() is
            // not called on a good result.
            EXPECT_TRUE(checked) << debug(checked.error());
            continue;
        }
        ASSERT_FALSE(checked);
        // The true sum has no 64-bit form, so the error gives the largest value both as position
        // and as length, whichever items overflowed.
        EXPECT_EQ(checked.error(), VornError(VornError::OutOfBound{kMax, kMax, "apply_diff"}));
        EXPECT_EQ(checked.error().message(),
                  "Index out of bound. The given pos is 18446744073709551615, but the length is "
                  "18446744073709551615. apply_diff");
    }
}

TEST(ChangeBatchCheck, RefusedBatchAppliesNothing) {
    const VornDoc doc = auto_doc();
    const CounterHandler counter = get_counter(doc, "c");
    ChangeBatch batch;
    // The counter's change is fine and stands first in the order. It must still not be applied,
    // which shows that the whole batch is checked before the first write.
    EXPECT_FALSE(batch.push(counter.id(), 1.0));
    EXPECT_FALSE(batch.push(get_text(doc, "t").id(),
                            std::vector<TextDelta>{TextDeltaRetain{kMax, {}}, TextDeltaDelete{1}}));
    EXPECT_FALSE(apply_diff(doc, std::move(batch)));
    EXPECT_EQ(counter.get_value(), VornValue::from_double(0));
    // No pending op means the refusal also left nothing for a later commit to pick up.
    EXPECT_EQ(doc.pending_txn_len(), 0u);
}

TEST(DiffToInternal, ListItemsMergeByTheirRules) {
    struct Case {
        const char* name;
        ListItems items;
        const char* shape;
    };
    // A run holds up to 8 values. An insert joins the one before it if both fit and their move
    // flags agree: 4 + 3 makes one run of 7, while 6 + 3 would be 9, so the second stays whole in
    // a new item and does not top up the first. Deletes join the replace before them whatever its
    // flag.
    const std::vector<Case> cases = {
        {"20 values in runs of 8", {ints(20)}, "v8d0 v8d0 v4d0"},
        {"3 after 4 join", {ints(4), ints(3)}, "v7d0"},
        {"3 after 6 do not fit", {ints(6), ints(3)}, "v6d0 v3d0"},
        {"move flags differ", {ints(4, true), ints(3)}, "v4d0m v3d0"},
        {"same move flag joins", {ints(2, true), ints(2, true)}, "v4d0m"},
        {"delete joins the last replace", {ints(2), ListDelete{5}}, "v2d5"},
        {"delete joins a moved replace", {ints(2, true), ListDelete{1}}, "v2d1m"},
        {"values join a delete", {ListDelete{5}, ints(2)}, "v2d5"},
        {"retains join", {ListRetain{3}, ListRetain{2}, ListDelete{1}, ListDelete{2}}, "r5 v0d3"},
        {"zero lengths leave no trace",
         {ListRetain{0}, ListDelete{0}, ListInsert{}, ListRetain{1}, ListDelete{0}},
         "r1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The rope type is asserted first, because the std::get below would otherwise throw and
        // hide which case went wrong.
        const ResolvedDiff diff = diff_to_internal(c.items);
        ASSERT_TRUE(std::holds_alternative<ListDeltaRope<VornValue>>(diff));
        EXPECT_EQ(list_shape(std::get<ListDeltaRope<VornValue>>(diff)), c.shape);
    }
}

TEST(DiffToInternal, ListValuesKeepOrderAndChildrenBecomeReferences) {
    const VornDoc doc = auto_doc();
    const Handler child = ok(get_map(doc, "m").insert_container("k", MapHandler::new_detached()));
    ListInsert insert;
    // Plain values stand on both sides of the child, so a conversion that handled containers apart
    // from values would show up as a changed order.
    insert.insert = {VornValue::from_str("a"), VornContainer(child), VornValue::from_i64(3)};
    const ResolvedDiff diff = diff_to_internal(ListItems{insert});
    const auto& rope = std::get<ListDeltaRope<VornValue>>(diff);
    ASSERT_EQ(rope.size(), 1u);
    // Refers into the rope held by the local `diff`, which has to stay alive while the values are
    // read.
    const auto& values = rope.begin()->as_replace()->value;
    ASSERT_EQ(values.size(), 3u);
    EXPECT_EQ(values[0], VornValue::from_str("a"));
    EXPECT_EQ(values[1], VornValue::from_container(child.id()));
    EXPECT_EQ(values[2], VornValue::from_i64(3));
}

TEST(DiffToInternal, TextItemsMergeByTheirRules) {
    // Sizes chosen around the 32-byte limit: 10 + 10 is 20 and still fits, while 10 + 30 is 40 and
    // forces a new item.
    const std::string ten = "0123456789";
    const std::string thirty(30, 'x');
    struct Case {
        const char* name;
        std::vector<TextDelta> items;
        std::string shape;
    };
    // Text joins the item before it only where that item began as a delete, and only if the text
    // is plain and the total stays within 32 bytes. Two inserts in a row stay apart even when
    // their styles are equal. The other direction is freer: a delete joins the insert before it,
    // styled or not. Retains join when their styles match, with absent and empty styles taken as
    // equal.
    const std::vector<Case> cases = {
        {"equal styled retains join",
         {TextDeltaRetain{3, bold()}, TextDeltaRetain{2, bold()}},
         "r5*"},
        {"styled then plain retain",
         {TextDeltaRetain{3, bold()}, TextDeltaRetain{2, {}}},
         "r3* r2"},
        {"absent and empty styles are equal",
         {TextDeltaRetain{3, {}}, TextDeltaRetain{2, StyleMap{}}},
         "r5"},
        {"text fills a delete's room",
         {TextDeltaDelete{4}, TextDeltaInsert{ten, {}}},
         "'" + ten + "'d4"},
        {"past 32 bytes a new replace starts",
         {TextDeltaDelete{4}, TextDeltaInsert{ten, {}}, TextDeltaInsert{thirty, {}}},
         "'" + ten + "'d4 '" + thirty + "'d0"},
        {"within 32 bytes the room keeps taking text",
         {TextDeltaDelete{4}, TextDeltaInsert{ten, {}}, TextDeltaInsert{ten, {}}},
         "'" + ten + ten + "'d4"},
        {"styled text does not join a delete",
         {TextDeltaDelete{4}, TextDeltaInsert{ten, bold()}},
         "''d4 '" + ten + "'d0*"},
        {"two inserts stay two",
         {TextDeltaInsert{"ab", {}}, TextDeltaInsert{"cd", {}}},
         "'ab'd0 'cd'd0"},
        {"two styled inserts stay two",
         {TextDeltaInsert{"ab", bold()}, TextDeltaInsert{"cd", bold()}},
         "'ab'd0* 'cd'd0*"},
        {"delete joins an insert", {TextDeltaInsert{"ab", bold()}, TextDeltaDelete{2}}, "'ab'd2*"},
        {"delete after retain",
         {TextDeltaRetain{1, {}}, TextDeltaDelete{2}, TextDeltaDelete{3}},
         "r1 ''d5"},
        {"zero lengths and empty text leave no trace",
         {TextDeltaRetain{0, bold()}, TextDeltaDelete{0}, TextDeltaInsert{"", {}}},
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ResolvedDiff diff = diff_to_internal(c.items);
        ASSERT_TRUE(std::holds_alternative<TextDeltaRope>(diff));
        EXPECT_EQ(text_shape(std::get<TextDeltaRope>(diff)), c.shape);
    }
}

TEST(DiffToInternal, MapTreeCounterAndUnknown) {
    const ContainerID child = ContainerID::normal(7, 2, ContainerType::Text);
    event::MapDelta map;
    map.updated.emplace("gone", std::nullopt);
    map.updated.emplace("n", VornItem(VornValue::from_i64(4)));
    map.updated.emplace("a long key of many bytes",
                        VornItem(VornContainer(Handler::new_detached(ContainerType::Text))));
    // This child is given as a plain value holding a container id and not as a handler, and it has
    // to arrive as the same kind of reference.
    map.updated.emplace("child", VornItem(VornValue::from_container(child)));
    ResolvedMapDelta want;
    want.updated.emplace(InternalString("gone"), ResolvedMapValue{std::nullopt, {}});
    want.updated.emplace(InternalString("n"), ResolvedMapValue{VornValue::from_i64(4), {}});
    // The expected id comes from a second detached handler, so the comparison relies on detached
    // handlers of one kind reporting the same id.
    want.updated.emplace(
        InternalString("a long key of many bytes"),
        ResolvedMapValue{VornValue::from_container(Handler::new_detached(ContainerType::Text).id()),
                         {}});
    want.updated.emplace(InternalString("child"),
                         ResolvedMapValue{VornValue::from_container(child), {}});
    EXPECT_EQ(diff_to_internal(map), ResolvedDiff(want));

    const TreeDiff tree{
        {{TreeID{1, 0}, TreeDiffAction::Create{TreeParent::root(), 0, FractionalIndex()}}}};
    // The borrowed form refers to `tree`, which must outlive it, while the owned form holds its
    // own. The converted diff is equal either way.
    EXPECT_EQ(diff_to_internal(TreeChange::borrowed(tree)), ResolvedDiff(tree));
    EXPECT_EQ(diff_to_internal(TreeChange::owned(tree)), ResolvedDiff(tree));
    EXPECT_EQ(diff_to_internal(-2.5), ResolvedDiff(CounterDiff{-2.5}));
    EXPECT_EQ(diff_to_internal(UnknownChange{}), ResolvedDiff(UnknownDiff{}));
}

TEST(ChangeBatchToInternal, KeepsOrderAndConvertsEveryChange) {
    const ContainerID text = ContainerID::new_root("t", ContainerType::Text);
    const ContainerID counter = ContainerID::new_root("c", ContainerType::Counter);
    ChangeBatch batch;
    EXPECT_FALSE(batch.push(counter, 3.0));
    EXPECT_FALSE(batch.push(text, std::vector<TextDelta>{TextDeltaInsert{"hi", {}}}));
    // Conversion consumes the batch, hence the std::move; `batch` is not used again afterwards.
    const ApplyDiffBatch internal = std::move(batch).to_internal();
    EXPECT_EQ(internal.order, (std::vector{counter, text}));
    EXPECT_EQ(internal.diffs.at(counter), ResolvedDiff(CounterDiff{3}));
    EXPECT_EQ(text_shape(std::get<TextDeltaRope>(internal.diffs.at(text))), "'hi'd0");
}

// A run of sibling nodes given new position keys in one owned tree change, as a document model
// reorders them: the tree orders them by the new keys, and nothing else moves.
TEST(ChangeBatchApply, TreeSiblingsTakeNewPositionsInOneBatch) {
    const VornDoc doc = auto_doc();
    const TreeHandler tree = get_tree(doc, "tree");
    const TreeID parent = ok(tree.create_under(TreeParent::root()));
    std::vector<TreeID> kids;
    for (int i = 0; i < 4; ++i)
        kids.push_back(ok(tree.create_under(TreeParent::node(parent))));
    // A node outside the reordered group, there to show that the order of the roots is left alone.
    const TreeID outside = ok(tree.create_under(TreeParent::root()));
    // Closes the setup, so the pending count at the end covers just the moves.
    commit_with(doc, CommitOptions{});

    // The first three, reversed, after the fourth.
    const FractionalIndex last = *tree.get_position(kids[3]);
    // With no upper bound given, the three keys lie after the fourth child's key and rise from the
    // first to the third.
    const auto keys = FractionalIndex::generate_n_evenly(last, std::nullopt, 3);
    ASSERT_TRUE(keys);
    TreeDiff diff;
    // Pairs rising keys with falling children: the third child gets the first key, the second
    // child the second, and the first child the last. Behind the fourth child, which keeps its
    // key, they then read in reverse. Every move gives the index 0, so the order can come only
    // from the keys.
    for (size_t i = 0; i < 3; ++i) {
        const TreeID node = kids[2 - i];
        diff.diff.push_back({node, TreeDiffAction::Move{TreeParent::node(parent), 0, (*keys)[i],
                                                        TreeParent::node(parent), 0}});
    }
    ChangeBatch batch;
    EXPECT_FALSE(batch.push(tree.id(), TreeChange::owned(std::move(diff))));
    ok(apply_diff(doc, std::move(batch)));
    EXPECT_EQ(tree.children(TreeParent::node(parent)),
              (std::vector{kids[3], kids[2], kids[1], kids[0]}));
    EXPECT_EQ(tree.children(TreeParent::root()), (std::vector{parent, outside}));
    // The node takes the very key it was given; a key worked out afresh from the index would
    // differ.
    EXPECT_EQ(tree.get_position(kids[2]), (*keys)[0]);
    // Recorded as local moves.
    EXPECT_EQ(doc.pending_txn_len(), 3u);
}

// The public form of an event, owned, so that the batch outlives the delivery.
ChangeBatch batch_of(const DocEvent& e) {
    ChangeBatch batch;
    for (const ContainerDiffView& view : e.container_diffs) {
        // A copy, because the view belongs to the event and push takes the change over.
        Diff diff = view.diff;
        if (const auto* tree = std::get_if<TreeChange>(&diff))
            diff = TreeChange::owned(tree->get());
        // An event that named one container twice would get the second change back, and this
        // expectation would report it.
        EXPECT_FALSE(batch.push(*view.id, std::move(diff)));
    }
    return batch;
}

// Reads every root the cases use, so a change that landed in the wrong container is noticed too.
// Text is read as a delta to include its styles, and tree ids are removed because nodes created on
// the second document have ids of their own.
VornValue doc_value(const VornDoc& doc) {
    ValueMap out;
    out.emplace("m", get_map(doc, "m").get_deep_value());
    out.emplace("l", get_list(doc, "l").get_deep_value());
    out.emplace("t", get_text(doc, "t").get_delta());
    out.emplace("ml", get_movable_list(doc, "ml").get_deep_value());
    out.emplace("tr", without_ids(get_tree(doc, "tr").get_deep_value()));
    out.emplace("c", get_counter(doc, "c").get_value());
    return VornValue::from_map(std::move(out));
}

// Document a edits, b starts as its copy; the event of a's next commit, as a batch, brings b
// to a's values.
TEST(ChangeBatchApply, RecordedEventsRoundTripForEveryKind) {
    // `setup` runs before the documents are made equal and reaches the second one by import.
    // `step` runs while events are recorded and reaches it only as a batch.
    struct Case {
        const char* name;
        std::function<void(const VornDoc&)> setup;
        std::function<void(const VornDoc&)> step;
    };
    const std::vector<Case> cases = {
        {"map sets, deletes and a child with content",
         [](const VornDoc& a) {
             ok(get_map(a, "m").insert("old", VornValue::from_i64(1)));
             ok(get_map(a, "m").insert("keep", VornValue::from_str("k")));
         },
         [](const VornDoc& a) {
             const MapHandler m = get_map(a, "m");
             // Covers a removal, an overwrite and a new child in a single event. The text sits two
             // levels down, so its diff depends on the new map having been created first.
             ok(m.delete_("old"));
             ok(m.insert("keep", VornValue::from_str("k2")));
             const Handler child = ok(m.insert_container("child", MapHandler::new_detached()));
             ok(child.as_map()->insert("inner", VornValue::from_bool(true)));
             const Handler text =
                 ok(child.as_map()->insert_container("text", TextHandler::new_detached()));
             ok(text.as_text()->insert(0, "deep", PosUnit::Unicode));
         }},
        {"list inserts, deletes and a child",
         [](const VornDoc& a) {
             for (int64_t i = 0; i < 12; ++i)
                 ok(get_list(a, "l").insert(static_cast<uint64_t>(i), VornValue::from_i64(i)));
         },
         [](const VornDoc& a) {
             const ListHandler l = get_list(a, "l");
             ok(l.delete_(2, 3));
             // Each value is put in front of the previous one at position 4, so they end up as 109
             // down to 100. Ten values are more than one run of 8 can hold, so the insert has to
             // be split on its way through.
             for (int64_t i = 0; i < 10; ++i)
                 ok(l.insert(4, VornValue::from_i64(100 + i)));
             const Handler c = ok(l.insert_container(1, CounterHandler::new_detached()));
             ok(c.as_counter()->increment(4));
         }},
        {"child of a child created earlier",
         [](const VornDoc& a) {
             const Handler child =
                 ok(get_map(a, "m").insert_container("child", ListHandler::new_detached()));
             ok(child.as_list()->insert(0, VornValue::from_i64(1)));
         },
         [](const VornDoc& a) {
             // The child was made during setup, so the second document has it under the same id
             // through the import, and its diff applies without any remapping.
             const auto child = get_map(a, "m").get("child");
             ok(child->as_handler()->as_list()->insert(1, VornValue::from_i64(2)));
         }},
        {"text inserts, deletes, marks and unmarks",
         [](const VornDoc& a) {
             const TextHandler t = get_text(a, "t");
             ok(t.insert(0, "hello brave world", PosUnit::Unicode));
             ok(t.mark(0, 11, "bold", VornValue::from_bool(true), PosUnit::Unicode));
         },
         [](const VornDoc& a) {
             const TextHandler t = get_text(a, "t");
             // Leaves "he" and "o" bold with a gap between them. Deleting the six units from 5
             // removes " brave", and the insert then gives "hello, new world", in which the italic
             // range 7 to 12 covers "new w".
             ok(t.unmark(2, 4, "bold", PosUnit::Unicode));
             ok(t.delete_(5, 6, PosUnit::Unicode));
             ok(t.insert(5, ", new", PosUnit::Unicode));
             ok(t.mark(7, 12, "italic", VornValue::from_str("yes"), PosUnit::Unicode));
         }},
        {"movable list inserts, moves and deletes",
         [](const VornDoc& a) {
             for (int64_t i = 0; i < 6; ++i)
                 ok(get_movable_list(a, "ml").insert(static_cast<uint64_t>(i),
                                                     VornValue::from_i64(i)));
         },
         [](const VornDoc& a) {
             const MovableListHandler ml = get_movable_list(a, "ml");
             // After the first move the list starts 1, 2, 3, 4. The second takes 4 to position 1,
             // which gives 1, 4, 2, 3, so the delete at 2 removes the value 2, an item that was
             // not moved itself. Moves, a deletion and inserts thus meet in one event.
             ok(ml.move(0, 5));
             ok(ml.move(3, 1));
             ok(ml.delete_(2, 1));
             ok(ml.insert(0, VornValue::from_str("new")));
             const Handler t = ok(ml.insert_container(1, TextHandler::new_detached()));
             ok(t.as_text()->insert(0, "x", PosUnit::Unicode));
         }},
        {"tree creates, moves, deletes and meta writes",
         [](const VornDoc& a) {
             const TreeHandler tr = get_tree(a, "tr");
             const TreeID top = ok(tr.create_under(TreeParent::root()));
             const TreeID kid = ok(tr.create_under(TreeParent::node(top)));
             ok(tr.create_under(TreeParent::root()));
             ok(ok(tr.meta_map(kid)).insert("name", VornValue::from_str("kid")));
         },
         [](const VornDoc& a) {
             const TreeHandler tr = get_tree(a, "tr");
             // The first root is the one created first, with the child under it. The ids are read
             // back from the tree because the two functions of a case share nothing but the
             // document.
             const std::vector<TreeID> roots = *tr.children(TreeParent::root());
             const TreeID kid = (*tr.children(TreeParent::node(roots[0])))[0];
             // Has to happen before the old parent is deleted further down, or the child would be
             // deleted along with it.
             ok(tr.move_to(kid, TreeParent::node(roots[1]), 0));
             ok(ok(tr.meta_map(kid)).insert("name", VornValue::from_str("moved")));
             ok(tr.delete_node(roots[0]));
             // A node made under one that moved in the same event. The second document gives it a
             // new id, so the write to its meta map must be redirected there.
             const TreeID fresh = ok(tr.create_under(TreeParent::node(kid)));
             ok(ok(tr.meta_map(fresh)).insert("n", VornValue::from_i64(1)));
         }},
        {"counter adds", [](const VornDoc& a) { ok(get_counter(a, "c").increment(2)); },
         [](const VornDoc& a) { ok(get_counter(a, "c").increment(-3.5)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const VornDoc a = peer_doc(A);
        const VornDoc b = peer_doc(B);
        c.setup(a);
        // Committed before anyone subscribes, so the setup does not show up in the recorded event.
        commit_with(a, CommitOptions{});
        ASSERT_TRUE(import(b, updates_since(a, VersionVector())));
        // Equal values are the starting condition for replaying an event, so the case stops here
        // if the import did not provide them.
        ASSERT_EQ(doc_value(b), doc_value(a));

        // Lives outside the block because the callback fills it by reference, and the batches are
        // still needed once the subscription has ended with the block.
        std::vector<ChangeBatch> batches;
        {
            const Subscription sub = subscribe_document_events(
                a, [&](const DocEvent& e) { batches.push_back(batch_of(e)); });
            c.step(a);
            commit_with(a, CommitOptions{});
        }
        // One commit must give one event. With more, applying just the first would compare an
        // unfinished state.
        ASSERT_EQ(batches.size(), 1u);
        ok(apply_diff(b, std::move(batches[0])));
        commit_with(b, CommitOptions{});
        EXPECT_EQ(doc_value(b), doc_value(a));
    }
}

}  // namespace
}  // namespace vorn
