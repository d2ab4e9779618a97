// Three peers edit a root map, child maps under it and under tree nodes, a tree, a counter, a
// list and a text, now and then catching up with each other. Between any two versions of the
// history, in either direction and to and from the empty version, the states at the first with the
// driver's diff applied must equal the states built directly at the second: through one
// reusable calculator that keeps its per-container calculators from diff to diff, and through
// a fresh one-time calculator for each diff.
#include <random>

#include <gtest/gtest.h>

#include "diff_calc_driver_test_support.h"

namespace vorn {
namespace {

using namespace driver_test;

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
        std::vector<NewOp> ops = chance(3) ? sequence_ops(view) : std::vector<NewOp>{};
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

    static Counter atoms(const NewOp& op) {
        const auto* local = std::get_if<LocalOpContent>(&op.content);
        if (!local) return 1;
        return std::visit(Overloaded{
                              [](const LocalOpContent::Insert& insert) {
                                  return static_cast<Counter>(insert.values.size());
                              },
                              [](const LocalOpContent::InsertText& insert) {
                                  return static_cast<Counter>(insert.unicode_len);
                              },
                              [](const auto&) { return Counter{1}; },
                          },
                          local->variant());
    }

    // A list insert or delete, or one or two text inserts in a row, where the view stands.
    std::vector<NewOp> sequence_ops(const View& view) {
        States seen = h.states_at(view.vv);
        const ListState& list = seen.list(h.list);
        const size_t kind = pick(3);
        if (kind == 0 || (kind == 1 && list.len() == 0)) {
            std::vector<VornValue> values;
            for (size_t n = 1 + pick(3); n > 0; --n)
                values.push_back(VornValue::from_i64(static_cast<int64_t>(pick(100))));
            return {h.list_insert(h.list, pick(list.len() + 1), std::move(values))};
        }
        if (kind == 1) {
            const size_t at = pick(list.len());
            std::optional<ID> item;
            size_t index = 0;
            list.for_each_item([&](const ListStateItem& it) {
                if (index++ == at) item = it.id.id();
            });
            return {h.list_delete(h.list, at, *item)};
        }
        const auto len = static_cast<uint32_t>(seen.text(h.text).get_value().as_string().size());
        const auto at = static_cast<uint32_t>(pick(len + 1));
        const std::string first(1 + pick(4), static_cast<char>('a' + pick(26)));
        std::vector<NewOp> ops{h.text_insert(h.text, at, first)};
        if (chance(2)) {
            ops.push_back(h.text_insert(h.text, at + static_cast<uint32_t>(first.size()), "z"));
        }
        return ops;
    }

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

TEST(DiffDriverRandom, DiffBetweenAnyTwoVersionsReachesTheOther) {
    for (uint32_t seed = 0; seed < 200; ++seed) {
        SCOPED_TRACE(seed);
        RandomDoc doc(seed);
        for (int i = 0; i < 30; ++i) {
            doc.step();
            const VersionVector a = doc.some_version();
            const VersionVector b = doc.some_version();
            doc.h.expect_reaches(doc.reusable, a, b);
            doc.h.expect_reaches(doc.reusable, b, a);
            DiffCalculator once(DiffCalculator::RetainMode::Once);
            doc.h.expect_reaches(once, a, b);
            if (::testing::Test::HasFailure()) return;
        }
    }
}

}  // namespace
}  // namespace vorn
