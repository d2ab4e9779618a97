// Peers edit one tree concurrently; their op histories reach fresh replicas in different
// orders and batches. Each replica imports the way the engine does: it rewinds the ops that
// sort after the earliest new one, then replays everything from there in (lamport, peer)
// order, handing the state one diff item per change, with the import mode's checks. Every
// replica must end equal, and a replica that follows the reported events must see the tree
// its state holds.
#include <algorithm>
#include <random>
#include <set>

#include <gtest/gtest.h>

#include "tree_state_test_support.h"
#include "vorn/state/tree/tree_state_codec.h"

namespace vorn {
namespace PENLOFT_FILE_LOCAL {

using namespace tree_test;

// Ops are ordered and recognised by the lamport and peer of `id`; its counter also names the node
// when the op is a Create.
struct HistoryOp {
    TreeOp op;
    IdFull id;
};

// The live tree as known only from reported events.
class EventMirror {
public:
    // Items are applied strictly in turn, because each index refers to the lists as the items
    // before it left them.
    void apply(const TreeDiff& diff) {
        for (const TreeDiffItem& item : diff.diff) {
            if (const auto* c = item.action.get<D::Create>()) {
                insert(c->parent, c->index, item.target);
            } else if (const auto* m = item.action.get<D::Move>()) {
                // The node is taken out before it is put back, so the new index counts the list
                // without it. In [a, b, c], moving a from 0 to 2 gives [b, c] and then [b, c, a].
                take(m->old_parent, m->old_index, item.target);
                insert(m->parent, m->index, item.target);
            } else {
                const auto& d = *item.action.get<D::Delete>();
                take(d.old_parent, d.old_index, item.target);
                // A delete event names only the top node. Families below it must go too, or they
                // would still be counted, and would get in the way if the node is created again
                // later.
                drop_subtree(item.target);
            }
        }
    }

    // The mirror's families equal the state's live ones.
    void expect_matches(const TreeState& state) const {
        // The total catches families left behind under parents that are no longer live, which the
        // loop over live nodes below would not visit.
        size_t mirrored = 0;
        for (const auto& [parent, ids] : lists_)
            mirrored += ids.size();
        const std::vector<TreeNodeInfo> live = state.alive_nodes_breadth_first();
        EXPECT_EQ(mirrored, live.size());
        EXPECT_EQ(family(TreeParent::root()), child_ids(state, TreeParent::root()));
        for (const TreeNodeInfo& node : live) {
            EXPECT_EQ(family(under(node.id)), child_ids(state, under(node.id))) << debug(node.id);
        }
    }

private:
    std::vector<TreeID> family(const TreeParent& parent) const {
        const auto found = lists_.find(parent);
        // A parent without an entry and one whose last child was taken both read as an empty
        // family.
        return found == lists_.end() ? std::vector<TreeID>{} : found->second;
    }
    void insert(const TreeParent& parent, size_t index, TreeID id) {
        std::vector<TreeID>& ids = lists_[parent];
        // An index equal to the size is valid and appends. The check also keeps the iterator below
        // within the vector.
        ASSERT_LE(index, ids.size()) << debug(id);
        ids.insert(ids.begin() + static_cast<ptrdiff_t>(index), id);
    }
    void take(const TreeParent& parent, size_t index, TreeID id) {
        std::vector<TreeID>& ids = lists_[parent];
        ASSERT_LT(index, ids.size()) << debug(id);
        // The event has to name the node that really is at that index, so an index off by one
        // fails here and not at some later comparison.
        ASSERT_EQ(ids[index], id);
        ids.erase(ids.begin() + static_cast<ptrdiff_t>(index));
    }
    void drop_subtree(TreeID top) {
        std::vector<TreeID> stack{top};
        while (!stack.empty()) {
            const auto found = lists_.find(under(stack.back()));
            stack.pop_back();
            if (found == lists_.end()) continue;
            // The children are copied to the stack before their list is erased, since erasing it
            // destroys them.
            stack.insert(stack.end(), found->second.begin(), found->second.end());
            lists_.erase(found);
        }
    }

    HashMap<TreeParent, std::vector<TreeID>> lists_;
};

class Replica {
public:
    // With `reports` false the mirror is never fed, so only a reporting replica can be checked
    // against it.
    explicit Replica(bool reports) : reports_(reports) {}

    // Imports the ops it does not know yet.
    void receive(std::vector<HistoryOp> ops) {
        // Ops known from earlier calls are dropped first, so a batch that brings nothing new
        // causes no rewinding.
        std::erase_if(ops, [&](const HistoryOp& o) { return known_.contains(o.id.idlp()); });
        if (ops.empty()) return;
        std::sort(ops.begin(), ops.end(),
                  [](const HistoryOp& a, const HistoryOp& b) { return a.id.idlp() < b.id.idlp(); });
        const IdLp first_new = ops.front().id.idlp();
        // Later ops are undone newest first, so each is rewound from the very state it left. With
        // lamports 1, 2, 5, 6 applied and 4 arriving, 6 and 5 are undone, then 4, 5 and 6 are
        // replayed.
        while (!applied_.empty() && first_new < applied_.back().op.id.idlp()) {
            rewind(applied_.back());
            ops.push_back(std::move(applied_.back().op));
            applied_.pop_back();
        }
        // The rewound ops were appended in descending order behind the new ones, so the whole
        // batch needs sorting again before the replay.
        std::sort(ops.begin(), ops.end(),
                  [](const HistoryOp& a, const HistoryOp& b) { return a.id.idlp() < b.id.idlp(); });
        for (HistoryOp& o : ops) {
            known_.insert(o.id.idlp());
            max_lamport_ = std::max(max_lamport_, o.id.lamport);
            replay(std::move(o));
        }
    }

    // Ops that had no effect here are included, because they may take effect in a replica that
    // learns of other ops.
    std::vector<HistoryOp> known_ops() const {
        std::vector<HistoryOp> out;
        for (const Applied& a : applied_)
            out.push_back(a.op);
        return out;
    }
    // One above everything known, so a peer's own new op sorts last and needs no rewinding. The
    // first op of all gets 0.
    Lamport next_lamport() const { return known_.empty() ? 0 : max_lamport_ + 1; }
    const TreeState& state() const { return state_; }
    // Making keys draws from the state's generator.
    TreeState& state_for_keys() { return state_; }
    const EventMirror& mirror() const { return mirror_; }

private:
    // `before` is the node's entry just ahead of the op, empty if the node did not exist. Both it
    // and `effective` are worked out afresh on each replay.
    struct Applied {
        HistoryOp op;
        std::optional<TreeNodeEntry> before;
        bool effective = false;
    };

    static TreeParent parent_of(const TreeOp& op) {
        // A Delete always leads to the deleted root, whatever parent the op itself carries.
        return op.kind == TreeOp::Kind::Delete ? TreeParent::deleted()
                                               : TreeParent::from_op_parent(op.parent);
    }
    bool deleted(const TreeParent& parent) const {
        // A node counts as deleted through its ancestors too. The result is dereferenced, so the
        // parent must be known to the state.
        if (const auto node = parent.as_node()) return *state_.is_node_deleted(*node);
        return parent == TreeParent::deleted();
    }

    void apply(const TreeDeltaItem& item) {
        const std::vector<TreeDeltaItem> items{item};
        if (reports_)
            mirror_.apply(state_.apply_diff_and_convert(items, Mode::Import));
        else
            state_.apply_diff(items, Mode::Import);
        // After an item the node must carry that item's move id, or be absent after an UnCreate.
        // This makes a refused item fail at once instead of as a difference at the end.
        ASSERT_EQ(state_.get_node(item.target)
                      ? std::optional(state_.get_node(item.target)->last_move_id)
                      : std::nullopt,
                  item.action.get<A::UnCreate>() ? std::nullopt
                                                 : std::optional(item.last_effective_move_op_id))
            << "the state refused " << debug(item);
    }

    // The action that takes a node from where it is to `parent`, as the diff names it.
    void place(TreeID target, bool from_gone, const TreeParent& parent,
               const std::optional<FractionalIndex>& position, IdFull id) {
        // The action depends on whether the node was visible before and will be after: gone to
        // gone is MoveInDelete, gone to live Create, live to gone Delete, live to live Move. The
        // two live targets dereference `position`, so they need a key.
        const bool to_deleted = deleted(parent);
        if (from_gone && to_deleted) {
            apply({target, A::MoveInDelete{parent, position}, id});
        } else if (from_gone) {
            apply({target, A::Create{parent, *position}, id});
            create_descendants(target);
        } else if (to_deleted) {
            apply({target, A::Delete{parent, position}, id});
        } else {
            apply({target, A::Move{parent, *position}, id});
        }
    }

    // A node that came into view brings its subtree: each family in order, as Creates.
    void create_descendants(TreeID top) {
        std::vector<TreeID> stack{top};
        while (!stack.empty()) {
            const TreeID parent = stack.back();
            stack.pop_back();
            // The family is copied because the Creates below change the list it was read from.
            std::vector<TreeID> family = child_ids(state_, under(parent));
            for (const TreeID child : family) {
                const std::optional<TreeNodeEntry> entry = state_.get_node(child);
                // Each child keeps its own key and last move id, so it is shown again without
                // being given a new move.
                apply({child, A::Create{under(parent), *entry->position}, entry->last_move_id});
            }
            stack.insert(stack.end(), family.begin(), family.end());
        }
    }

    void rewind(const Applied& a) {
        if (!a.effective) return;
        const TreeID target = a.op.op.target;
        if (!a.before) {
            // The node did not exist before this op, so undoing it removes the node altogether.
            // The id is only a filler, and `apply` does not compare it for an UnCreate.
            apply({target, A::UnCreate{}, {kPeerIdMax, 0, 0}});
            return;
        }
        // The state is still as the op left it, so the op's own parent tells whether the node is
        // visible now. The way back uses the old parent, key and move id.
        place(target, deleted(parent_of(a.op.op)), a.before->parent, a.before->position,
              a.before->last_move_id);
    }

    void replay(HistoryOp o) {
        const TreeID target = o.op.target;
        const TreeParent parent = parent_of(o.op);
        Applied a{o, std::nullopt, false};
        a.before = state_.get_node(target);
        // A move under the node's own descendant would close a cycle, so it is skipped but still
        // recorded. It is judged again on each replay, as an earlier op arriving late may change
        // the answer.
        a.effective = !state_.is_ancestor_of(target, parent);
        if (a.effective) {
            const bool from_gone = !a.before || deleted(a.before->parent);
            place(target, from_gone, parent, o.op.position, o.id);
        }
        applied_.push_back(std::move(a));
    }

    bool reports_;
    TreeState state_{kTreeIdx, 1};
    EventMirror mirror_;
    std::vector<Applied> applied_;  // ascending (lamport, peer)
    std::set<IdLp> known_;
    Lamport max_lamport_ = 0;
};

// One peer making ops against what it knows.
struct Peer {
    PeerID id;
    Replica replica{false};
    Counter next_counter = 0;

    void make(TreeOp op) {
        const IdFull full{id, replica.next_lamport(), next_counter++};
        // A Create names its node after its own op id, so the target is set from the counter just
        // drawn.
        if (op.kind == TreeOp::Kind::Create) op.target = {id, full.counter};
        replica.receive({HistoryOp{std::move(op), full}});
    }
};

TreeParent random_live_parent(std::mt19937_64& rng, const TreeState& state) {
    const std::vector<TreeNodeInfo> live = state.alive_nodes_breadth_first();
    // One extra pick stands for the top level: with 3 live nodes, 0 to 2 choose a node and 3 the
    // root. An empty tree always gives the root.
    const size_t pick = rng() % (live.size() + 1);
    return pick == live.size() ? TreeParent::root() : under(live[pick].id);
}

std::optional<TreeID> random_live_node(std::mt19937_64& rng, const TreeState& state) {
    const std::vector<TreeNodeInfo> live = state.alive_nodes_breadth_first();
    if (live.empty()) return std::nullopt;
    return live[rng() % live.size()].id;
}

void random_step(std::mt19937_64& rng, Peer& peer) {
    const TreeState& state = peer.replica.state();
    const uint64_t roll = rng() % 100;
    // Rolls 0 to 44 create, 45 to 79 move and 80 to 99 delete. The last two do nothing when no
    // node is live.
    if (roll < 45) {
        const TreeParent parent = random_live_parent(rng, state);
        const SiblingList* list = state.children(parent);
        const size_t index = rng() % ((list ? list->size() : 0) + 1);
        // This must be the id that `make` will assign, so no other op may be made between here and
        // the Create.
        const TreeID target{peer.id, peer.next_counter};
        ChildPositions keys =
            peer.replica.state_for_keys().generate_child_positions(parent, index, target);
        if (auto* key = std::get_if<FractionalIndex>(&keys)) {
            peer.make({TreeOp::Kind::Create, target, parent.as_node(), *key});
            return;
        }
        // The new child lands among equal keys: it and that run get fresh ones.
        auto pairs = std::get<std::vector<std::pair<TreeID, FractionalIndex>>>(keys);
        // The Create goes first while the next counter still matches `target`; the Moves that give
        // the old siblings fresh keys use up the counters after it.
        peer.make({TreeOp::Kind::Create, target, parent.as_node(), pairs[0].second});
        for (size_t i = 1; i < pairs.size(); ++i)
            peer.make({TreeOp::Kind::Move, pairs[i].first, parent.as_node(), pairs[i].second});
        return;
    }
    const std::optional<TreeID> node = random_live_node(rng, state);
    if (!node) return;
    if (roll < 80) {
        const TreeParent parent = random_live_parent(rng, state);
        // A peer never makes a cycle from its own view, so the cycles that replicas have to skip
        // arise from concurrent moves.
        if (state.is_ancestor_of(*node, parent)) return;
        const SiblingList* list = state.children(parent);
        const size_t index = rng() % ((list ? list->size() : 0) + 1);
        const ChildPositions keys =
            peer.replica.state_for_keys().generate_child_positions(parent, index, *node);
        if (const auto* key = std::get_if<FractionalIndex>(&keys)) {
            peer.make({TreeOp::Kind::Move, *node, parent.as_node(), *key});
        }
        return;
    }
    peer.make({TreeOp::Kind::Delete, *node, kDeletedTreeRoot, std::nullopt});
}

TEST(TreeStateConvergence, ConcurrentHistoriesInAnyOrderEndEqual) {
    for (uint64_t seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937_64 rng(seed);
        std::vector<Peer> peers;
        for (PeerID id : {PeerID{3}, PeerID{1}, PeerID{7}})
            peers.push_back(Peer{id});
        // Each snapshot is everything one peer knew at a moment: a causally complete batch.
        std::vector<std::vector<HistoryOp>> snapshots;
        for (int step = 0; step < 90; ++step) {
            Peer& peer = peers[rng() % peers.size()];
            random_step(rng, peer);
            if (rng() % 6 == 0) {
                const Peer& from = peers[rng() % peers.size()];
                snapshots.push_back(from.replica.known_ops());
                peer.replica.receive(snapshots.back());
            }
            // A failed ASSERT inside a helper returns only from that helper, so the test has to
            // ask and stop by itself.
            ASSERT_FALSE(HasFatalFailure());
        }
        // The last snapshots add the ops made since the earlier exchanges, so together the batches
        // hold every op.
        for (const Peer& peer : peers)
            snapshots.push_back(peer.replica.known_ops());

        Replica in_order(false);
        for (const auto& batch : snapshots)
            in_order.receive(batch);
        Replica shuffled(true);
        std::shuffle(snapshots.begin(), snapshots.end(), rng);
        for (const auto& batch : snapshots) {
            shuffled.receive(batch);
            ASSERT_FALSE(HasFatalFailure());
            // The mirror is compared after each batch, so wrong events show up even if later ones
            // would cancel them out.
            shuffled.mirror().expect_matches(shuffled.state());
        }
        Replica at_once(false);
        std::vector<HistoryOp> all;
        for (const auto& batch : snapshots)
            all.insert(all.end(), batch.begin(), batch.end());
        // A fresh replica given everything in one call has nothing to rewind, which makes it the
        // baseline for the replicas that had to.
        at_once.receive(all);

        // Guards against a run that passes only because the trees stayed almost empty.
        ASSERT_GT(at_once.state().node_ids().size(), 10u);
        expect_consistent(at_once.state());
        EXPECT_EQ(in_order.state(), at_once.state());
        EXPECT_EQ(shuffled.state(), at_once.state());
        EXPECT_EQ(in_order.state().get_value(), at_once.state().get_value());
        for (Peer& peer : peers) {
            peer.replica.receive(all);
            EXPECT_EQ(peer.replica.state(), at_once.state());
        }
        const auto decoded = decode_tree_state(encode_tree_state(at_once.state()), kTreeIdx, 1);
        ASSERT_TRUE(decoded);
        // Values and bytes are compared here and not whole states, because a deleted node without
        // a key reads back with the default one.
        EXPECT_EQ(decoded->get_value(), at_once.state().get_value());
        EXPECT_EQ(encode_tree_state(*decoded), encode_tree_state(at_once.state()));
    }
}

}  // namespace
}  // namespace vorn
