// Helpers of the tree diff tests: an op log holding one tree container's history, the
// diff between two of its versions through a TreeCalculator, and the reference state at a
// version, built by replaying its ops in (lamport, peer) order with the tree state's own
// cycle checks.
#pragma once

#include <algorithm>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "oplog_test_support.h"
#include "tree_state_test_support.h"
#include "vorn/diff_calc/tree_calculator.h"
#include "vorn/diff_calc/tree_diff_cache.h"
#include "vorn/oplog/oplog.h"

namespace vorn::tree_diff_test {

using tree_test::A;
using tree_test::under;

constexpr PeerID P1 = 1;
constexpr PeerID P2 = 2;
constexpr PeerID P3 = 3;

// The key [n, 128].
inline FractionalIndex pos(uint8_t n) {
    return FractionalIndex::from_bytes({n});
}

inline TreeOp create_op(TreeID target, std::optional<TreeID> parent, FractionalIndex position) {
    return {TreeOp::Kind::Create, target, parent, std::move(position)};
}
inline TreeOp move_op(TreeID target, std::optional<TreeID> parent, FractionalIndex position) {
    return {TreeOp::Kind::Move, target, parent, std::move(position)};
}
inline TreeOp delete_op(TreeID target) {
    return {TreeOp::Kind::Delete, target, kDeletedTreeRoot, std::nullopt};
}

struct TreeDiffRun {
    TreeDelta delta;
    DiffCalcMode mode = DiffCalcMode::Linear;
    std::vector<ContainerID> revived;
};

class TreeHistory {
public:
    // The id the peer's next op gets; a create op names its node by it.
    TreeID next_id(PeerID peer) const { return {peer, oplog.vv().get_or_zero(peer)}; }

    // Commits one op of `peer` depending on `deps`, which must hold the peer's own last op.
    IdFull commit(PeerID peer, const std::vector<ID>& deps, TreeOp op) {
        const Counter counter = oplog.vv().get_or_zero(peer);
        Frontiers f = Frontiers::from_ids(deps);
        const Lamport lamport = oplog.dag().next_lamport_after(f).value();
        auto shared = std::make_shared<const TreeOp>(std::move(op));
        oplog.insert_new_change(Change{.id = {peer, counter},
                                       .lamport = lamport,
                                       .deps = std::move(f),
                                       .timestamp = 0,
                                       .message = nullptr,
                                       .ops = {Op{TreeOpRef(shared), counter, tree}}},
                                false);
        ops.push_back({shared, {peer, lamport, counter}});
        return {peer, lamport, counter};
    }

    // The diff from one version to another, computed the way a checkout asks for it.
    TreeDiffRun diff(const VersionVector& from, const VersionVector& to) {
        const Frontiers from_f = oplog.dag().vv_to_frontiers(from);
        const Frontiers to_f = oplog.dag().vv_to_frontiers(to);
        const VersionVector base;
        TreeCalculator calc(tree);
        calc.begin_pass(oplog, base, DiffCalcMode::Checkout);
        TreeDiffRun run;
        auto result =
            calc.calculate_diff(tree, oplog, {from, to, from_f, to_f, base},
                                [&](const ContainerID& id) { run.revived.push_back(id); });
        calc.end_pass();
        run.delta = std::move(result.diff);
        run.mode = result.mode;
        return run;
    }

    // The version the replay cache stands at.
    VersionVector cache_version() {
        std::lock_guard lock(oplog.history_mutex());
        return oplog.history_cache().tree_entry(tree)->diff_cache->version();
    }

    // The tree at `version`, straight from its ops.
    TreeState state_at(const VersionVector& version) const {
        std::vector<std::pair<TreeOpRef, IdFull>> sorted = ops;
        std::sort(sorted.begin(), sorted.end(),
                  [](const auto& a, const auto& b) { return a.second.idlp() < b.second.idlp(); });
        TreeState state(tree, 0);
        for (const auto& [op, id] : sorted) {
            if (version.includes_id(id.id())) (void)state.apply_local_op(*op, id);
        }
        return state;
    }

    std::shared_ptr<SharedArena> arena = testing::new_arena();
    ContainerIdx tree =
        arena->register_container(ContainerID::root(InternalString("tree"), ContainerType::Tree));
    OpLog oplog{arena, DocConfig::new_default()};
    std::vector<std::pair<TreeOpRef, IdFull>> ops;
};

}  // namespace vorn::tree_diff_test

namespace vorn {

inline void PrintTo(const TreeDelta& value, std::ostream* out) {
    *out << debug(value);
}
inline void PrintTo(const TreeDeltaItem& value, std::ostream* out) {
    *out << debug(value);
}

}  // namespace vorn
