// Applying batches of diffs to the document state: every container kind moves, the version is
// set, recorded batches hold resolved diffs with whole-state reports of containers that come
// into view, and a batch that does not fit changes nothing at all.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "doc_state_test_support.h"
#include "richtext_container_test_support.h"
#include "vorn/common/mergeable.h"
#include "vorn/state/locked_kv.h"

namespace vorn {
namespace PENLOFT_FILE_LOCAL {

using namespace doc_state_test;

// With the default retain of 0 no retain item is pushed, so the diff begins with its insert. A
// call such as text_insert(chunks, "b", 1) keeps one entity of the text and inserts after it.
InnerDiff text_insert(richtext_container_test::Chunks& chunks, std::string_view text,
                      uint64_t retain = 0) {
    richtext::RichtextDiff diff;
    if (retain) diff.push_retain(retain);
    diff.push_insert(chunks.text(text));
    return diff;
}

// Keeps duplicates and the batch's own order, so one comparison against a list checks which
// containers were reported, how often and in what sequence.
std::vector<ContainerIdx> order_of(const DiffBatch& batch) {
    std::vector<ContainerIdx> out;
    for (const CalcContainerDiff& entry : batch.container_diffs)
        out.push_back(entry.idx);
    return out;
}

// One batch carries a diff for six unrelated roots, none of which has a state yet. Every diff must
// therefore fit an empty container: they insert, create, set or add, and do not retain or delete.
TEST_F(DocStateFixture, MovesEveryKindAndSetsTheVersion) {
    richtext_container_test::Chunks chunks;
    const ContainerIdx list = root("list", ContainerType::List);
    const ContainerIdx map = root("map", ContainerType::Map);
    const ContainerIdx text = root("text", ContainerType::Text);
    const ContainerIdx tree = root("tree", ContainerType::Tree);
    const ContainerIdx movable = root("movable", ContainerType::MovableList);
    const ContainerIdx counter = root("counter", ContainerType::Counter);

    // The diffs and the version travel in one batch, so the states and the frontiers are expected
    // to move together to version(9).
    apply({inner(list, list_insert({num(1), num(2)})), inner(map, map_set("k", num(3))),
           inner(text, text_insert(chunks, "hey")), inner(tree, tree_create(TreeID{1, 4})),
           inner(movable, movable_insert(num(5), 6)), inner(counter, CounterDiff{2.5})},
          9);

    EXPECT_EQ(state.frontiers(), version(9));
    EXPECT_EQ(value_of(list), VornValue::from_list({num(1), num(2)}));
    EXPECT_EQ(value_of(map), VornValue::from_map({{"k", num(3)}}));
    EXPECT_EQ(value_of(text), VornValue::from_str("hey"));
    EXPECT_EQ(value_of(tree).as_list().size(), 1u);
    // The node's attribute map hangs under the tree.
    const ContainerIdx meta = *arena->id_to_idx(ContainerID::normal(1, 4, ContainerType::Map));
    // The map's id takes peer 1 and counter 4 from TreeID{1, 4}. The test does not register that
    // id itself, so finding it in the arena already shows that applying the tree diff did. The
    // doubled optional on the right demands both that a parent is recorded and that it is the
    // tree; an empty value at either level fails.
    EXPECT_EQ(arena->recorded_parent(meta), std::optional(std::optional(tree)));
    EXPECT_EQ(value_of(movable), VornValue::from_list({num(5)}));
    EXPECT_EQ(value_of(counter), VornValue::from_double(2.5));
    // Recording is off: nothing is kept for events.
    EXPECT_TRUE(state.recorder().recorded_diffs().empty());
}

// Builds a list and its child map that no parent state holds yet, then records a batch that only
// sets a key of the outer map. Setting that key brings the list into view, and the list's content
// in turn brings the inner map, so one entry in the batch grows to three in the record.
TEST_F(DocStateFixture, RecordsResolvedDiffsAndRevivesNestedChildrenByDepth) {
    const ContainerIdx map = root("m", ContainerType::Map);
    const ContainerID list_id = ContainerID::normal(1, 10, ContainerType::List);
    const ContainerID inner_map_id = ContainerID::normal(1, 20, ContainerType::Map);
    // The child helper links the list to the map in the arena, which gives it a depth. That link
    // is separate from the map's own state, which gets its reference to the list later.
    const ContainerIdx list = child(list_id, map);
    const ContainerIdx inner_map = child(inner_map_id, list);
    // Content made while nobody looked: the list and its child map exist, the map does not
    // hold the list yet.
    apply({inner(list, list_insert({num(5), ref(inner_map_id)})),
           inner(inner_map, map_set("k", num(1)))});

    // Recording starts after the hidden content is in place, so the batch that created that
    // content leaves no record and only the next one counts.
    state.start_recording();
    apply({inner(map, map_set("l", ref(list_id), 2))}, 2, EventTrigger::Import, "sync");

    ASSERT_EQ(state.recorder().recorded_diffs().size(), 1u);
    const DiffBatch& recorded = state.recorder().recorded_diffs()[0];
    // Parents come before children: the map at depth 1, the list at depth 2, the inner map at
    // depth 3. The batch itself named only the map.
    EXPECT_EQ(order_of(recorded), (std::vector<ContainerIdx>{map, list, inner_map}));
    for (const CalcContainerDiff& entry : recorded.container_diffs)
        EXPECT_TRUE(std::holds_alternative<ResolvedDiff>(entry.diff));
    // The map has a diff of its own in the batch, so it is not marked as revived; the list is
    // there only because the map now refers to it.
    EXPECT_FALSE(recorded.container_diffs[0].revived);
    EXPECT_TRUE(recorded.container_diffs[1].revived);
    // The batch had no diff for the list. Its entry is built from the state it already had, the
    // number 5 and the reference to the inner map, which makes a length of 2.
    EXPECT_EQ(
        std::get<ListDeltaRope<VornValue>>(std::get<ResolvedDiff>(recorded.container_diffs[1].diff))
            .data_len(),
        2u);

    std::vector<StateEvent> events = state.take_events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].origin.as_str(), "sync");
    // The first apply ran before recording began and left the state at version(1), so that is
    // where the event starts.
    EXPECT_EQ(events[0].from, version(1));
    EXPECT_EQ(events[0].to, version(2));
    ASSERT_EQ(events[0].changes.size(), 3u);
    // A path runs from the root down to the container, and each step pairs a container with its
    // key in its parent. A root has no parent, so its step uses its own name, "m". The inner map
    // stands at index 1 because the number 5 takes index 0.
    EXPECT_EQ(events[0].changes[2].path,
              (std::vector<PathStep>{{id_of(map), ChildKey::map_key(InternalString("m"))},
                                     {list_id, ChildKey::map_key(InternalString("l"))},
                                     {inner_map_id, ChildKey::seq_index(1)}}));
}

// The list is both changed by the batch and brought into view by it. Reporting the two facts
// separately would give a listener the inserted 7 twice, once as a change and once inside the
// whole state.
TEST_F(DocStateFixture, AChildWithItsOwnEntryIsReportedOnceAndWhole) {
    const ContainerIdx map = root("m", ContainerType::Map);
    const ContainerID list_id = ContainerID::normal(1, 10, ContainerType::List);
    const ContainerIdx list = child(list_id, map);
    apply({inner(list, list_insert({num(5)}))});

    state.start_recording();
    // The list's entry comes before its parent's here, yet the record must show the map first: the
    // order follows depth and not the position in the batch.
    apply({inner(list, list_insert({num(7)}, 0, 50)), inner(map, map_set("l", ref(list_id), 2))},
          2);
    const DiffBatch& recorded = state.recorder().recorded_diffs().at(0);
    EXPECT_EQ(order_of(recorded), (std::vector<ContainerIdx>{map, list}));
    // Whole: both values, not only the one inserted.
    EXPECT_EQ(
        std::get<ListDeltaRope<VornValue>>(std::get<ResolvedDiff>(recorded.container_diffs[1].diff))
            .data_len(),
        2u);
}

// Covers a container that comes into view with nothing to show: a counter without any amount.
// Whether it is reported depends on when it is handled among the batch's depths, so a change to
// the layer loop can alter this result.
TEST_F(DocStateFixture, ARevivedZeroCounterIsReportedOnlyAtADepthChange) {
    const ContainerIdx map = root("m", ContainerType::Map);
    const ContainerID counter_id = ContainerID::normal(1, 10, ContainerType::Counter);
    const ContainerIdx counter = child(counter_id, map);
    const ContainerID text_id = ContainerID::normal(1, 11, ContainerType::Map);
    const ContainerIdx level2 = child(text_id, map);
    // The depths that matter below: map is 1, counter and level2 are 2, level3 is 3. No map value
    // refers to level2, so it does not show up in the record although level3 does.
    const ContainerIdx level3 = child(ContainerID::normal(1, 12, ContainerType::Map), level2);
    state.start_recording();

    // Revived in the final layers: an empty diff is dropped.
    apply({inner(map, map_set("c", ref(counter_id)))}, 1);
    EXPECT_EQ(order_of(state.recorder().recorded_diffs().at(0)), (std::vector<ContainerIdx>{map}));

    // Revived at a depth change inside the batch: kept, amount 0.
    apply({inner(level3, map_set("x", num(1))), inner(map, map_set("c", ref(counter_id), 2))}, 2);
    // The batch has entries at depths 1 and 3. The counter sits at depth 2, so it is handled on
    // the way between them and not after the last entry.
    const DiffBatch& second = state.recorder().recorded_diffs().at(1);
    EXPECT_EQ(order_of(second), (std::vector<ContainerIdx>{map, counter, level3}));
    EXPECT_EQ(std::get<CounterDiff>(std::get<ResolvedDiff>(second.container_diffs[1].diff)).amount,
              0.0);
}

// The entry has no diff and only the mark that it came into view. That mark serves the record for
// events, so without recording there is nothing to build, while the version must still move.
TEST_F(DocStateFixture, WithRecordingOffARevivedEntryCreatesNothing) {
    const ContainerIdx map = root("m", ContainerType::Map);
    ASSERT_TRUE(
        state
            .apply_diff(
                batch({CalcContainerDiff{NoDiff{}, map, true, DiffCalcMode::Checkout}}, version(1)),
                DiffCalcMode::Checkout)
            .has_value());
    // An empty slot shows that no state was created for the map as a side effect of the entry.
    EXPECT_EQ(state.store().inner().slot(map), nullptr);
    EXPECT_EQ(state.frontiers(), version(1));
}

// A batch whose diff does not fit its container changes nothing, even when entries before it
// fit: not the states, the version, the recorder nor the cached answers.
TEST_F(DocStateFixture, AMisfittingBatchChangesNothing) {
    richtext_container_test::Chunks chunks;
    const ContainerIdx map = root("m", ContainerType::Map);
    const ContainerIdx list = root("l", ContainerType::List);
    const ContainerIdx text = root("t", ContainerType::Text);
    const ContainerIdx movable = root("ml", ContainerType::MovableList);
    // This list stays without a state through the whole test. It serves the case of a diff for a
    // container that has none, and the last check of the test.
    const ContainerIdx fresh = root("fresh", ContainerType::List);
    // These lengths appear in the expected errors below: 4 items in the list, 2 entities in the
    // text, 1 item in the movable list.
    apply({inner(list, list_insert({num(1), num(2), num(3), num(4)})),
           inner(text, text_insert(chunks, "ab")), inner(movable, movable_insert(num(1), 30))});
    state.start_recording();
    // Leaves one open recorded batch with the trigger Checkout. The refused batches come with the
    // trigger Import, which would close this event if they got that far, so an event in the
    // pending list would betray a step taken too early.
    apply({inner(map, map_set("before", num(0)))}, 2, EventTrigger::Checkout);
    // An import that succeeds drops a cached false, so finding it afterwards shows that a refused
    // batch did not reach the cache.
    state.cache_deleted(map, false);

    struct Case {
        const char* name;
        std::vector<CalcContainerDiff> bad;
        std::string text;
    };
    std::vector<Case> cases;
    const auto add = [&](const char* name, std::vector<CalcContainerDiff> bad, std::string error) {
        cases.push_back(Case{name, std::move(bad), std::move(error)});
    };
    const auto one = [](CalcContainerDiff entry) {
        std::vector<CalcContainerDiff> out;
        out.push_back(std::move(entry));
        return out;
    };
    // Retain 2 and delete 3 reach up to item 5 of a list of 4. The error names the position where
    // the delete starts, which is 2.
    add("list delete", one(inner(list, list_change({SeqRetain{2, {}}, SeqDelete{3, {}}}))),
        "list diff deletes 3 at 2 but state only has 4");
    // A retain alone can overrun as well, even with no edit after it.
    add("list retain past the end", one(inner(list, list_change({SeqRetain{5, {}}}))),
        "list diff retains 5 items but state only has 4");
    // A missing state counts as length 0, so even a retain of 1 is too long.
    add("list with no state", one(inner(fresh, list_change({SeqRetain{1, {}}}))),
        "list diff retains 1 items but state only has 0");
    // The text "ab" has 2 entities, so a retain of 5 runs past its end before the insert is
    // reached.
    add("text", one(inner(text, text_insert(chunks, "x", 5))),
        "text diff retains 5 entities but state only has 2");
    add("movable list", one(inner(movable, movable_insert(num(2), 40, 3))),
        "movable list diff retains 3 items but state only has 1");
    // Each fits the list as it stands; together they do not.
    std::vector<CalcContainerDiff> twice;
    twice.push_back(inner(list, list_change({SeqDelete{2, {}}})));
    twice.push_back(inner(list, list_change({SeqDelete{3, {}}})));
    // The second diff is measured against the length the first one would leave: 4 less 2 is 2, and
    // 3 does not fit. The check has to carry that running length without touching the state.
    add("one list twice", std::move(twice), "list diff deletes 3 at 0 but state only has 2");
    // The loop takes a mutable reference because the diffs are moved out of the case. The cases
    // share one document, which works because a refused batch leaves it as it was.
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<CalcContainerDiff> diffs;
        // A diff that fits goes first. If entries were applied while later ones were still being
        // checked, the key "k" would show up in the map.
        diffs.push_back(inner(map, map_set("k", num(9), 5)));
        for (CalcContainerDiff& entry : c.bad)
            diffs.push_back(std::move(entry));
        Result<void, VornError> result =
            state.apply_diff(batch(std::move(diffs), version(7), EventTrigger::Import, "other"),
                             DiffCalcMode::Import);
        ASSERT_FALSE(result.has_value());
        // The whole text is compared, so the numbers in it also prove at which item the check
        // stopped.
        EXPECT_EQ(result.error(), VornError(VornError::Unknown{c.text}));

        EXPECT_EQ(value_of(map), VornValue::from_map({{"before", num(0)}}));
        EXPECT_EQ(value_of(list), VornValue::from_list({num(1), num(2), num(3), num(4)}));
        EXPECT_EQ(value_of(text), VornValue::from_str("ab"));
        EXPECT_EQ(state.frontiers(), version(2));
        // The one batch is that of the key "before"; the refused one was not added to it.
        EXPECT_EQ(state.recorder().recorded_diffs().size(), 1u);
        EXPECT_TRUE(state.recorder().pending_events().empty());
        EXPECT_EQ(state.cached_deleted(map), std::optional(false));
    }
    // Checking a diff for a container without a state must not create that state.
    EXPECT_EQ(state.store().inner().slot(fresh), nullptr);
}

// The diff would fit, so the refusal comes from the open transaction alone. It must come first of
// all: a false in the cache would be gone after a successful batch, whether import or checkout.
TEST_F(DocStateFixture, InsideATransactionNothingChanges) {
    const ContainerIdx map = root("m", ContainerType::Map);
    state.cache_deleted(map, false);
    state.set_in_txn(true);
    Result<void, VornError> result = state.apply_diff(
        batch({inner(map, map_set("k", num(1)))}, version(1)), DiffCalcMode::Checkout);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(
        result.error(),
        VornError(VornError::TransactionError{"apply_diff should not be called in a transaction"}));
    EXPECT_EQ(state.frontiers(), Frontiers());
    EXPECT_EQ(state.cached_deleted(map), std::optional(false));
    EXPECT_EQ(state.store().inner().slot(map), nullptr);
}

// A batch without diffs still moves the version. Its origin "b" differs from that of the open
// event, so the recorded batch of "a" is turned into a pending event, and nothing new is recorded
// in its place.
TEST_F(DocStateFixture, AnEmptyBatchSetsTheVersionAndClosesTheEvent) {
    const ContainerIdx map = root("m", ContainerType::Map);
    state.start_recording();
    apply({inner(map, map_set("k", num(1)))}, 1, EventTrigger::Import, "a");
    apply({}, 2, EventTrigger::Import, "b");
    EXPECT_EQ(state.frontiers(), version(2));
    EXPECT_TRUE(state.recorder().recorded_diffs().empty());
    EXPECT_EQ(state.recorder().pending_events().size(), 1u);
}

// Depth is found through parent links, and a container without them has no place in the order of
// layers. Its diff is left out with a warning while the rest of the batch lands.
TEST_F(DocStateFixture, AnEntryWithoutADepthIsSkippedButStillChecked) {
    const ContainerIdx map = root("m", ContainerType::Map);
    // Registered, never linked to a parent.
    const ContainerIdx dangling =
        arena->register_container(ContainerID::normal(3, 3, ContainerType::List));
    {
        Warnings warnings;
        apply({inner(dangling, list_insert({num(1)})), inner(map, map_set("k", num(1)))});
        ASSERT_EQ(warnings.messages.size(), 1u);
        // Only the end of the message is compared; what stands before it is left open.
        EXPECT_TRUE(warnings.messages[0].ends_with(
            " is not in arena. It could be a dangling container that was deleted before the "
            "shallow start version."));
    }
    EXPECT_EQ(value_of(map), VornValue::from_map({{"k", num(1)}}));
    EXPECT_EQ(value_of(dangling), VornValue::from_list({}));

    // The earlier insert was skipped, so the list is still empty and a delete of 1 does not fit.
    // The batch is refused as a whole, although the entry at fault would have been skipped anyway,
    // and the map keeps 1 under "k".
    Result<void, VornError> result = state.apply_diff(
        batch(
            {inner(dangling, list_change({SeqDelete{1, {}}})), inner(map, map_set("k", num(2), 2))},
            version(2)),
        DiffCalcMode::Import);
    EXPECT_FALSE(result.has_value());
    EXPECT_EQ(value_of(map), VornValue::from_map({{"k", num(1)}}));
}

// A cached true marks a container as deleted, a false as live. Both batches are empty, so what is
// forgotten depends on the trigger and not on the diffs. A checkout can go back to a version where
// a deleted container still existed, so the true goes too.
TEST_F(DocStateFixture, ACheckoutForgetsEveryCachedAnswerAnImportOnlyTheLiveOnes) {
    const ContainerIdx a = root("a", ContainerType::Map);
    const ContainerIdx b = root("b", ContainerType::Map);
    state.cache_deleted(a, true);
    state.cache_deleted(b, false);
    apply({}, 1, EventTrigger::Import);
    EXPECT_EQ(state.cached_deleted(a), std::optional(true));
    EXPECT_EQ(state.cached_deleted(b), std::nullopt);
    apply({}, 2, EventTrigger::Checkout);
    EXPECT_EQ(state.cached_deleted(a), std::nullopt);
}

// The two imports agree in origin and trigger and therefore end up in one event. The checkout
// differs in both, so the event before it has to be closed first.
TEST_F(DocStateFixture, ImportsOfOneOriginShareAnEventACheckoutClosesIt) {
    const ContainerIdx map = root("m", ContainerType::Map);
    state.start_recording();
    apply({inner(map, map_set("a", num(1), 1))}, 1, EventTrigger::Import, "peer");
    apply({inner(map, map_set("b", num(2), 2))}, 2, EventTrigger::Import, "peer");
    // Batches stay apart while the event is open; they are composed when it closes.
    EXPECT_EQ(state.recorder().recorded_diffs().size(), 2u);
    apply({inner(map, map_set("a", std::nullopt, 3))}, 3, EventTrigger::Checkout, "checkout");

    std::vector<StateEvent> events = state.take_events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].trigger, EventTrigger::Import);
    EXPECT_EQ(events[0].to, version(2));
    const auto& updated = std::get<ResolvedMapDelta>(events[0].changes.at(0).diff).updated;
    // The keys "a" and "b" come from two batches. The later removal of "a" belongs to the second
    // event and must not reach into this one.
    EXPECT_EQ(updated.size(), 2u);
    EXPECT_EQ(events[1].trigger, EventTrigger::Checkout);
    EXPECT_EQ(events[1].origin.as_str(), "checkout");
    // The second event starts where the first one ended, so a listener can follow the versions
    // without a gap.
    EXPECT_EQ(events[1].from, version(2));
}

// Containers whose parent no longer holds them when the event is made are left out of it.
TEST_F(DocStateFixture, ADeletedTreeNodesMapLeavesTheEvent) {
    const ContainerIdx tree = root("tree", ContainerType::Tree);
    const TreeID node{1, 4};
    // The node's map has the peer and counter of the node itself, so deleting the node takes away
    // the map's place in the tree.
    const ContainerIdx meta = child(ContainerID::normal(1, 4, ContainerType::Map), tree);
    apply({inner(tree, tree_create(node))});
    state.start_recording();
    // At this point the map still has its place, and its change is recorded normally. It is lost
    // later, when paths are looked up against the state as it stands at the time the event is
    // made.
    apply({inner(meta, map_set("k", num(1)))}, 2);
    TreeDelta remove{{TreeDeltaItem{
        node, TreeDeltaAction::Delete{TreeParent::deleted(), std::nullopt}, IdFull{1, 5, 5}}}};
    apply({inner(tree, std::move(remove))}, 3);

    // Must be in place before the events are taken, since the warning is raised while the path is
    // looked up.
    Warnings warnings;
    std::vector<StateEvent> events = state.take_events();
    ASSERT_EQ(events.size(), 1u);
    ASSERT_EQ(events[0].changes.size(), 1u);
    EXPECT_EQ(events[0].changes[0].idx, tree);
    EXPECT_EQ(warnings.messages, std::vector<std::string>{"Missing in parent's children"});
}

// A mergeable child has an id built from its parent's id and its key. What ties it to the map is
// the marker value stored under that key, so overwriting the marker cuts the child off even though
// its own state lives on.
TEST_F(DocStateFixture, AMergeableChildWhoseMarkerIsGoneLeavesTheEvent) {
    richtext_container_test::Chunks chunks;
    const ContainerID parent = ContainerID::new_root("m", ContainerType::Map);
    const ContainerIdx map = arena->register_container(parent);
    const ContainerIdx merged = arena->register_container(
        ContainerID::new_mergeable_child(parent, "k", ContainerType::Text));
    state.start_recording();
    // The marker and the child's first text arrive in one batch, and the path is looked up after
    // both have landed.
    apply({inner(map, map_set("k", new_mergeable_marker(parent, "k", ContainerType::Text))),
           inner(merged, text_insert(chunks, "a"))});
    std::vector<StateEvent> kept = state.take_events();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].changes.size(), 2u);
    EXPECT_EQ(kept[0].changes[1].path.back().key, ChildKey::map_key(InternalString("k")));

    // The text diff is listed first and fits its container, yet it drops out of the event because
    // the same batch replaces the marker under "k" with a number.
    apply({inner(merged, text_insert(chunks, "b", 1)), inner(map, map_set("k", num(1), 2))}, 2);
    std::vector<StateEvent> events = state.take_events();
    ASSERT_EQ(events.size(), 1u);
    ASSERT_EQ(events[0].changes.size(), 1u);
    EXPECT_EQ(events[0].changes[0].idx, map);
}

// A stored state that does not decode: a batch with a diff for it is refused whole; one that
// only brings it into view lands and reports it no further.
TEST_F(DocStateFixture, DamagedStoredStatesNeverCrash) {
    const ContainerIdx map = root("m", ContainerType::Map);
    const ContainerID list_id = ContainerID::normal(1, 10, ContainerType::List);
    const ContainerIdx list = child(list_id, map);
    apply({inner(list, list_insert({num(1), num(2), num(3)}))});
    // The states have to be written into the key-value store before it is exported, or the blob
    // would lack them.
    state.store().inner().encode();
    const kv::SharedBytes blob = lock_kv_export_all(state.store().inner().kv());

    // The second document has an arena of its own. Container indexes belong to one arena, so both
    // containers are registered again below and linked by hand.
    auto loaded_arena = std::make_shared<SharedArena>();
    DocState loaded(loaded_arena, DocConfig::new_default(), peer);
    ASSERT_TRUE(loaded.store().inner().decode(blob).has_value());
    const kv::SharedKvStore& kv = loaded.store().inner().kv();
    const kv::SharedBytes entry = *lock_kv_get(kv, list_id.to_bytes());
    // Cuts the last byte off the list's stored state. The store accepts the blob as a whole, so
    // the damage shows only when this one state is decoded.
    lock_kv_set(kv, list_id.to_bytes(), entry.slice(0, entry.size() - 1));
    const ContainerIdx loaded_map = loaded_arena->register_container(id_of(map));
    const ContainerIdx loaded_list = loaded_arena->register_container(list_id);
    loaded_arena->set_parent(loaded_list, loaded_map);

    // The list's state cannot be read, so its diff cannot be checked against a length. The map's
    // diff, listed first, must be held back with it.
    Result<void, VornError> refused = loaded.apply_diff(
        batch({inner(loaded_map, map_set("k", num(1))), inner(loaded_list, list_insert({num(4)}))},
              version(2)),
        DiffCalcMode::Import);
    EXPECT_FALSE(refused.has_value());
    EXPECT_EQ(loaded.get_deep_value_of(loaded_map), VornValue::from_map({}));
    EXPECT_EQ(loaded.frontiers(), Frontiers());

    loaded.start_recording();
    Warnings warnings;
    // Here the list is only referred to, not changed. The map's diff lands, and the unreadable
    // list costs a warning and its own entry in the record.
    ASSERT_TRUE(loaded
                    .apply_diff(batch({inner(loaded_map, map_set("l", ref(list_id)))}, version(3)),
                                DiffCalcMode::Import)
                    .has_value());
    EXPECT_EQ(order_of(loaded.recorder().recorded_diffs().at(0)),
              (std::vector<ContainerIdx>{loaded_map}));
    ASSERT_EQ(warnings.messages.size(), 1u);
    EXPECT_EQ(warnings.messages[0], "Revived container does not decode");
}

}  // namespace
}  // namespace vorn
