// A document state over its own arena, with short builders for containers and for the diffs
// a diff calculator would hand it.
#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "vorn/common/arena.h"
#include "vorn/doc/config.h"
#include "vorn/oplog/log.h"
#include "vorn/state/doc/doc_state.h"

namespace vorn::doc_state_test {

// Prepares diffs by hand and applies them to a DocState, so a test needs no op log or diff
// calculator. The builders each return an InnerDiff; inner() ties one to a container index,
// batch() adds the version reached, the trigger and the origin, and the fixture's apply() passes
// the result to the state. List and movable list items get peer 1 and a lamport equal to their
// counter, so a test can work out an item's ID from the counter it chose. The arena is shared with
// the state, so a container registered by a test can be used in a diff straight away.
inline VornValue num(int64_t n) {
    return VornValue::from_i64(n);
}
inline VornValue ref(const ContainerID& id) {
    return VornValue::from_container(id);
}

// Gives the values consecutive ops of peer 1: with `counter` 4, two values get counters 4 and 5.
// `at` is how many existing items to skip first; at 0 no retain is emitted.
inline InnerDiff list_insert(std::vector<VornValue> values, uint64_t at = 0, Counter counter = 0) {
    Delta delta;
    if (at) seq_delta_push(delta, SeqRetain{at, {}});
    for (size_t k = 0; k < values.size(); ++k) {
        const Counter c = counter + static_cast<Counter>(k);
        seq_delta_push(delta, SeqInsert{SliceWithId{std::move(values[k]), std::nullopt,
                                                    IdFull{1, static_cast<Lamport>(c), c}},
                                        {}});
    }
    return delta;
}
inline InnerDiff list_change(std::vector<SeqDeltaItem> items) {
    return Delta{std::move(items)};
}
inline InnerDiff map_set(std::string_view key, std::optional<VornValue> value, Lamport lamport = 1,
                         PeerID peer = 1) {
    MapDelta delta;
    delta.updated.emplace(InternalString(key), MapValue{std::move(value), lamport, peer});
    return delta;
}
// The node's own ID also serves as the ID of the op that creates it, with the counter reused as
// lamport. The node goes directly under the tree root.
inline InnerDiff tree_create(TreeID node) {
    return TreeDelta{
        {TreeDeltaItem{node, TreeDeltaAction::Create{TreeParent::root(), FractionalIndex()},
                       IdFull{node.peer, static_cast<Lamport>(node.counter), node.counter}}}};
}
// One new item showing a new element with `value`, made by op (peer 1, counter).
inline InnerDiff movable_insert(VornValue value, Counter counter, uint64_t retain = 0) {
    MovableListInnerDelta delta;
    if (retain) delta.list.push_back(MovableListDeltaItem::Retain{retain});
    const IdFull id{1, static_cast<Lamport>(counter), counter};
    delta.list.push_back(MovableListDeltaItem::Insert{{id}});
    // One op creates the item, the element and its value, so a single lamport ID is the element's
    // key and both IDs inside its delta. A later move must use this key to find the element.
    delta.elements.emplace(id.idlp(), ElementDelta{id.idlp(), id.idlp(), std::move(value), true});
    return delta;
}

inline CalcContainerDiff inner(ContainerIdx idx, InnerDiff diff,
                               DiffCalcMode mode = DiffCalcMode::Import) {
    return CalcContainerDiff{std::move(diff), idx, false, mode};
}
inline DiffBatch batch(std::vector<CalcContainerDiff> diffs, Frontiers to,
                       EventTrigger trigger = EventTrigger::Import, std::string_view origin = "o") {
    return DiffBatch{InternalString(origin), std::move(to), std::move(diffs), trigger};
}
inline Frontiers version(Counter counter) {
    return Frontiers(ID{1, counter});
}

// Collects the state's warnings for the life of the object.
class Warnings {
public:
    // The sink captures `this`, so the object has to stay at one address until its destructor puts
    // the previous sink back. Nested instances must end in reverse order, or an older sink is
    // restored too early. Events for other targets are dropped, not passed on.
    Warnings() {
        previous_ = set_log_sink([this](const LogEvent& event) {
            if (event.target == kStateLogTarget) messages.push_back(event.message);
        });
    }
    ~Warnings() { set_log_sink(std::move(previous_)); }
    std::vector<std::string> messages;

private:
    LogSink previous_;
};

class DocStateFixture : public ::testing::Test {
protected:
    ContainerIdx root(std::string_view name, ContainerType type) {
        return arena->register_container(ContainerID::new_root(name, type));
    }
    // A normal container linked under `parent`, as the op log links the children it imports.
    ContainerIdx child(const ContainerID& id, ContainerIdx parent) {
        const ContainerIdx idx = arena->register_container(id);
        // Link the child before its state is made: a state takes its parent from the arena at that
        // moment, and the snapshot walk compares the two later.
        arena->set_parent(idx, parent);
        return idx;
    }
    ContainerID id_of(ContainerIdx idx) const { return *arena->idx_to_id(idx); }
    VornValue value_of(ContainerIdx idx) { return state.get_deep_value_of(idx); }
    // The batch mode follows the trigger, Checkout for a checkout and Import otherwise. The mode
    // inside each diff is separate and has to be given to inner(). A failed ASSERT here only
    // leaves this helper; the test itself runs on.
    void apply(std::vector<CalcContainerDiff> diffs, Counter to = 1,
               EventTrigger trigger = EventTrigger::Import, std::string_view origin = "o") {
        ASSERT_TRUE(state
                        .apply_diff(batch(std::move(diffs), version(to), trigger, origin),
                                    trigger == EventTrigger::Checkout ? DiffCalcMode::Checkout
                                                                      : DiffCalcMode::Import)
                        .has_value());
    }

    std::shared_ptr<SharedArena> arena = std::make_shared<SharedArena>();
    DocConfig config = DocConfig::new_default();
    PeerCell peer = std::make_shared<std::atomic<PeerID>>(1);
    // Declared last because members are initialised in order and the state is built from the three
    // above.
    DocState state{arena, config, peer};
};

}  // namespace vorn::doc_state_test
