// Turning recorded batches into document events: composition per container in recording order,
// root-first paths, the order of changes, closing on a new origin or trigger, and the reset.
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "vorn/common/arena.h"
#include "vorn/oplog/log.h"
#include "vorn/state/doc/event_recorder.h"

namespace vorn {
namespace PENLOFT_FILE_LOCAL {

const ContainerType kText = ContainerType::Text;
const ContainerType kMap = ContainerType::Map;
const ContainerType kList = ContainerType::List;

// A retain of 0 pushes no item. Otherwise the insert goes after the retained part:
// text_insert("X", 1) turns "ab" into "aXb".
ResolvedDiff text_insert(std::string_view text, uint64_t retain = 0) {
    TextDeltaRope rope;
    if (retain) rope.push_retain(retain);
    rope.push_insert(StringSlice::owned(text));
    return rope;
}

// The stamp of lamport and peer decides which write to a key survives when two map diffs are
// composed, so tests that compose maps choose it with care.
ResolvedDiff map_set(std::string_view key, int64_t value, Lamport lamport, PeerID peer) {
    ResolvedMapDelta delta;
    delta.updated.emplace(InternalString(key),
                          ResolvedMapValue{VornValue::from_i64(value), IdLp{lamport, peer}});
    return delta;
}

// "+text" per insert, "=n" per retain, "-n" per delete.
std::string delta_form(const ResolvedDiff& diff) {
    // Expects a text diff; std::get throws for any other kind. Neighbouring inserts are written
    // apart, so the result also shows how the rope is cut into items.
    std::string out;
    for (const TextDeltaItem& item : std::get<TextDeltaRope>(diff)) {
        if (const auto* retain = item.as_retain()) {
            out += "=" + std::to_string(retain->len);
            continue;
        }
        // What is not a retain is a replace, which can insert and delete at once. The insert is
        // written first, as in "+X-2".
        const auto* replace = item.as_replace();
        if (replace->value.byte_len()) out += "+" + std::string(replace->value.as_str());
        if (replace->delete_) out += "-" + std::to_string(replace->delete_);
    }
    return out;
}

// The diff is already resolved, as the recorder expects it, and the entry is not marked as
// revived.
CalcContainerDiff entry(ContainerIdx idx, ResolvedDiff diff) {
    return CalcContainerDiff{std::move(diff), idx, false, DiffCalcMode::Checkout};
}

// The defaults give batches the same origin and trigger, so a test names them only where a
// difference matters.
DiffBatch batch(std::vector<CalcContainerDiff> diffs, Frontiers to, std::string_view origin = "o",
                EventTrigger trigger = EventTrigger::Import) {
    return DiffBatch{InternalString(origin), std::move(to), std::move(diffs), trigger};
}

Frontiers version(Counter counter) {
    return Frontiers(ID{1, counter});
}

// An arena with parent links, and positions that the test sets as the parents' states would
// give them.
class EventFixture : public ::testing::Test {
protected:
    // Without a key the container is linked to its parent but has no position in it, as if the
    // parent had dropped it. Without a parent it is a root or an orphan, depending on its id.
    ContainerIdx add(const ContainerID& id, std::optional<ContainerIdx> parent,
                     std::optional<ChildKey> key = std::nullopt) {
        const ContainerIdx idx = arena.register_container(id);
        arena.set_parent(idx, parent);
        if (key) positions.insert_or_assign(id, *key);
        return idx;
    }
    // The inner function stands in for the parent's state and answers where a child sits; an empty
    // answer means the parent does not hold it. Positions are read when a path is asked for, not
    // when this function is made. It captures the fixture, so it must not outlive it.
    PathOfFn path_of() {
        return [this](ContainerIdx idx) {
            return container_path(arena, idx, [this](ContainerIdx, const ContainerID& child) {
                auto at = positions.find(child);
                return at == positions.end() ? std::nullopt : std::optional(at->second);
            });
        };
    }
    std::vector<StateEvent> take() { return recorder.take_events(path_of(), arena); }

    SharedArena arena;
    HashMap<ContainerID, ChildKey> positions;
    EventRecorder recorder;
};

// Taking events with nothing recorded must not move the start version, or the next event would
// begin at the wrong place.
TEST_F(EventFixture, NothingRecordedMakesNoEvent) {
    recorder.start(version(3));
    EXPECT_TRUE(take().empty());
    EXPECT_EQ(recorder.batch_start_version(), std::optional(version(3)));
}

// The recorder is not started here, so a record is silently ignored and there is no start version
// to report.
TEST_F(EventFixture, RecordingOffGivesNothingAndRecordsNothing) {
    const ContainerIdx text = add(ContainerID::new_root("t", kText), std::nullopt);
    recorder.record(batch({entry(text, text_insert("a"))}, version(1)));
    EXPECT_TRUE(recorder.recorded_diffs().empty());
    EXPECT_TRUE(take().empty());
    EXPECT_FALSE(recorder.batch_start_version());
}

// Recording does not close an event on a new origin by itself; that is left to the caller. The
// three batches thus join in one event, which keeps the origin of the first and the version of the
// last.
TEST_F(EventFixture, ComposesOneContainersDiffsInRecordingOrder) {
    const ContainerIdx text = add(ContainerID::new_root("t", kText), std::nullopt);
    recorder.start(Frontiers());
    recorder.record(batch({entry(text, text_insert("ab"))}, version(1), "first"));
    recorder.record(batch({entry(text, text_insert("X", 1))}, version(2), "second"));
    recorder.record(batch({entry(text, text_insert("!", 3))}, version(3), "third"));

    std::vector<StateEvent> events = take();
    ASSERT_EQ(events.size(), 1u);
    const StateEvent& event = events[0];
    EXPECT_EQ(event.origin.as_str(), "first");
    EXPECT_EQ(event.trigger, EventTrigger::Import);
    EXPECT_EQ(event.from, Frontiers());
    EXPECT_EQ(event.to, version(3));
    ASSERT_EQ(event.changes.size(), 1u);
    // Traced: "ab", then X after 1 gives "aXb", then ! after 3 gives "aXb!". The result is one
    // diff against the empty text, with "ab" split around the X.
    EXPECT_EQ(delta_form(event.changes[0].diff), "+a+X+b+!");
    EXPECT_EQ(event.changes[0].idx, text);
    EXPECT_FALSE(event.changes[0].unknown_kind);
    // Taking the events moves the start to the version they reached, ready for the next event.
    EXPECT_EQ(recorder.batch_start_version(), std::optional(version(3)));
    EXPECT_TRUE(recorder.recorded_diffs().empty());
}

TEST_F(EventFixture, ComposesEachKind) {
    const ContainerIdx map = add(ContainerID::new_root("m", kMap), std::nullopt);
    const ContainerIdx tree = add(ContainerID::new_root("tr", ContainerType::Tree), std::nullopt);
    const ContainerIdx counter =
        add(ContainerID::new_root("c", ContainerType::Counter), std::nullopt);
    auto node = [](Counter c) {
        return TreeDiffItem{TreeID{1, c},
                            TreeDiffAction::Create{TreeParent::root(), 0, FractionalIndex()}};
    };
    // Written later but stamped so that each rule of the map merge shows: a newer stamp on "same",
    // an equal one on "tie", and one key that the first diff lacks.
    ResolvedDiff second_map = map_set("same", 2, 5, 1);
    std::get<ResolvedMapDelta>(second_map)
        .updated.emplace(InternalString("tie"),
                         ResolvedMapValue{VornValue::from_i64(20), IdLp{4, 4}});
    std::get<ResolvedMapDelta>(second_map)
        .updated.emplace(InternalString("only_later"), ResolvedMapValue{std::nullopt, IdLp{1, 1}});
    ResolvedDiff first_map = map_set("same", 1, 4, 9);
    std::get<ResolvedMapDelta>(first_map).updated.emplace(
        InternalString("tie"), ResolvedMapValue{VornValue::from_i64(10), IdLp{4, 4}});
    std::get<ResolvedMapDelta>(first_map).updated.emplace(
        InternalString("only_first"), ResolvedMapValue{VornValue::from_i64(7), IdLp{1, 1}});

    recorder.start(Frontiers());
    recorder.record(batch(
        {entry(map, first_map), entry(tree, TreeDiff{{node(1)}}), entry(counter, CounterDiff{2.5})},
        version(1)));
    // The entries come in the reverse order of the first batch, so diffs must be matched by
    // container and not by their place in the batch.
    recorder.record(batch(
        {entry(counter, CounterDiff{-1}), entry(tree, TreeDiff{{node(2)}}), entry(map, second_map)},
        version(2)));

    std::vector<StateEvent> events = take();
    ASSERT_EQ(events.size(), 1u);
    std::map<ContainerIdx, ResolvedDiff> by_idx;
    for (const ContainerChange& change : events[0].changes)
        by_idx.emplace(change.idx, change.diff);
    ASSERT_EQ(by_idx.size(), 3u);
    // Counter amounts add up: 2.5 and -1 make 1.5.
    EXPECT_EQ(std::get<CounterDiff>(by_idx.at(counter)).amount.value(), 1.5);
    // Tree actions are joined one after the other; swapping them would change what a listener
    // replays.
    EXPECT_EQ(std::get<TreeDiff>(by_idx.at(tree)), (TreeDiff{{node(1), node(2)}}));
    const auto& updated = std::get<ResolvedMapDelta>(by_idx.at(map)).updated;
    ASSERT_EQ(updated.size(), 4u);
    // (5, 1) beats (4, 9): the lamport first.
    EXPECT_EQ(updated.at(InternalString("same")).value, std::optional(VornValue::from_i64(2)));
    // Equal stamps keep the earlier entry.
    EXPECT_EQ(updated.at(InternalString("tie")).value, std::optional(VornValue::from_i64(10)));
    EXPECT_EQ(updated.at(InternalString("only_first")).value,
              std::optional(VornValue::from_i64(7)));
    // An entry without a value stands for a removed key. It has to survive the composition, since
    // a missing entry would say that nothing happened to the key.
    EXPECT_EQ(updated.at(InternalString("only_later")).value, std::nullopt);
}

// The batch lists its containers in mixed order, and the event must sort them. Parents before
// children lets a listener build a container before it gets changes inside it.
TEST_F(EventFixture, PathsRunFromTheRootAndChangesSortByDepthThenCounter) {
    const ContainerID list_id = ContainerID::new_root("list", kList);
    const ContainerIdx list = add(list_id, std::nullopt);
    const ContainerID map_id = ContainerID::normal(7, 9, kMap);
    const ContainerIdx map = add(map_id, list, ChildKey::seq_index(3));
    const ContainerID text5_id = ContainerID::normal(1, 5, kText);
    const ContainerIdx text5 = add(text5_id, map, ChildKey::map_key(InternalString("body")));
    // A greater peer, a smaller counter: the peer takes no part in the order.
    const ContainerIdx text2 =
        add(ContainerID::normal(99, 2, kText), map, ChildKey::map_key(InternalString("title")));
    const ContainerIdx other_root = add(ContainerID::new_root("other", kMap), std::nullopt);

    recorder.start(Frontiers());
    // The list's diff is empty, yet the list still appears in the event: a change is not dropped
    // for having no items.
    recorder.record(batch({entry(text5, text_insert("x")), entry(map, map_set("k", 1, 1, 1)),
                           entry(text2, text_insert("y")), entry(list, ListDeltaRope<VornValue>()),
                           entry(other_root, map_set("k", 1, 1, 1))},
                          version(1)));
    std::vector<StateEvent> events = take();
    ASSERT_EQ(events.size(), 1u);
    std::vector<ContainerIdx> order;
    for (const ContainerChange& change : events[0].changes)
        order.push_back(change.idx);
    // Depth comes first: two roots, then the map, then the texts at depth 3. Between the texts
    // counter 2 comes before counter 5, although peer 99 is greater than peer 1.
    EXPECT_EQ(order, (std::vector<ContainerIdx>{list, other_root, map, text2, text5}));

    const ContainerChange& deepest = events[0].changes.back();
    EXPECT_EQ(deepest.container, text5_id);
    // The root's step uses its own name as key, the map sits at index 3 of the list, and the text
    // under "body" in the map.
    EXPECT_EQ(deepest.path,
              (std::vector<PathStep>{{list_id, ChildKey::map_key(InternalString("list"))},
                                     {map_id, ChildKey::seq_index(3)},
                                     {text5_id, ChildKey::map_key(InternalString("body"))}}));
    EXPECT_EQ(events[0].changes[0].path,
              (std::vector<PathStep>{{list_id, ChildKey::map_key(InternalString("list"))}}));
}

TEST_F(EventFixture, ContainersWithoutAPathAreLeftOut) {
    const ContainerIdx root = add(ContainerID::new_root("m", kMap), std::nullopt);
    const ContainerID gone_id = ContainerID::normal(1, 4, kText);
    const ContainerIdx gone = add(gone_id, root);  // the map no longer holds it
    // Its id is not that of a root, yet it has no parent, so no path can lead to it.
    const ContainerIdx orphan = add(ContainerID::normal(1, 6, kText), std::nullopt);
    // A mergeable child for which no position is set, as when the parent has no marker for it
    // under "k".
    const ContainerIdx inactive =
        add(ContainerID::new_mergeable_child(ContainerID::new_root("m", kMap), "k", kText),
            std::nullopt);

    std::vector<std::string> warnings;
    // Collects only messages of the state's log target, so unrelated logging cannot disturb the
    // count.
    LogSink previous = set_log_sink([&](const LogEvent& event) {
        if (event.target == kStateLogTarget) warnings.push_back(event.message);
    });
    recorder.start(Frontiers());
    recorder.record(batch({entry(gone, text_insert("a")), entry(root, map_set("k", 1, 1, 1)),
                           entry(orphan, text_insert("b")), entry(inactive, text_insert("c"))},
                          version(1)));
    // A later diff of a container without a path is dropped as well.
    recorder.record(batch({entry(gone, text_insert("d"))}, version(2)));
    std::vector<StateEvent> events = take();
    // Restored before the assertions: a failing ASSERT leaves the test at once, and the sink would
    // go on pointing at a local vector that no longer exists.
    set_log_sink(std::move(previous));

    ASSERT_EQ(events.size(), 1u);
    ASSERT_EQ(events[0].changes.size(), 1u);
    EXPECT_EQ(events[0].changes[0].idx, root);
    // Four diffs were dropped but two warnings came, so not every drop is logged.
    EXPECT_EQ(warnings, (std::vector<std::string>{"Missing in parent's children",
                                                  "Missing in parent's children"}));
}

// The versions matter even when no change is left to show. Without this event the next one would
// start from a version that no listener was told about.
TEST_F(EventFixture, AnEventWhoseChangesAreAllDroppedStillAdvances) {
    const ContainerIdx orphan = add(ContainerID::normal(1, 6, kText), std::nullopt);
    recorder.start(version(0));
    recorder.record(batch({entry(orphan, text_insert("b"))}, version(4)));
    std::vector<StateEvent> events = take();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_TRUE(events[0].changes.empty());
    EXPECT_EQ(events[0].from, version(0));
    EXPECT_EQ(events[0].to, version(4));
    EXPECT_EQ(recorder.batch_start_version(), std::optional(version(4)));
}

// Asking whether a close is needed changes nothing; the test closes by itself before it records
// under another origin. Either a new origin or a new trigger is enough for the answer to be yes.
TEST_F(EventFixture, EventsChainAndCloseOnANewOriginOrTrigger) {
    const ContainerIdx text = add(ContainerID::new_root("t", kText), std::nullopt);
    recorder.start(version(0));
    EXPECT_FALSE(recorder.needs_close("a", EventTrigger::Import));  // nothing recorded

    recorder.record(batch({entry(text, text_insert("x"))}, version(1), "a"));
    EXPECT_FALSE(recorder.needs_close("a", EventTrigger::Import));
    EXPECT_TRUE(recorder.needs_close("b", EventTrigger::Import));
    EXPECT_TRUE(recorder.needs_close("a", EventTrigger::Checkout));
    // A long origin is compared by its text.
    const std::string long_origin(40, 'o');
    recorder.close(path_of(), arena);
    recorder.record(batch({entry(text, text_insert("y"))}, version(2), long_origin));
    EXPECT_FALSE(recorder.needs_close(long_origin, EventTrigger::Import));
    recorder.close(path_of(), arena);

    std::vector<StateEvent> events = take();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].from, version(0));
    EXPECT_EQ(events[0].to, version(1));
    // Closing sets the start of the next event to the end of this one.
    EXPECT_EQ(events[1].from, events[0].to);
    EXPECT_EQ(events[1].to, version(2));
    // Events are handed over once; a second take finds none.
    EXPECT_TRUE(take().empty());
}

TEST_F(EventFixture, EmptyBatchesAreNotRecorded) {
    recorder.start(Frontiers());
    recorder.record(batch({}, version(1)));
    EXPECT_TRUE(recorder.recorded_diffs().empty());
}

// The caller has to close the open event before it records under another trigger. Unlike a new
// origin, which is accepted and joined to the open event, a new trigger stops the program.
// EXPECT_DEATH runs the call in a child process, so the recorder here is unaffected.
TEST_F(EventFixture, ARecordWithAnotherTriggerIsFatal) {
    const ContainerIdx text = add(ContainerID::new_root("t", kText), std::nullopt);
    recorder.start(Frontiers());
    recorder.record(batch({entry(text, text_insert("x"))}, version(1)));
    EXPECT_DEATH(recorder.record(batch({entry(text, text_insert("y"))}, version(2), "o",
                                       EventTrigger::Checkout)),
                 "should call pre_txn before record_diff");
}

TEST_F(EventFixture, ResetKeepsRecordingAndStartsFromTheEmptyVersion) {
    const ContainerIdx text = add(ContainerID::new_root("t", kText), std::nullopt);
    recorder.start(version(5));
    recorder.record(batch({entry(text, text_insert("x"))}, version(6)));
    recorder.close(path_of(), arena);
    // Together with the event closed just above, this leaves one pending event and one open batch,
    // so the reset has both kinds to drop.
    recorder.record(batch({entry(text, text_insert("y"))}, version(7)));
    recorder.reset();
    EXPECT_TRUE(recorder.recording());
    EXPECT_TRUE(recorder.recorded_diffs().empty());
    EXPECT_TRUE(recorder.pending_events().empty());
    // The start is the empty version, neither the 5 from the start nor the 7 recorded last.
    EXPECT_EQ(recorder.batch_start_version(), std::optional(Frontiers()));

    // A reset does not turn recording on: a recorder that was not started stays off and has no
    // start version.
    EventRecorder off;
    off.reset();
    EXPECT_FALSE(off.recording());
    EXPECT_FALSE(off.batch_start_version());
}

}  // namespace
}  // namespace vorn
