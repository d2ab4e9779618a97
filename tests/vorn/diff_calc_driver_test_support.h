// Helpers of the diff driver's tests: an op log holding map, tree, counter, list and text
// histories (child maps under maps and tree nodes included), the container states at a
// version, and a driver result applied to states the way the document state applies it. Map,
// tree and counter states are built straight from the ops; list and text states have no such
// model here, so theirs are the diff from the empty version applied to empty states.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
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

    // A child container created by the op at `id`, held by `parent`.
    ContainerIdx child(ID id, ContainerIdx parent, ContainerType type = ContainerType::Map) {
        const ContainerIdx idx = arena->register_container(ContainerID::normal(id, type));
        arena->set_parent(idx, parent);
        return idx;
    }
    ContainerIdx child_map(ID id, ContainerIdx parent) { return child(id, parent); }
    static ContainerID child_map_id(ID id) { return ContainerID::normal(id, ContainerType::Map); }
    // The op that puts a new child container under `key`; the child is named after the op's
    // id, which `at` must be.
    NewOp set_child(ContainerIdx map, std::string_view key, ID at,
                    ContainerType type = ContainerType::Map) {
        child(at, map, type);
        return {map, OpContent(MapSet{InternalString(key),
                                      VornValue::from_container(ContainerID::normal(at, type))})};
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
            op.content.visit(Overloaded{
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
                       });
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
    ContainerIdx movable = arena->register_container(
        ContainerID::root(InternalString("movable"), ContainerType::MovableList));
    OpLog oplog{arena, DocConfig::new_default()};
    std::vector<std::pair<Op, IdFull>> ops;
};

// Three peers editing the history's map (and child maps under it and under tree nodes), tree,
// counter, list and text at the versions they know, now and then catching up with another;
// every version they pass through is kept. `more_ops`, when set, makes half of the changes
// start with ops of the caller's choosing, given the acting peer, what it knows and the id of
// the change's first op.
class RandomDoc {
public:
    explicit RandomDoc(uint32_t seed) : rng_(seed) {}

    void step() {
        View& view = views_[pick(views_.size())];
        if (chance(4)) {
            const View& other = views_[pick(views_.size())];
            for (const auto& [peer, counter] : other.vv)
                if (counter > view.vv.get_or_zero(peer)) view.vv.set(peer, counter);
            versions_.push_back(view.vv);
            return;
        }
        const std::vector<ID> deps = h.oplog.dag().vv_to_frontiers(view.vv).ids();
        std::vector<NewOp> ops;
        if (more_ops && chance(2)) {
            ops = more_ops(view.peer, view.vv, h.next_id(view.peer));
        } else if (chance(3)) {
            ops = sequence_ops(view.vv, h.list, h.text);
        }
        ID next = h.next_id(view.peer);
        for (const NewOp& op : ops)
            next.counter += atoms(op);
        for (size_t count = 1 + pick(3); count > 0; --count) {
            ops.push_back(random_op(view, next));
            next.counter += atoms(ops.back());
        }
        h.commit(view.peer, deps, std::move(ops));
        view.vv.set(view.peer, next.counter);
        versions_.push_back(view.vv);
    }

    // A version seen so far, or the empty one.
    VersionVector some_version() {
        const size_t i = pick(versions_.size() + 1);
        return i == versions_.size() ? VersionVector{} : versions_[i];
    }

    size_t pick(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng_); }
    bool chance(size_t one_in) { return pick(one_in) == 0; }

    DocHistory h;
    DiffCalculator reusable{DiffCalculator::RetainMode::Reusable};
    std::function<std::vector<NewOp>(PeerID peer, const VersionVector& at, ID first)> more_ops;

private:
    struct View {
        PeerID peer;
        VersionVector vv;
    };

    // Few keys, so that writes often meet.
    std::string key() { return std::string(1, static_cast<char>('a' + pick(3))); }

    // The maps the view knows of: the root and every child created in its history.
    ContainerIdx some_map(const View& view) {
        std::vector<ContainerIdx> known{h.map};
        for (const auto& [id, idx] : child_maps_)
            if (view.vv.includes_id(id)) known.push_back(idx);
        return known[pick(known.size())];
    }

    std::vector<TreeID> known_nodes(const View& view) const {
        std::vector<TreeID> known;
        for (const TreeID node : nodes_)
            if (view.vv.includes_id(node.id())) known.push_back(node);
        return known;
    }

public:
    // A list insert or delete in `list_idx`, or one or two text inserts in a row in
    // `text_idx`, made at `at_version`.
    std::vector<NewOp> sequence_ops(const VersionVector& at_version, ContainerIdx list_idx,
                                    ContainerIdx text_idx) {
        States seen = h.states_at(at_version);
        const ListState& list = seen.list(list_idx);
        const size_t kind = pick(3);
        if (kind == 0 || (kind == 1 && list.len() == 0)) {
            std::vector<VornValue> values;
            for (size_t n = 1 + pick(3); n > 0; --n)
                values.push_back(VornValue::from_i64(static_cast<int64_t>(pick(100))));
            return {h.list_insert(list_idx, pick(list.len() + 1), std::move(values))};
        }
        if (kind == 1) {
            const size_t at = pick(list.len());
            std::optional<ID> item;
            size_t index = 0;
            list.for_each_item([&](const ListStateItem& it) {
                if (index++ == at) item = it.id.id();
            });
            return {h.list_delete(list_idx, at, *item)};
        }
        const auto len = static_cast<uint32_t>(seen.text(text_idx).get_value().as_string().size());
        const auto at = static_cast<uint32_t>(pick(len + 1));
        const std::string first(1 + pick(4), static_cast<char>('a' + pick(26)));
        std::vector<NewOp> ops{h.text_insert(text_idx, at, first)};
        if (chance(2)) {
            ops.push_back(h.text_insert(text_idx, at + static_cast<uint32_t>(first.size()), "z"));
        }
        return ops;
    }

    static Counter atoms(const NewOp& op) {
        const auto* local = std::get_if<LocalOpContent>(&op.content);
        if (!local) {
            return static_cast<Counter>(
                op_atom_len(Op{std::get<OpContent>(op.content), 0, op.container}));
        }
        return std::visit(Overloaded{
                              [](const LocalOpContent::Insert& insert) {
                                  return static_cast<Counter>(insert.values.size());
                              },
                              [](const LocalOpContent::InsertText& insert) {
                                  return static_cast<Counter>(insert.unicode_len);
                              },
                              [](const ListOpContent::Delete& del) {
                                  return static_cast<Counter>(std::abs(del.span.span.signed_len));
                              },
                              [](const auto&) { return Counter{1}; },
                          },
                          local->variant());
    }

private:
    NewOp random_op(const View& view, ID at) {
        const std::vector<TreeID> nodes = known_nodes(view);
        const size_t kind = pick(12);
        if (kind < 4) return set(some_map(view), key(), static_cast<int64_t>(pick(3)));
        if (kind == 4) return del(some_map(view), key());
        if (kind == 5) {
            const ContainerIdx parent = some_map(view);
            NewOp op = h.set_child(parent, key(), at);
            child_maps_.emplace_back(at, h.arena->register_container(DocHistory::child_map_id(at)));
            return op;
        }
        if (kind == 6) return inc(h.counter, static_cast<double>(pick(7)) - 3.0);
        if (kind == 7 || nodes.empty()) {
            nodes_.push_back(TreeID{at.peer, at.counter});
            child_maps_.emplace_back(at, h.arena->register_container(DocHistory::child_map_id(at)));
            return h.create_node(at, random_parent(nodes), static_cast<uint8_t>(1 + pick(250)));
        }
        const TreeID target = nodes[pick(nodes.size())];
        if (kind < 11) {
            // A peer never moves a node under itself as it sees the tree; concurrent moves
            // still meet in loops.
            std::optional<TreeID> parent = random_parent(nodes);
            const TreeState seen = h.states_at(view.vv).tree(h.tree);
            if (parent && *parent != kDeletedTreeRoot &&
                seen.is_ancestor_of(target, TreeParent::node(*parent))) {
                parent = std::nullopt;
            }
            return tree_op(h.tree, TreeOp::Kind::Move, target, parent,
                           pos(static_cast<uint8_t>(1 + pick(250))));
        }
        return tree_op(h.tree, TreeOp::Kind::Delete, target, kDeletedTreeRoot, std::nullopt);
    }

    std::optional<TreeID> random_parent(const std::vector<TreeID>& known) {
        const size_t choice = pick(10);
        if (choice == 0) return kDeletedTreeRoot;
        if (choice <= 3 || known.empty()) return std::nullopt;
        return known[pick(known.size())];
    }

    std::mt19937 rng_;
    std::vector<View> views_{{P1, {}}, {P2, {}}, {P3, {}}};
    std::vector<std::pair<ID, ContainerIdx>> child_maps_;
    std::vector<TreeID> nodes_;
    std::vector<VersionVector> versions_;
};

// The entry of `idx` in a result, or nullptr.
inline const CalcContainerDiff* entry_of(const DiffCalcResult& result, ContainerIdx idx) {
    for (const CalcContainerDiff& entry : result.diffs) {
        if (entry.idx == idx) return &entry;
    }
    return nullptr;
}

}  // namespace vorn::driver_test
