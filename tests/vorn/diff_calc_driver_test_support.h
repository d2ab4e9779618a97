// Helpers of the diff driver's tests: an op log holding map, tree, counter, list and text
// histories (child maps under maps and tree nodes included), the container states at a
// version, and a driver result applied to states the way the document state applies it. Map,
// tree and counter states are built straight from the ops; list and text states have no such
// model here, so theirs are the diff from the empty version applied to empty states.
#pragma once

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "oplog_test_support.h"
#include "vorn/common/overloaded.h"
#include "vorn/diff_calc/diff_calculator.h"
#include "vorn/oplog/oplog.h"
#include "vorn/state/counter_state.h"
#include "vorn/state/list/list_state.h"
#include "vorn/state/map/map_state.h"
#include "vorn/state/richtext_state.h"
#include "vorn/state/tree/tree_state.h"

namespace vorn::driver_test {

constexpr PeerID P1 = 1;
constexpr PeerID P2 = 2;
constexpr PeerID P3 = 3;

inline FractionalIndex pos(uint8_t n) {
    return FractionalIndex::from_bytes({n});
}

// One op of a change to come: its container and content, or the content as a transaction
// gives it, converted when committed.
struct NewOp {
    ContainerIdx container;
    std::variant<OpContent, LocalOpContent> content;
};

inline NewOp set(ContainerIdx map, std::string_view key, int64_t value) {
    return {map, OpContent(MapSet{InternalString(key), VornValue::from_i64(value)})};
}
inline NewOp del(ContainerIdx map, std::string_view key) {
    return {map, OpContent(MapSet{InternalString(key), std::nullopt})};
}
inline NewOp inc(ContainerIdx counter, double amount) {
    return {counter, OpContent(FutureContent(FutureContent::Counter{amount}))};
}
inline NewOp tree_op(ContainerIdx tree, TreeOp::Kind kind, TreeID target,
                     std::optional<TreeID> parent, std::optional<FractionalIndex> position) {
    return {tree, OpContent(TreeOpRef(std::make_shared<const TreeOp>(
                      TreeOp{kind, target, parent, std::move(position)})))};
}

// The container states of a document, by container; a container without an entry is empty.
struct States {
    HashMap<ContainerIdx, MapState> maps;
    HashMap<ContainerIdx, TreeState> trees;
    HashMap<ContainerIdx, CounterState> counters;
    HashMap<ContainerIdx, ListState> lists;
    HashMap<ContainerIdx, RichtextState> texts;
    std::shared_ptr<StyleConfigCell> text_styles;

    MapState& map(ContainerIdx idx) { return maps.try_emplace(idx, idx).first->second; }
    TreeState& tree(ContainerIdx idx) { return trees.try_emplace(idx, idx, 0).first->second; }
    CounterState& counter(ContainerIdx idx) { return counters.try_emplace(idx, idx).first->second; }
    ListState& list(ContainerIdx idx) { return lists.try_emplace(idx, idx).first->second; }
    RichtextState& text(ContainerIdx idx) {
        return texts.try_emplace(idx, idx, text_styles).first->second;
    }
};

// A map's registers as values only: the id a checkout leaves on a key whose value did not
// change is the older one, so ids are not compared.
inline std::map<std::string, std::optional<VornValue>> map_values(const MapState& state) {
    std::map<std::string, std::optional<VornValue>> out;
    for (const MapEntry& entry : state.entries())
        out[entry.key.str()] = entry.value.value;
    return out;
}

inline void expect_same_states(States& actual, States& expected) {
    std::vector<ContainerIdx> maps;
    for (const auto& [idx, state] : actual.maps)
        maps.push_back(idx);
    for (const auto& [idx, state] : expected.maps)
        maps.push_back(idx);
    for (const ContainerIdx idx : maps) {
        EXPECT_EQ(map_values(actual.map(idx)), map_values(expected.map(idx))) << debug(idx);
    }
    std::vector<ContainerIdx> trees;
    for (const auto& [idx, state] : actual.trees)
        trees.push_back(idx);
    for (const auto& [idx, state] : expected.trees)
        trees.push_back(idx);
    for (const ContainerIdx idx : trees) {
        EXPECT_TRUE(actual.tree(idx) == expected.tree(idx)) << debug(idx);
    }
    std::vector<ContainerIdx> counters;
    for (const auto& [idx, state] : actual.counters)
        counters.push_back(idx);
    for (const auto& [idx, state] : expected.counters)
        counters.push_back(idx);
    for (const ContainerIdx idx : counters) {
        EXPECT_EQ(actual.counter(idx).value(), expected.counter(idx).value()) << debug(idx);
    }
    std::vector<ContainerIdx> lists;
    for (const auto& [idx, state] : actual.lists)
        lists.push_back(idx);
    for (const auto& [idx, state] : expected.lists)
        lists.push_back(idx);
    for (const ContainerIdx idx : lists) {
        EXPECT_EQ(actual.list(idx).to_vec(), expected.list(idx).to_vec()) << debug(idx);
    }
    std::vector<ContainerIdx> texts;
    for (const auto& [idx, state] : actual.texts)
        texts.push_back(idx);
    for (const auto& [idx, state] : expected.texts)
        texts.push_back(idx);
    for (const ContainerIdx idx : texts) {
        EXPECT_EQ(actual.text(idx).get_value(), expected.text(idx).get_value()) << debug(idx);
    }
}

class DocHistory {
public:
    // Commits one change of `peer` after `deps` (which must hold the peer's own last op);
    // returns the id of its first op.
    IdFull commit(PeerID peer, const std::vector<ID>& deps, std::vector<NewOp> new_ops) {
        const Counter first = oplog.vv().get_or_zero(peer);
        Frontiers f = Frontiers::from_ids(deps);
        const Lamport lamport = oplog.dag().next_lamport_after(f).value();
        Change change{.id = {peer, first},
                      .lamport = lamport,
                      .deps = std::move(f),
                      .timestamp = 0,
                      .message = nullptr,
                      .ops = {}};
        Counter next = first;
        for (NewOp& op : new_ops) {
            const auto offset = static_cast<Lamport>(next - first);
            if (auto* local = std::get_if<LocalOpContent>(&op.content)) {
                change.ops.push_back(
                    arena->convert_op_content(std::move(*local), next, op.container));
            } else {
                change.ops.push_back(
                    Op{std::move(std::get<OpContent>(op.content)), next, op.container});
            }
            ops.push_back({change.ops.back(), IdFull{peer, lamport + offset, next}});
            next += static_cast<Counter>(op_atom_len(change.ops.back()));
        }
        oplog.insert_new_change(std::move(change), false);
        return {peer, lamport, first};
    }
    // Commits on top of everything the op log holds.
    IdFull commit_latest(PeerID peer, std::vector<NewOp> new_ops) {
        return commit(peer, oplog.frontiers().ids(), std::move(new_ops));
    }

    // The id a peer's next op gets.
    ID next_id(PeerID peer) const { return {peer, oplog.vv().get_or_zero(peer)}; }

    // A child map created by the op at `id`, held by `parent`.
    ContainerIdx child_map(ID id, ContainerIdx parent) {
        const ContainerIdx child = arena->register_container(child_map_id(id));
        arena->set_parent(child, parent);
        return child;
    }
    static ContainerID child_map_id(ID id) { return ContainerID::normal(id, ContainerType::Map); }
    // The op that puts a new child map under `key`; the child is named after the op's id,
    // which `at` must be.
    NewOp set_child(ContainerIdx map, std::string_view key, ID at) {
        child_map(at, map);
        return {map, OpContent(
                         MapSet{InternalString(key), VornValue::from_container(child_map_id(at))})};
    }
    // The op creating a tree node, named after its id `at`, with its attribute map.
    NewOp create_node(ID at, std::optional<TreeID> parent, uint8_t position) {
        child_map(at, tree);
        return tree_op(tree, TreeOp::Kind::Create, TreeID{at.peer, at.counter}, parent,
                       pos(position));
    }

    NewOp list_insert(ContainerIdx list, size_t pos, std::vector<VornValue> values) const {
        return {list, LocalOpContent(LocalOpContent::Insert{std::move(values), pos})};
    }
    // Deletes the one item at `pos`, which holds the op id `item`.
    NewOp list_delete(ContainerIdx list, size_t pos, ID item) const {
        return {list, LocalOpContent(ListOpContent::Delete{
                          DeleteSpanWithId{item, DeleteSpan{static_cast<int64_t>(pos), 1}}})};
    }
    // ASCII text.
    NewOp text_insert(ContainerIdx text_idx, uint32_t pos, std::string chars) const {
        const auto len = static_cast<uint32_t>(chars.size());
        return {text_idx, LocalOpContent(LocalOpContent::InsertText{std::move(chars), len, pos})};
    }

    // Every container's state at `version`: maps, trees and counters straight from their ops
    // in (lamport, peer) order, lists and texts by a diff from the empty version.
    States states_at(const VersionVector& version) {
        States states = direct_states_at(version);
        DiffCalculator calc(DiffCalculator::RetainMode::Reusable);
        const DiffCalcResult from_empty = diff(calc, {}, version);
        DiffCalcResult sequences;
        for (const CalcContainerDiff& entry : from_empty.diffs) {
            const ContainerType::Kind kind = entry.idx.get_type().kind();
            if (kind == ContainerType::Kind::List || kind == ContainerType::Kind::Text) {
                sequences.diffs.push_back(entry);
            }
        }
        apply(states, sequences);
        return states;
    }

    States direct_states_at(const VersionVector& version) const {
        std::vector<std::pair<Op, IdFull>> sorted = ops;
        std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) {
            return a.second.idlp() < b.second.idlp();
        });
        States states;
        states.text_styles = oplog.config().text_styles;
        for (const auto& [op, id] : sorted) {
            if (!version.includes_id(id.id())) continue;
            std::visit(Overloaded{
                           [&](const MapSet& set) {
                               (void)states.map(op.container).apply_local_op(set, id.idlp());
                           },
                           [&](const TreeOpRef& tree_op) {
                               (void)states.tree(op.container).apply_local_op(*tree_op, id);
                           },
                           [&](const FutureContent& future) {
                               const auto* amount = future.get<FutureContent::Counter>();
                               ASSERT_NE(amount, nullptr);
                               states.counter(op.container).apply_local_op(amount->value);
                           },
                           [&](const ListOpContent&) {},
                       },
                       op.content.variant());
        }
        return states;
    }

    // Applies a driver result as the document state would, checking the forms it may take.
    void apply(States& states, const DiffCalcResult& result) {
        HashSet<ContainerIdx> seen;
        for (const CalcContainerDiff& entry : result.diffs) {
            EXPECT_TRUE(seen.insert(entry.idx).second) << "twice: " << debug(entry.idx);
            if (std::holds_alternative<NoDiff>(entry.diff)) {
                EXPECT_TRUE(entry.revived) << debug(entry.idx);
                EXPECT_EQ(entry.mode, DiffCalcMode::Checkout) << debug(entry.idx);
                continue;
            }
            const InnerDiff* inner = std::get_if<InnerDiff>(&entry.diff);
            ASSERT_NE(inner, nullptr);
            EXPECT_TRUE(entry.revived || !is_empty(*inner)) << debug(entry.idx);
            std::visit(Overloaded{
                           [&](const MapDelta& delta) {
                               (void)states.map(entry.idx).apply_diff_and_convert(delta, entry.mode,
                                                                                  *arena);
                           },
                           [&](const TreeDelta& delta) {
                               states.tree(entry.idx).apply_diff(delta.diff, entry.mode);
                           },
                           [&](const CounterDiff& diff) {
                               states.counter(entry.idx).apply_diff(diff.amount);
                           },
                           [&](const Delta& delta) {
                               ListState& list = states.list(entry.idx);
                               ASSERT_TRUE(list.check_diff(delta).has_value()) << debug(delta);
                               list.apply_diff(delta, *arena);
                           },
                           [&](const richtext::RichtextDiff& delta) {
                               states.text(entry.idx).apply_diff(delta);
                           },
                           [&](const UnknownDiff&) {},
                           [&](const MovableListInnerDelta&) { FAIL() << "a movable list"; },
                       },
                       *inner);
        }
    }

    DiffCalcResult diff(DiffCalculator& calc, const VersionVector& from, const VersionVector& to,
                        const ContainerFilter& filter = nullptr) {
        return calc.calc_diff(oplog, from, oplog.dag().vv_to_frontiers(from), to,
                              oplog.dag().vv_to_frontiers(to), filter);
    }

    // The states at `from` with the diff to `to` applied equal the states at `to`.
    void expect_reaches(DiffCalculator& calc, const VersionVector& from, const VersionVector& to) {
        SCOPED_TRACE(debug(from) + " -> " + debug(to));
        States states = states_at(from);
        const DiffCalcResult result = diff(calc, from, to);
        apply(states, result);
        States expected = states_at(to);
        expect_same_states(states, expected);
    }

    std::shared_ptr<SharedArena> arena = testing::new_arena();
    ContainerIdx map =
        arena->register_container(ContainerID::root(InternalString("map"), ContainerType::Map));
    ContainerIdx tree =
        arena->register_container(ContainerID::root(InternalString("tree"), ContainerType::Tree));
    ContainerIdx counter = arena->register_container(
        ContainerID::root(InternalString("counter"), ContainerType::Counter));
    ContainerIdx list =
        arena->register_container(ContainerID::root(InternalString("list"), ContainerType::List));
    ContainerIdx text =
        arena->register_container(ContainerID::root(InternalString("text"), ContainerType::Text));
    OpLog oplog{arena, DocConfig::new_default()};
    std::vector<std::pair<Op, IdFull>> ops;
};

// The entry of `idx` in a result, or nullptr.
inline const CalcContainerDiff* entry_of(const DiffCalcResult& result, ContainerIdx idx) {
    for (const CalcContainerDiff& entry : result.diffs) {
        if (entry.idx == idx) return &entry;
    }
    return nullptr;
}

}  // namespace vorn::driver_test
