// Random concurrent histories of inserts, deletes, moves and sets, made by peers that each see
// part of what the others did. Two states receive every op, in different causal orders, as the
// diffs the diff calculator would compute for them in the mode Import. Both must end equal and
// show what a reference model of the history shows, and every event they return, applied to a
// plain vector, must turn the values before into the values after.
#include <algorithm>
#include <random>

#include <gtest/gtest.h>

#include "movable_list_state_test_support.h"
#include "vorn/state/movable_list/movable_list_state_codec.h"

namespace vorn {
namespace PENLOFT_FILE_LOCAL {

using namespace movable_test;
using Rng = std::mt19937_64;

// Both ends are inclusive and lo must not exceed hi, so a caller that picks an index passes size -
// 1 and first makes sure the container is not empty.
size_t pick(Rng& rng, size_t lo, size_t hi) {
    return std::uniform_int_distribution<size_t>(lo, hi)(rng);
}
bool chance(Rng& rng, int percent) {
    return pick(rng, 1, 100) <= static_cast<size_t>(percent);
}

// Stands for "no item before it". It cannot collide with an index into items, and order() maps it
// to the extra slot of its children table.
constexpr size_t kFront = SIZE_MAX;

// A list item of the history: made by an insert (for a new element) or a move.
struct ItemRec {
    IdFull id;
    // An index into History::items, smaller than the item's own index, so the origins form a tree
    // without cycles.
    size_t origin;  // the item it was placed right after, or kFront
    IdLp elem;
    size_t op;
};

struct OpRec {
    enum class Kind { Insert, Delete, Move, Set };
    Kind kind;
    IdFull id;
    // Copied from the peer before the op itself is added, so it is as long as the op's own index
    // and names earlier ops alone.
    std::vector<bool> deps;  // the ops its peer knew, indexed by op
    // Indexes into History::items, as in deleted. An insert makes one to three items, a move makes
    // one, and a delete or set makes none.
    std::vector<size_t> made;
    std::vector<size_t> deleted;
    IdLp elem;                      // Move and Set
    std::vector<VornValue> values;  // Insert: one per item; Set: the value
};

// What a replica that knows some of the ops sees.
struct View {
    // Includes items that lost their element to a greater move. They show nothing but still take
    // up a place in the list, so diffs have to count them.
    std::vector<size_t> alive;                         // items in list order
    std::map<IdLp, size_t> placed_on;                  // element -> winning item
    std::map<IdLp, std::pair<IdLp, VornValue>> value;  // element -> winning set
    std::vector<VornValue> shown;                      // the visible values
};

// The history, ordered like a replicated list whose item goes right after the item it was
// placed after, later items first; each replica's list is the known, undeleted part of it.
class History {
public:
    std::vector<ItemRec> items;
    std::vector<OpRec> ops;

    // Walks the origin tree in preorder over all items, deleted ones too, since a deleted item
    // still anchors those placed after it. For example, with x at the front and y (lamport 5, peer
    // 1) and z (lamport 5, peer 2) both placed after x, the order is x, z, y.
    std::vector<size_t> order() const {
        std::vector<std::vector<size_t>> children(items.size() + 1);
        for (size_t i = 0; i < items.size(); ++i)
            children[items[i].origin == kFront ? items.size() : items[i].origin].push_back(i);
        for (auto& list : children) {
            // Greatest id first among siblings. The ids are unique, so the result does not depend
            // on the order in which items were recorded.
            std::sort(list.begin(), list.end(),
                      [&](size_t a, size_t b) { return items[b].id.idlp() < items[a].id.idlp(); });
        }
        std::vector<size_t> out;
        // Children are pushed in reverse so that the greatest id is popped first, and its whole
        // subtree comes out before the next sibling.
        std::vector<size_t> stack(children[items.size()].rbegin(), children[items.size()].rend());
        while (!stack.empty()) {
            const size_t at = stack.back();
            stack.pop_back();
            out.push_back(at);
            stack.insert(stack.end(), children[at].rbegin(), children[at].rend());
        }
        return out;
    }

    // Replays the known ops in index order. The known set must be closed under dependency: a set
    // looks up its element with at(), which relies on the insert having been replayed before it.
    View view(const std::vector<bool>& known) const {
        const auto knows = [&](size_t op) { return op < known.size() && known[op]; };
        std::vector<bool> dead(items.size(), false);
        View out;
        for (size_t o = 0; o < ops.size(); ++o) {
            if (!knows(o)) continue;
            const OpRec& rec = ops[o];
            for (const size_t item : rec.deleted)
                dead[item] = true;
            for (size_t i = 0; i < rec.made.size(); ++i) {
                const ItemRec& item = items[rec.made[i]];
                const auto placed = out.placed_on.find(item.elem);
                // The greatest item id wins whether or not that item is still alive. If the winner
                // is dead, the element shows nowhere, even when a losing item of it remains in the
                // list.
                if (placed == out.placed_on.end() ||
                    items[placed->second].id.idlp() < item.id.idlp()) {
                    out.placed_on[item.elem] = rec.made[i];
                }
                // The insert acts as the element's first set, with the element's own id as the
                // value id, so a later set has something to compare with.
                if (rec.kind == OpRec::Kind::Insert)
                    out.value[item.elem] = {item.elem, rec.values[i]};
            }
            if (rec.kind == OpRec::Kind::Set) {
                auto& current = out.value.at(rec.elem);
                if (current.first < rec.id.idlp()) current = {rec.id.idlp(), rec.values[0]};
            }
        }
        for (const size_t item : order()) {
            if (!knows(items[item].op) || dead[item]) continue;
            out.alive.push_back(item);
            // With two concurrent moves of one element, both new items are alive here, but just
            // the one with the greater id adds a value.
            if (out.placed_on.at(items[item].elem) == item) {
                out.shown.push_back(out.value.at(items[item].elem).second);
            }
        }
        return out;
    }

    // The ops a replica knowing `known` has not seen but could take now.
    bool ready(const std::vector<bool>& known, size_t op) const {
        if (known[op]) return false;
        for (size_t d = 0; d < ops[op].deps.size(); ++d)
            if (ops[op].deps[d] && !known[d]) return false;
        return true;
    }
};

struct Peer {
    PeerID id;
    Counter next_counter = 0;
    std::vector<bool> known;
};

// An op uses one lamport per item made or deleted, and at least one. An insert of three items at
// lamport 10 covers 10 to 12, so a peer that knows it continues at 13.
Lamport next_lamport(const History& history, const std::vector<bool>& known) {
    Lamport next = 0;
    for (size_t o = 0; o < history.ops.size(); ++o) {
        if (!known[o]) continue;
        const OpRec& rec = history.ops[o];
        const size_t atoms = std::max(rec.made.size(), std::max<size_t>(rec.deleted.size(), 1));
        next = std::max(next, rec.id.lamport + static_cast<Lamport>(atoms));
    }
    return next;
}

// Expects peer.known to have exactly one entry per op in the history, because the entry pushed at
// the end must land on the new op's index. The other peers are extended by random_history on its
// next round.
void make_op(History& history, Peer& peer, Rng& rng) {
    const View view = history.view(peer.known);
    std::vector<size_t> visible;  // indexes into view.alive
    for (size_t i = 0; i < view.alive.size(); ++i)
        if (view.placed_on.at(history.items[view.alive[i]].elem) == view.alive[i])
            visible.push_back(i);
    const Lamport lamport = next_lamport(history, peer.known);
    OpRec rec{
        OpRec::Kind::Insert, {peer.id, lamport, peer.next_counter}, peer.known, {}, {}, {}, {}};
    // Gap g lies right after the g-th living item, counting invisible ones, so gap 0 is the front
    // and gap alive.size() is the end.
    const auto origin_at = [&](size_t gap) { return gap == 0 ? kFront : view.alive[gap - 1]; };
    // Half the moves and sets go to the first few elements, so that peers often meet there.
    const auto some_visible = [&] {
        // Needs a non-empty visible list, or size() - 1 would wrap around. The insert branch below
        // is taken whenever nothing is visible, which keeps this from being reached then.
        const size_t hi =
            chance(rng, 50) ? std::min<size_t>(2, visible.size() - 1) : visible.size() - 1;
        return visible[pick(rng, 0, hi)];
    };
    const size_t roll = pick(rng, 1, 100);
    // While something is visible, the roll gives 35 percent inserts, 15 percent deletes, 25
    // percent moves and 25 percent sets.
    if (visible.empty() || roll <= 35) {
        size_t origin = origin_at(pick(rng, 0, view.alive.size()));
        for (size_t i = 0, n = pick(rng, 1, 3); i < n; ++i) {
            const auto step = static_cast<uint32_t>(i);
            const IdFull id{peer.id, lamport + step,
                            peer.next_counter + static_cast<Counter>(step)};
            rec.values.push_back(chance(rng, 10) ? VornValue::from_container(ContainerID::normal(
                                                       id.peer, id.counter, ContainerType::Map))
                                                 : str(fmt::format("v{}.{}", id.peer, id.counter)));
            history.items.push_back({id, origin, id.idlp(), history.ops.size()});
            // Each further item is placed after the one just made, so a run x, y, z has the
            // origins gap, x, y and reads in that order.
            origin = history.items.size() - 1;
            rec.made.push_back(origin);
        }
    } else if (roll <= 50 && !view.alive.empty()) {
        rec.kind = OpRec::Kind::Delete;
        // Drawn from the living items, not the visible ones, so deletes also hit items whose
        // element is shown elsewhere.
        const size_t start = pick(rng, 0, view.alive.size() - 1);
        const size_t len = pick(rng, 1, std::min<size_t>(2, view.alive.size() - start));
        rec.deleted.assign(view.alive.begin() + static_cast<ptrdiff_t>(start),
                           view.alive.begin() + static_cast<ptrdiff_t>(start + len));
    } else if (roll <= 75) {
        rec.kind = OpRec::Kind::Move;
        const size_t from = some_visible();
        rec.elem = history.items[view.alive[from]].elem;
        // The move deletes the item its peer sees the element on. A concurrent move deletes the
        // same item but adds its own, which leaves two living items for one element. The new item
        // may even have the deleted one as its origin, because order() keeps dead items.
        rec.deleted.push_back(view.alive[from]);
        history.items.push_back(
            {rec.id, origin_at(pick(rng, 0, view.alive.size())), rec.elem, history.ops.size()});
        rec.made.push_back(history.items.size() - 1);
    } else {
        rec.kind = OpRec::Kind::Set;
        rec.elem = history.items[view.alive[some_visible()]].elem;
        // One set in five repeats the value its peer sees, so that sets which change the id but
        // not the value occur too.
        rec.values.push_back(chance(rng, 20) ? view.value.at(rec.elem).second
                                             : str(fmt::format("s{}.{}", peer.id, rec.id.counter)));
    }
    const size_t atoms = std::max(rec.made.size(), std::max<size_t>(rec.deleted.size(), 1));
    // Counters advance by the same number of atoms that next_lamport counts for this op. The two
    // formulas must stay alike, or ids of one peer would overlap or leave gaps.
    peer.next_counter += static_cast<Counter>(atoms);
    history.ops.push_back(std::move(rec));
    peer.known.push_back(true);
}

// Ops are appended after everything their peer knew, so index order is itself a causal order.
// Rounds that only exchange knowledge add no op and do not count toward op_count.
History random_history(Rng& rng, size_t op_count) {
    History history;
    std::vector<Peer> peers = {{1, 0, {}}, {2, 0, {}}, {3, 0, {}}};
    while (history.ops.size() < op_count) {
        for (Peer& peer : peers)
            peer.known.resize(history.ops.size(), false);
        Peer& peer = peers[pick(rng, 0, peers.size() - 1)];
        if (chance(rng, 15)) {
            // Take everything another peer knows; both sets are closed under dependency.
            const Peer& other = peers[pick(rng, 0, peers.size() - 1)];
            for (size_t o = 0; o < history.ops.size(); ++o)
                if (other.known[o]) peer.known[o] = true;
            continue;
        }
        make_op(history, peer, rng);
    }
    return history;
}

// The diff a replica knowing `before` gets for op `op` in the mode Import.
MovableListInnerDelta diff_for(const History& history, const View& before, const View& after,
                               size_t op) {
    MovableListInnerDelta diff;
    // Joins a step to the previous one of the same kind, so that three single retains become one
    // retain of 3.
    const auto push = [&](Step step) {
        if (!diff.list.empty()) {
            Step& last = diff.list.back();
            if (const auto* r = step.get<Step::Retain>(); r && last.get<Step::Retain>()) {
                last = Step::Retain{last.get<Step::Retain>()->len + r->len};
                return;
            }
            if (const auto* d = step.get<Step::Delete>(); d && last.get<Step::Delete>()) {
                last = Step::Delete{last.get<Step::Delete>()->len + d->len};
                return;
            }
            if (const auto* i = step.get<Step::Insert>(); i && last.get<Step::Insert>()) {
                std::vector<IdFull> ids = last.get<Step::Insert>()->ids;
                ids.insert(ids.end(), i->ids.begin(), i->ids.end());
                last = Step::Insert{std::move(ids)};
                return;
            }
        }
        diff.list.push_back(std::move(step));
    };
    size_t i = 0, j = 0;
    const auto kept = [&](size_t item) {
        return std::find(after.alive.begin(), after.alive.end(), item) != after.alive.end();
    };
    // Both lists are parts of one fixed order, so items in both keep their relative order, and a
    // mismatch is either a removed item or a new one. From [1, 2, 3] to [2, 4, 3] this gives
    // delete 1, retain 1, insert item 4, retain 1.
    while (i < before.alive.size() || j < after.alive.size()) {
        if (i < before.alive.size() && j < after.alive.size() &&
            before.alive[i] == after.alive[j]) {
            push(Step::Retain{1});
            ++i, ++j;
        } else if (i < before.alive.size() && !kept(before.alive[i])) {
            push(Step::Delete{1});
            ++i;
        } else {
            push(Step::Insert{{history.items[after.alive[j]].id}});
            ++j;
        }
    }
    const OpRec& rec = history.ops[op];
    std::vector<IdLp> touched;
    if (rec.kind == OpRec::Kind::Insert) {
        for (const size_t item : rec.made)
            touched.push_back(history.items[item].elem);
    } else if (rec.kind != OpRec::Kind::Delete) {
        touched.push_back(rec.elem);
    }
    for (const IdLp elem : touched) {
        // The entry carries the winners after the op, not the op's own ids. A losing move thus
        // names the placement that already won, and a set on a deleted element names an item that
        // is not in the list.
        const auto& [value_id, value] = after.value.at(elem);
        const auto was = before.value.find(elem);
        diff.elements[elem] = {history.items[after.placed_on.at(elem)].id.idlp(), value_id, value,
                               was == before.value.end() || !(was->second.second == value)};
    }
    return diff;
}

struct Replica {
    MovableListState state{kListIdx};
    std::vector<bool> known;
    std::vector<Shown> shown;
};

// The model is read before and after the op is marked as known, and the diff is the difference of
// the two views. The op must be ready for this replica.
void deliver(const History& history, Replica& replica, size_t op) {
    const View before = history.view(replica.known);
    std::vector<IdFull> expected_items;
    for (const size_t item : before.alive)
        expected_items.push_back(history.items[item].id);
    ASSERT_EQ(item_ids(replica.state), expected_items);
    replica.known[op] = true;
    const View after = history.view(replica.known);
    const Event event =
        replica.state.apply_diff(diff_for(history, before, after, op), Mode::Import);
    replica.state.check();
    // The shown vector is carried over from delivery to delivery and changed by events alone, so a
    // wrong event is noticed even when the state itself is right.
    apply_event(replica.shown, event);
    ASSERT_EQ(shown_values(replica.shown), replica.state.iter_values()) << debug(event);
    ASSERT_EQ(replica.state.iter_values(), after.shown);
}

TEST(MovableListConvergence, StatesFedTheSameOpsInOtherOrdersEndEqual) {
    for (uint64_t seed = 0; seed < 150; ++seed) {
        SCOPED_TRACE(seed);
        Rng rng(seed);
        // Histories have from 12 ops (seed 0) to 61 ops (seed 49).
        const History history = random_history(rng, 12 + seed % 50);
        std::vector<Replica> replicas(2);
        for (Replica& replica : replicas) {
            replica.known.assign(history.ops.size(), false);
            for (size_t step = 0; step < history.ops.size(); ++step) {
                std::vector<size_t> ready;
                for (size_t o = 0; o < history.ops.size(); ++o)
                    if (history.ready(replica.known, o)) ready.push_back(o);
                // The unknown op with the lowest index depends on lower ones alone, all known by
                // then, so at least one op is ready at each step.
                ASSERT_FALSE(ready.empty());
                // Both replicas draw from the same running generator, which is what makes their
                // delivery orders differ.
                deliver(history, replica, ready[pick(rng, 0, ready.size() - 1)]);
                // A failed ASSERT inside deliver returns from deliver alone, so the test has to
                // stop itself here.
                if (HasFatalFailure()) return;
            }
        }
        EXPECT_EQ(replicas[0].state, replicas[1].state);
        EXPECT_EQ(replicas[0].state.iter_values(),
                  history.view(std::vector<bool>(history.ops.size(), true)).shown);
        // Equal states must also encode to the same bytes, so the encoding may not depend on the
        // order in which the ops arrived.
        Bytes first, second;
        encode_movable_list_state(replicas[0].state, first);
        encode_movable_list_state(replicas[1].state, second);
        EXPECT_EQ(first, second);
    }
}

}  // namespace
}  // namespace vorn
