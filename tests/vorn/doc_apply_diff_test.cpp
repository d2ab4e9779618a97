// Replaying diff batches through handlers: the events of edits on one document, applied to a
// second that started equal, rebuild the same values; recreated containers and tree nodes are
// found through the remap table; wrong kinds, missing containers and detached documents fail
// with their fixed errors.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "doc_test_support.h"
#include "vorn/doc/apply_diff.h"
#include "vorn/doc/doc_subscriptions.h"
#include "vorn/doc/document_record.h"

namespace vorn {
namespace PENLOFT_FILE_LOCAL {

using namespace doc_test;
using PosUnit = TextHandler::PosUnit;

// A failed result fails the test; a value the test needs then throws out of it.
template <class T>
T ok(Result<T, VornError> result) {
    if (!result) ADD_FAILURE() << debug(result.error());
    // A Result without a value has nothing to hand back, so a failed one is noted and the test
    // goes on.
    if constexpr (!std::is_void_v<T>) return std::move(result).value();
}

// A child container is reduced to its id, because an internal diff names children by reference and
// carries their content in separate diffs.
VornValue as_value(const VornItem& item) {
    if (const auto* value = std::get_if<VornValue>(&item)) return *value;
    return VornValue::from_container(std::get<VornContainer>(item).id());
}

// Absent attributes and an empty style map give the same TextMeta, so a plain item has one form.
TextMeta meta_of(const std::optional<StyleMap>& attributes) {
    return TextMeta{attributes.value_or(StyleMap{})};
}

// The internal form of one public change, as a caller building a batch would hand it over.
ResolvedDiff to_internal(const event::Diff& diff) {
    if (const auto* list = std::get_if<std::vector<event::ListDeltaItem>>(&diff)) {
        ListDeltaRope<VornValue> rope;
        for (const event::ListDeltaItem& item : *list) {
            if (const auto* insert = std::get_if<event::ListInsert>(&item)) {
                // The values are gathered first and then cut into runs. A run holds a limited
                // number of values, so one long insert can become several pushes, and each of them
                // has to carry the same from_move flag.
                std::vector<VornValue> values;
                for (const VornItem& v : insert->insert)
                    values.push_back(as_value(v));
                for (auto& run : list_values_to_delta_runs<VornValue>(values))
                    rope.push_insert(std::move(run), ListDeltaMeta{insert->from_move});
            } else if (const auto* del = std::get_if<event::ListDelete>(&item)) {
                rope.push_delete(del->delete_);
            } else {
                // Only the retain is left at this point; std::get would throw if the item held
                // something else.
                rope.push_retain(std::get<event::ListRetain>(item).retain);
            }
        }
        return rope;
    }
    if (const auto* text = std::get_if<std::vector<TextDelta>>(&diff)) {
        TextDeltaRope rope;
        for (const TextDelta& item : *text) {
            if (const auto* retain = std::get_if<TextDeltaRetain>(&item)) {
                // A retain can carry attributes too: that is how a style change on existing text
                // travels, so dropping the meta here would lose marks.
                rope.push_retain(retain->retain, meta_of(retain->attributes));
            } else if (const auto* insert = std::get_if<TextDeltaInsert>(&item)) {
                rope.push_insert(StringSlice::owned(insert->insert), meta_of(insert->attributes));
            } else {
                rope.push_delete(std::get<TextDeltaDelete>(item).delete_);
            }
        }
        return rope;
    }
    if (const auto* map = std::get_if<event::MapDelta>(&diff)) {
        ResolvedMapDelta delta;
        for (const auto& [key, item] : map->updated) {
            // An item without a value leaves this empty, which the internal delta reads as the
            // removal of the key.
            std::optional<VornValue> value;
            if (item) value = as_value(*item);
            // The public change names no lamport or peer, so the IdLp stays at its default.
            delta.updated.insert_or_assign(InternalString(key), ResolvedMapValue{value, {}});
        }
        return delta;
    }
    if (const auto* tree = std::get_if<event::TreeChange>(&diff)) return tree->get();
    if (const auto* amount = std::get_if<double>(&diff)) return CounterDiff{*amount};
    return UnknownDiff{};
}

// Records every event of `source` as one batch each, in delivery order.
class Recorder {
public:
    // The callback holds `this`, so a Recorder must stay at the same address for as long as it is
    // subscribed. It runs when the source delivers an event, and it converts the views at once
    // because they belong to that event.
    explicit Recorder(const VornDoc& source)
        : subscription_(subscribe_document_events(source, [this](const event::DocEvent& e) {
              ApplyDiffBatch batch;
              for (const event::ContainerDiffView& view : e.container_diffs) {
                  // The order is kept beside the map because a parent's diff has to be applied
                  // before the diff of a child it creates.
                  batch.order.push_back(*view.id);
                  batch.diffs.insert_or_assign(*view.id, to_internal(view.diff));
              }
              batches.push_back(std::move(batch));
          })) {}

    // Applies the recorded batches oldest first and then commits the target once. The batches are
    // moved from and cleared, so the next call sends just what was recorded since. The caller owns
    // the remap table and must pass the same one each time, or later diffs for recreated
    // containers would not find them.
    void replay(const VornDoc& target, ContainerRemap& remap) {
        for (ApplyDiffBatch& batch : batches)
            ok(apply_diff_batch(target, std::move(batch), remap, true));
        batches.clear();
        commit(target);
    }

    // Declared before the subscription, so it is built before the callback can run and destroyed
    // after the subscription has ended.
    std::vector<ApplyDiffBatch> batches;

private:
    Subscription subscription_;
};

// Holds two documents that start equal because both are empty. The recorder is declared after the
// document it subscribes to, which therefore outlives it. The remap table lasts for the whole
// test, so a second replay can still follow ids recorded by the first.
class ReplayTest : public ::testing::Test {
protected:
    VornDoc a = auto_doc();
    VornDoc b = auto_doc();
    Recorder recorder{a};
    ContainerRemap remap;

    // The commit has to come first: it closes the pending edits on the first document and so
    // delivers the event that the recorder then replays.
    void replay() {
        commit(a);
        recorder.replay(b, remap);
    }
};

TEST_F(ReplayTest, MapWithChildContainersArrivesWhole) {
    const MapHandler root = get_map(a, "m");
    ok(root.insert("n", VornValue::from_i64(1)));
    ok(root.insert("gone", VornValue::from_str("x")));
    const Handler child = ok(root.insert_container("child", MapHandler::new_detached()));
    ok(child.as_map()->insert("inner", VornValue::from_bool(true)));
    const Handler list = ok(child.as_map()->insert_container("items", ListHandler::new_detached()));
    ok(list.as_list()->insert(0, VornValue::from_i64(7)));
    replay();
    // The second round edits a child that already exists on the other side under a different id,
    // so it works only if the table from the first round is used.
    ok(root.delete_("gone"));
    ok(child.as_map()->insert("later", VornValue::from_i64(2)));
    replay();
    EXPECT_EQ(get_map(b, "m").get_deep_value(), root.get_deep_value());
    // The recreated child is reached through the table, old id to the new one.
    const auto b_child = get_map(b, "m").get("child");
    ASSERT_TRUE(b_child && b_child->as_handler());
    EXPECT_EQ(remap.at(child.id()), b_child->as_handler()->id());
    // A container id is made of the peer and counter of the op that created it, and the second
    // document recreates the child with an op of its own.
    EXPECT_NE(child.id(), b_child->as_handler()->id());
}

TEST_F(ReplayTest, ListsWithInsertsDeletesAndChildren) {
    const ListHandler list = get_list(a, "l");
    for (int64_t i = 0; i < 12; ++i)
        ok(list.insert(static_cast<uint64_t>(i), VornValue::from_i64(i)));
    // Placed at 3, the counter sits between the values 2 and 3, and the list grows to 13 items.
    const Handler counter = ok(list.insert_container(3, CounterHandler::new_detached()));
    ok(counter.as_counter()->increment(2.5));
    replay();
    // Removes the four items at positions 1 to 4, which are the values 1 and 2, the counter and
    // the value 3. Nine items stay, so the insert at 5 lands between 7 and 8.
    ok(list.delete_(1, 4));
    ok(list.insert(5, VornValue::from_str("mid")));
    // The counter has already left the list, so this increment cannot show in the list values
    // compared at the end.
    ok(counter.as_counter()->increment(1));
    replay();
    EXPECT_EQ(get_list(b, "l").get_deep_value(), list.get_deep_value());
}

TEST_F(ReplayTest, TextWithStyles) {
    const TextHandler text = get_text(a, "t");
    ok(text.insert(0, "hello world", PosUnit::Unicode));
    ok(text.mark(0, 5, "bold", VornValue::from_bool(true), PosUnit::Unicode));
    replay();
    // Takes out the space, after which the insert gives "hello, world". The italic range 2 to 9
    // then covers "llo, wo", which overlaps the bold "hello" and runs on into plain text.
    ok(text.delete_(5, 1, PosUnit::Unicode));
    ok(text.insert(5, ", ", PosUnit::Unicode));
    ok(text.mark(2, 9, "italic", VornValue::from_bool(true), PosUnit::Unicode));
    replay();
    // The deltas are compared, not the bare strings, so a lost or misplaced style fails the test
    // as well.
    EXPECT_EQ(get_text(b, "t").to_delta(), text.to_delta());
}

TEST_F(ReplayTest, MovableListMovesAndSets) {
    const MovableListHandler list = get_movable_list(a, "ml");
    for (int64_t i = 0; i < 5; ++i)
        ok(list.insert(static_cast<uint64_t>(i), VornValue::from_i64(i)));
    const Handler text = ok(list.insert_container(2, TextHandler::new_detached()));
    ok(text.as_text()->insert(0, "in", PosUnit::Unicode));
    replay();
    // Moving the first value away leaves 1 at position 0 and the text container at position 1, so
    // the delete that follows removes the container and not a number.
    ok(list.move(0, 4));
    ok(list.delete_(1, 1));
    replay();
    EXPECT_EQ(get_movable_list(b, "ml").get_deep_value(), list.get_deep_value());
}

TEST_F(ReplayTest, TreesCreateMoveAndDelete) {
    const TreeHandler tree = get_tree(a, "tr");
    const TreeID top = ok(tree.create_under(TreeParent::root()));
    const TreeID kid = ok(tree.create_under(TreeParent::node(top)));
    const TreeID other = ok(tree.create_under(TreeParent::root()));
    ok(ok(tree.meta_map(kid)).insert("name", VornValue::from_str("kid")));
    replay();
    // The move comes before the deletion: by the time its old parent goes, the child hangs under
    // another node and survives along with its name.
    ok(tree.move_to(kid, TreeParent::node(other), 0));
    ok(tree.delete_node(top));
    replay();
    // The second document creates its nodes under its own ids, so the ids are stripped and the
    // structure, order and meta values are compared.
    EXPECT_EQ(without_ids(get_tree(b, "tr").get_deep_value()), without_ids(tree.get_deep_value()));
}

TEST_F(ReplayTest, CountersAdd) {
    const CounterHandler counter = get_counter(a, "c");
    ok(counter.increment(3));
    replay();
    // The event carries the amount added, -1.5, and not the new total: 3 - 1.5 gives 1.5 on both
    // sides.
    ok(counter.increment(-1.5));
    replay();
    EXPECT_EQ(get_counter(b, "c").get_value(), VornValue::from_double(1.5));
}

// A container must appear both in the order and in the map of diffs. Tests that need more than one
// start from this batch and extend the two together.
ApplyDiffBatch single(const ContainerID& id, ResolvedDiff diff) {
    ApplyDiffBatch batch;
    batch.order.push_back(id);
    batch.diffs.insert_or_assign(id, std::move(diff));
    return batch;
}

// An empty value makes this a removal of the key. The IdLp is left at its default, as in the
// converted events above.
ResolvedMapDelta set_key(std::string_view key, std::optional<VornValue> value) {
    ResolvedMapDelta delta;
    delta.updated.insert_or_assign(InternalString(key), ResolvedMapValue{std::move(value), {}});
    return delta;
}

// Counts ops that are not committed yet, so a test has to commit its own setup first if it wants
// to see only what applying a batch recorded.
uint64_t ops_of(const VornDoc& doc) {
    return doc.pending_txn_len();
}

TEST(ApplyDiffEdges, SettingAnEqualMapValueStillRecordsAnOp) {
    const VornDoc doc = auto_doc();
    const MapHandler map = get_map(doc, "m");
    ok(map.insert("k", VornValue::from_i64(1)));
    commit(doc);
    ContainerRemap remap;
    // The key already holds 1 and the setup is committed, so the single pending op comes from
    // here: applying does not compare the new value with the current one.
    ok(apply_diff_batch(doc, single(map.id(), set_key("k", VornValue::from_i64(1))), remap, true));
    EXPECT_EQ(ops_of(doc), 1u);
}

TEST(ApplyDiffEdges, ReplaceDeletesThenInsertsAtThePosition) {
    const VornDoc doc = auto_doc();
    const ListHandler list = get_list(doc, "l");
    for (int64_t i = 0; i < 5; ++i)
        ok(list.insert(static_cast<uint64_t>(i), VornValue::from_i64(i)));
    ListDeltaRope<VornValue> delta;
    // Traced on 0, 1, 2, 3, 4: the retain steps over 0, the three values go in at position 1, and
    // the delete then takes the two old items behind them, 1 and 2. If it started at the inserted
    // values instead, 10 and 11 would be lost.
    delta.push_retain(1);
    // Three values fit in one run, so taking the first run takes them all.
    delta.push_insert(list_values_to_delta_runs<VornValue>(
        std::vector{VornValue::from_i64(10), VornValue::from_i64(11), VornValue::from_i64(12)})[0]);
    delta.push_delete(2);
    ContainerRemap remap;
    ok(apply_diff_batch(doc, single(list.id(), std::move(delta)), remap, true));
    std::vector<VornValue> want;
    for (int64_t v : {0, 10, 11, 12, 3, 4})
        want.push_back(VornValue::from_i64(v));
    EXPECT_EQ(list.get_value(), VornValue::from_list(want));
}

TEST(ApplyDiffEdges, ChildCreatedEarlierInTheBatchTakesItsOwnDiff) {
    const VornDoc doc = auto_doc();
    const MapHandler map = get_map(doc, "m");
    // Peer 99 never wrote to this document, so the id means nothing here until the batch makes a
    // container for it.
    const ContainerID old_child = ContainerID::normal(99, 4, ContainerType::Map);
    ApplyDiffBatch batch = single(map.id(), set_key("child", VornValue::from_container(old_child)));
    // The child's entry must follow the map's: setting the key creates the new container and notes
    // the old id in the table, and the child's diff is then sent to the new one.
    batch.order.push_back(old_child);
    batch.diffs.insert_or_assign(old_child, set_key("x", VornValue::from_i64(5)));
    ContainerRemap remap;
    ok(apply_diff_batch(doc, std::move(batch), remap, true));
    const auto child = map.get("child");
    ASSERT_TRUE(child && child->as_handler());
    EXPECT_EQ(remap.at(old_child), child->as_handler()->id());
    EXPECT_EQ(child->as_handler()->as_map()->current_value("x"), VornValue::from_i64(5));
}

TEST(ApplyDiffEdges, MergeableChildGetsTheMarkerAndItsDerivedId) {
    const VornDoc doc = auto_doc();
    const MapHandler here = get_map(doc, "here");
    const MapHandler there = get_map(doc, "there");
    struct Case {
        const char* name;
        ContainerID old_id;
        bool remapped;
    };
    // A mergeable child's id follows from its parent map, key and type. Taken from another map,
    // the old id differs from the one derived here and needs a table entry; taken from the same
    // map, the two are equal and there is nothing to record.
    const std::vector<Case> cases = {
        {"from another map", ContainerID::new_mergeable_child(there.id(), "k", ContainerType::List),
         true},
        {"the same child", ContainerID::new_mergeable_child(here.id(), "k", ContainerType::List),
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh table for each case, because the last check needs it to be empty when the id did
        // not change.
        ContainerRemap remap;
        ok(apply_diff_batch(doc,
                            single(here.id(), set_key("k", VornValue::from_container(c.old_id))),
                            remap, true));
        const ContainerID derived =
            ContainerID::new_mergeable_child(here.id(), "k", ContainerType::List);
        // The map shows the stored marker as the child it names.
        EXPECT_EQ(here.current_value("k"), std::optional(VornValue::from_container(derived)));
        if (c.remapped) {
            EXPECT_EQ(remap.at(c.old_id), derived);
        } else {
            EXPECT_TRUE(remap.empty());
        }
    }
}

TreeDiff tree_items(std::vector<TreeDiffItem> items) {
    return TreeDiff{std::move(items)};
}

TEST(ApplyDiffEdges, DeletingADeletedNodeRecordsNothing) {
    const VornDoc doc = auto_doc();
    const TreeHandler tree = get_tree(doc, "t");
    const TreeID node = ok(tree.create_under(TreeParent::root()));
    ok(tree.delete_node(node));
    // Creating and deleting the node left ops behind; committing them brings the pending count
    // back to zero before the batch is applied.
    commit(doc);
    ContainerRemap remap;
    // The target is already gone, so the deletion succeeds without writing an op.
    const TreeDiff diff = tree_items({{node, TreeDiffAction::Delete{TreeParent::root(), 0}}});
    ok(apply_diff_batch(doc, single(tree.id(), diff), remap, true));
    EXPECT_EQ(ops_of(doc), 0u);
}

TEST(ApplyDiffEdges, MovingAMissingNodeCreatesItAndRemapsItsMetaMap) {
    const VornDoc doc = auto_doc();
    const TreeHandler tree = get_tree(doc, "t");
    const TreeID parent = ok(tree.create_under(TreeParent::root()));
    // No node with this id was ever made in the document, so the move has nothing to act on and
    // turns into a creation under the requested parent.
    const TreeID gone{77, 3};
    ContainerRemap remap;
    const TreeDiff diff =
        tree_items({{gone, TreeDiffAction::Move{TreeParent::node(parent), 0, FractionalIndex(),
                                                TreeParent::root(), 0}}});
    ok(apply_diff_batch(doc, single(tree.id(), diff), remap, true));
    const auto children = tree.children(TreeParent::node(parent));
    ASSERT_TRUE(children);
    ASSERT_EQ(children->size(), 1u);
    // A node's meta map has the node's own id with the type Map. The table therefore records the
    // node's replacement as a pair of map ids.
    EXPECT_EQ(remap.at(ContainerID::normal(gone.id(), ContainerType::Map)),
              ContainerID::normal((*children)[0].id(), ContainerType::Map));
    // Changes the id in place. It reads the same table of container ids, so nodes need no table of
    // their own.
    TreeID followed = gone;
    remap_tree_id(followed, remap);
    EXPECT_EQ(followed, (*children)[0]);
}

TEST(ApplyDiffEdges, UnknownContainerDiffIsIgnored) {
    const VornDoc doc = auto_doc();
    // With nothing known about the kind, the diff is passed over: the call succeeds and the
    // document gets no op.
    const ContainerID id = ContainerID::new_root("u", ContainerType::unknown(42));
    ContainerRemap remap;
    ok(apply_diff_batch(doc, single(id, UnknownDiff{}), remap, true));
    EXPECT_EQ(ops_of(doc), 0u);
}

TEST(ApplyDiffErrors, WrongKindFailsThatContainerOnly) {
    const VornDoc doc = auto_doc();
    // Comes after the failing container in the batches below, so its value tells whether applying
    // went on past the error.
    const CounterHandler counter = get_counter(doc, "after");
    struct Case {
        ContainerID id;
        ResolvedDiff diff;
        const char* text;
    };
    const std::vector<Case> cases = {
        {get_text(doc, "t").id(), CounterDiff{1}, "Invalid diff type for text container"},
        {get_map(doc, "m").id(), CounterDiff{1}, "Invalid diff type for map container"},
        {get_list(doc, "l").id(), CounterDiff{1}, "Invalid diff type for list container"},
        {get_movable_list(doc, "ml").id(), CounterDiff{1},
         "Invalid diff type for movable list container"},
        {get_tree(doc, "tr").id(), CounterDiff{1}, "Invalid diff type for tree container"},
        {counter.id(), ResolvedMapDelta{}, "Invalid diff type for counter container"},
    };
    double expected = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ApplyDiffBatch batch = single(c.id, c.diff);
        // In the last case the counter itself gets the wrong diff. Adding the usual entry would
        // replace that diff in the map and hide the error, so the total stays where it was.
        if (c.id != counter.id()) {
            batch.order.push_back(counter.id());
            batch.diffs.insert_or_assign(counter.id(), CounterDiff{1});
            expected += 1;
        }
        ContainerRemap remap;
        const auto result = apply_diff_batch(doc, std::move(batch), remap, true);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), VornError(VornError::DecodeError{c.text}));
        // The document is shared by the cases, so the total climbs by 1 in each of the first five
        // and is still 5 after the sixth.
        EXPECT_EQ(counter.get_value(), VornValue::from_double(expected));
    }
}

TEST(ApplyDiffErrors, MissingContainersAreListedAfterTheOthersApply) {
    const VornDoc doc = auto_doc();
    const CounterHandler counter = get_counter(doc, "c");
    const ContainerID never1 = ContainerID::normal(5, 1, ContainerType::Map);
    const ContainerID never2 = ContainerID::normal(5, 2, ContainerType::List);
    // The diff is empty, but the container is looked up all the same and reported as missing.
    ApplyDiffBatch batch = single(never1, ResolvedMapDelta{});
    batch.order.push_back(get_text(doc, "t").id());
    batch.diffs.insert_or_assign(get_text(doc, "t").id(), CounterDiff{1});  // a stored error
    batch.order.push_back(counter.id());
    batch.diffs.insert_or_assign(counter.id(), CounterDiff{2});
    batch.order.push_back(never2);
    batch.diffs.insert_or_assign(never2, ListDeltaRope<VornValue>{});
    ContainerRemap remap;
    const auto result = apply_diff_batch(doc, std::move(batch), remap, true);
    ASSERT_FALSE(result);
    // The text's wrong kind was met earlier than the second missing id, yet the missing containers
    // are what is returned, in batch order.
    EXPECT_EQ(result.error(), VornError(VornError::ContainersNotFound{{never1, never2}}));
    EXPECT_EQ(counter.get_value(), VornValue::from_double(2));
}

// A container of a kind this build does not know cannot be made again (an undo of its removal
// asks for that): the container's diff fails, the others still apply.
TEST(ApplyDiffErrors, AChildOfAnUnknownKindIsNotReCreated) {
    const VornDoc doc = auto_doc();
    const MovableListHandler movable = get_movable_list(doc, "ml");
    ok(movable.insert(0, VornValue::from_i64(1)));
    // The id has the shape of a normal child, so only the unknown type stands in the way of making
    // it.
    const VornValue unknown =
        VornValue::from_container(ContainerID::normal(99, 4, ContainerType::unknown(9)));
    ListDeltaRope<VornValue> insert;
    insert.push_insert(list_values_to_delta_runs<VornValue>(std::vector{unknown})[0]);
    struct Case {
        const char* name;
        ContainerID id;
        ResolvedDiff diff;
    };
    const std::vector<Case> cases = {
        {"map", get_map(doc, "m").id(), set_key("k", unknown)},
        {"list", get_list(doc, "l").id(), insert},
        {"movable list", movable.id(), insert},
    };
    const CounterHandler counter = get_counter(doc, "c");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ApplyDiffBatch batch = single(c.id, c.diff);
        batch.order.push_back(counter.id());
        batch.diffs.insert_or_assign(counter.id(), CounterDiff{1});
        // Read again in each round, so the check compares the map with its state just before this
        // batch and shows that the failed key was not half written.
        const VornValue before = get_map(doc, "m").get_deep_value();
        ContainerRemap remap;
        const auto result = apply_diff_batch(doc, std::move(batch), remap, true);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(),
                  VornError(VornError::NotImplemented{"a detached container of an unknown kind"}));
        EXPECT_EQ(get_map(doc, "m").get_deep_value(), before);
        EXPECT_EQ(get_list(doc, "l").len(), 0u);
        // The one value put in at the start is still alone, so the failed insert left no
        // placeholder behind.
        EXPECT_EQ(movable.len(), 1u);
    }
    // One increment got through in each of the three failing batches.
    EXPECT_EQ(counter.get_value(), VornValue::from_double(3));
}

TEST(ApplyDiffErrors, DetachedDocumentWithoutDetachedEditingRefuses) {
    const VornDoc doc = auto_doc();
    const CounterHandler counter = get_counter(doc, "c");
    // Only the flag is switched; the document's state does not move. The refusal covers the whole
    // call, so it comes back as its own error and not as a fault of one container.
    doc->detached.store(true);
    ContainerRemap remap;
    const auto result = apply_diff_batch(doc, single(counter.id(), CounterDiff{1}), remap, true);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), VornError(VornError::EditWhenDetached{}));
}

}  // namespace
}  // namespace vorn
