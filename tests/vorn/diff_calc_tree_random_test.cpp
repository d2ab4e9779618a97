// Three peers edit one tree concurrently, creating, moving (loops included) and deleting
// nodes, and now and then catching up with each other. Between any two versions of the
// history, in either direction, the state at the first with the tree diff applied must equal
// the state built directly at the second. The diffs come one after another through the one
// replay cache, which therefore starts each diff from wherever the last one left it.
#include <random>

#include <gtest/gtest.h>

#include "diff_calc_tree_test_support.h"

namespace vorn {
namespace PENLOFT_FILE_LOCAL {

using namespace tree_diff_test;

class RandomHistory {
public:
    // Every peer starts from four nodes that one of them made.
    explicit RandomHistory(uint32_t seed) : rng_(seed) {
        std::vector<ID> deps;
        for (uint8_t i = 1; i <= 4; ++i) {
            const TreeID node = history.next_id(P1);
            deps = {history.commit(P1, deps, create_op(node, std::nullopt, pos(i))).id()};
            nodes_.push_back(node);
        }
        for (View& view : views_)
            view.vv = history.oplog.vv();
    }

    void step() {
        View& view = views_[pick(views_.size())];
        if (chance(5)) {
            const View& other = views_[pick(views_.size())];
            for (const auto& [peer, counter] : other.vv)
                if (counter > view.vv.get_or_zero(peer)) view.vv.set(peer, counter);
            versions_.push_back(view.vv);
            return;
        }
        std::vector<TreeID> known;
        for (const TreeID node : nodes_)
            if (view.vv.includes_id(node.id())) known.push_back(node);
        const std::vector<ID> deps = history.oplog.dag().vv_to_frontiers(view.vv).ids();
        const FractionalIndex position = pos(static_cast<uint8_t>(1 + pick(250)));
        // Few nodes and many moves under them, so that concurrent moves often meet in loops:
        // one op in ten creates, seven move, two delete.
        const size_t kind = pick(10);
        TreeOp op;
        if (kind == 0) {
            const TreeID target = history.next_id(view.peer);
            nodes_.push_back(target);
            op = create_op(target, random_parent(known), position);
        } else if (kind < 8) {
            op = move_op(known[pick(known.size())], random_parent(known), position);
        } else {
            op = delete_op(known[pick(known.size())]);
        }
        const IdFull id = history.commit(view.peer, deps, std::move(op));
        view.vv.set(view.peer, id.counter + 1);
        versions_.push_back(view.vv);
    }

    // A version seen so far, or the empty one.
    VersionVector some_version() {
        const size_t i = pick(versions_.size() + 1);
        return i == versions_.size() ? VersionVector{} : versions_[i];
    }

    // Alternates the two ways the state applies a diff.
    void expect_diff_reaches(const VersionVector& from, const VersionVector& to) {
        SCOPED_TRACE(debug(from) + " -> " + debug(to));
        TreeState state = history.state_at(from);
        const TreeDelta delta = history.diff(from, to).delta;
        if (chance(2))
            state.apply_diff(delta.diff, DiffCalcMode::Checkout);
        else
            (void)state.apply_diff_and_convert(delta.diff, DiffCalcMode::Checkout);
        EXPECT_EQ(state, history.state_at(to)) << debug(delta);
        tree_test::expect_consistent(state);
    }

    TreeHistory history;

private:
    struct View {
        PeerID peer;
        VersionVector vv;
    };

    size_t pick(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng_); }
    bool chance(size_t one_in) { return pick(one_in) == 0; }

    // Mostly a node the peer knows (the node being moved and its descendants too), else the
    // top level or the deleted root.
    std::optional<TreeID> random_parent(const std::vector<TreeID>& known) {
        const size_t choice = pick(20);
        if (choice == 0) return kDeletedTreeRoot;
        if (choice <= 2) return std::nullopt;
        return known[pick(known.size())];
    }

    std::mt19937 rng_;
    std::vector<View> views_{{P1, {}}, {P2, {}}, {P3, {}}};
    std::vector<TreeID> nodes_;
    std::vector<VersionVector> versions_;
};

TEST(TreeDiffRandom, DiffBetweenAnyTwoVersionsReachesTheOther) {
    for (uint32_t seed = 0; seed < 100; ++seed) {
        SCOPED_TRACE(seed);
        RandomHistory random(seed);
        for (int i = 0; i < 30; ++i) {
            random.step();
            // The history grows between diffs, so the cache also sees ops arrive.
            const VersionVector a = random.some_version();
            const VersionVector b = random.some_version();
            random.expect_diff_reaches(a, b);
            random.expect_diff_reaches(b, a);
            if (::testing::Test::HasFailure()) return;
        }
    }
}

}  // namespace
}  // namespace vorn
