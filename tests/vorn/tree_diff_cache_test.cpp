// The replay cache keeps its nodes indexed by parent as records are applied and taken off the
// top. After random creates, moves (loops included), deletes and rewinds, every parent must
// list exactly the children that a pass over every node's last effective record finds.
#include <random>
#include <set>

#include <gtest/gtest.h>

#include "diff_calc_tree_test_support.h"

namespace vorn {
namespace PENLOFT_FILE_LOCAL {

using namespace tree_diff_test;

// Groups the result of one pass over the placed nodes by parent and compares each group with the
// cache's child list. Sets are used, so the order of children is not compared.
void expect_index_matches_full_pass(const TreeDiffCache& cache, const std::vector<TreeID>& nodes) {
    std::vector<std::pair<TreeID, TreeParent>> placed;
    cache.for_each_placed(
        [&](TreeID node, const TreeParent& parent) { placed.emplace_back(node, parent); });
    // Root and deleted are parents without a node id, so they are added by hand.
    std::vector<TreeParent> parents{TreeParent::root(), TreeParent::deleted()};
    for (const TreeID node : nodes)
        parents.push_back(TreeParent::node(node));
    for (const TreeParent& parent : parents) {
        std::set<TreeID> expected;
        for (const auto& [node, under] : placed)
            if (under == parent) expected.insert(node);
        std::set<TreeID> listed;
        for (const TreeChildPlace& child : cache.children_of(parent))
            listed.insert(child.id);
        EXPECT_EQ(listed, expected) << debug(parent);
    }
}

TEST(TreeDiffCacheChildren, FollowRandomAppliesAndRewinds) {
    for (uint32_t seed = 0; seed < 200; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        // n must be at least 1, since n - 1 would wrap around at 0; callers check for an empty
        // node list first.
        const auto pick = [&](size_t n) {
            return std::uniform_int_distribution<size_t>(0, n - 1)(rng);
        };
        TreeDiffCache cache;
        std::vector<TreeID> nodes;
        Lamport lamport = 0;
        Counter counter = 0;
        for (int step = 0; step < 120; ++step) {
            // Of 12 values, 0 to 2 create, 3 to 8 move, 9 and 10 delete and 11 rewinds. With no
            // nodes yet, only a create is possible.
            const size_t kind = nodes.empty() ? 0 : pick(12);
            if (kind == 11) {
                // Taken off the top, as a checkout rewinds.
                if (cache.greatest()) (void)cache.retreat_greatest();
                // Lamports of rewound records are used again, while the counter runs on, so no id
                // repeats.
                if (cache.greatest()) lamport = cache.greatest()->id.lamport + 1;
            } else {
                TreeOp op;
                const FractionalIndex position = pos(static_cast<uint8_t>(1 + pick(200)));
                std::optional<TreeID> parent;
                // Picked before a create adds its target, so a new node is never its own parent. A
                // move may name its own target or a descendant, which gives the loops. Nodes whose
                // create was rewound stay in the list too.
                if (!nodes.empty() && pick(4) != 0) parent = nodes[pick(nodes.size())];
                if (kind <= 2) {
                    const TreeID target{P1, counter};
                    nodes.push_back(target);
                    op = create_op(target, parent, position);
                } else if (kind <= 8) {
                    op = move_op(nodes[pick(nodes.size())], parent, position);
                } else {
                    op = delete_op(nodes[pick(nodes.size())]);
                }
                const PeerID peer = pick(2) == 0 ? P1 : P2;
                (void)cache.apply(std::make_shared<const TreeOp>(std::move(op)),
                                  IdFull{peer, lamport++, counter++});
            }
            // Checked after each step, so a mismatch is reported at the step that caused it, with
            // the seed from the trace; the test then stops instead of repeating it.
            expect_index_matches_full_pass(cache, nodes);
            if (::testing::Test::HasFailure()) return;
        }
    }
}

}  // namespace
}  // namespace vorn
