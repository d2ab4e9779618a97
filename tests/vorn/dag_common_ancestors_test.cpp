// The common-ancestor search and its mode table, and the history check it falls back on.
#include <gtest/gtest.h>

#include "oplog_test_support.h"
#include "vorn/oplog/move_mode.h"

namespace vorn {
namespace PENLOFT_FILE_LOCAL {

using testing::deps_of;
using testing::OpLogHarness;

constexpr PeerID A = 1;
constexpr PeerID B = 2;
constexpr PeerID C = 3;
constexpr PeerID D = 4;

struct Expect {
    std::vector<ID> frontiers;
    VersionMoveMode mode;
};

void expect_search(VornDag& dag, std::vector<ID> a, std::vector<ID> b, const Expect& want) {
    const CommonAncestors got = find_common_ancestors(dag, deps_of(a), deps_of(b));
    EXPECT_EQ(got.frontiers, deps_of(want.frontiers))
        << debug(deps_of(a)) << " / " << debug(deps_of(b)) << " gave " << debug(got.frontiers);
    EXPECT_EQ(got.mode, want.mode)
        << debug(deps_of(a)) << " / " << debug(deps_of(b)) << " gave " << to_string(got.mode);
}

TEST(CommonAncestors, ModeTable) {
    // A0-A9; B0-B2 after A4; C0-C2 after A4; D0 merges B2 and C2; A10 continues A9.
    OpLogHarness h;
    h.append({A, 0}, {}, 10);
    h.append({B, 0}, {{A, 4}}, 3);
    h.append({C, 0}, {{A, 4}}, 3);
    h.append({D, 0}, {{B, 2}, {C, 2}});
    h.append({A, 10}, {{A, 9}});
    VornDag& dag = h.oplog.dag();
    using M = VersionMoveMode;
    struct Case {
        const char* what;
        std::vector<ID> a;
        std::vector<ID> b;
        Expect want;
    };
    const std::vector<Case> cases = {
        {"b empty", {{A, 3}}, {}, {{}, M::Checkout}},
        {"a empty, b on a chain", {}, {{B, 2}}, {{}, M::Linear}},
        {"a empty, a merge on the way", {}, {{D, 0}}, {{}, M::ImportGreaterUpdates}},
        {"a empty, b two heads", {}, {{B, 2}, {C, 1}}, {{}, M::ImportGreaterUpdates}},
        {"same node, forward", {{A, 3}}, {{A, 7}}, {{{A, 3}}, M::Linear}},
        {"same node, backward", {{A, 7}}, {{A, 3}}, {{{A, 3}}, M::Checkout}},
        {"same node, equal", {{A, 3}}, {{A, 3}}, {{{A, 3}}, M::Checkout}},
        {"fork", {{B, 2}}, {{C, 1}}, {{{A, 4}}, M::Checkout}},
        {"b strictly newer, other peer", {{A, 4}}, {{B, 1}}, {{{A, 4}}, M::ImportGreaterUpdates}},
        {"b strictly older", {{B, 1}}, {{A, 4}}, {{{A, 4}}, M::Checkout}},
        {"equal many heads",
         {{B, 2}, {C, 2}},
         {{B, 2}, {C, 2}},
         {{{B, 2}, {C, 2}}, M::ImportGreaterUpdates}},
        {"many heads to their merge",
         {{B, 2}, {C, 2}},
         {{D, 0}},
         {{{B, 2}, {C, 2}}, M::ImportGreaterUpdates}},
        // C's branch escapes the search, so the answer falls back to where all paths meet.
        {"merge back to one side", {{D, 0}}, {{B, 1}}, {{{A, 4}}, M::Checkout}},
        {"fork against the continued trunk", {{A, 10}}, {{D, 0}}, {{{A, 4}}, M::Checkout}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        expect_search(dag, c.a, c.b, c.want);
    }
}

// The mode alone comes without walking to the roots, and must be the one the search gives:
// for any two versions, and for b holding a and more.
TEST(CommonAncestors, MoveModeIsTheSearchs) {
    int compared = 0;
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        testing::RandomHistory history(seed);
        VornDag& dag = history.h.oplog.dag();
        for (int pair = 0; pair < 30; ++pair) {
            const Frontiers a = history.random_version();
            for (const Frontiers& b : {history.random_version(), history.random_version(a)}) {
                ++compared;
                ASSERT_EQ(find_move_mode(dag, a, b), find_common_ancestors(dag, a, b).mode)
                    << "seed " << seed << ": " << debug(a) << " to " << debug(b);
            }
        }
    }
    EXPECT_EQ(compared, 2400);
}

// B1 follows all of a, but the search also reaches B0, B1's own predecessor, which lies below
// a: that branch escapes under the head B1 it came from, so the answer is a Checkout, not what
// every new op following a would suggest.
TEST(CommonAncestors, AnOwnPredecessorBelowAEscapesUnderItsHead) {
    OpLogHarness h;
    h.append({A, 0}, {});
    h.append({B, 0}, {{A, 0}});
    h.append({A, 1}, {{B, 0}});
    h.append({B, 1}, {{A, 1}});
    h.append({C, 0}, {{A, 1}});
    VornDag& dag = h.oplog.dag();
    const Frontiers a(ID{A, 1});
    const Frontiers b = deps_of({{B, 1}, {C, 0}});
    EXPECT_EQ(find_common_ancestors(dag, a, b).mode, VersionMoveMode::Checkout);
    EXPECT_EQ(find_move_mode(dag, a, b), VersionMoveMode::Checkout);
    EXPECT_EQ(find_move_mode(dag, a, Frontiers(ID{B, 1})), VersionMoveMode::ImportGreaterUpdates);
}

TEST(CommonAncestors, UnrelatedHistoriesMeetNowhere) {
    OpLogHarness h;
    h.append({A, 0}, {}, 2);
    h.append({B, 0}, {}, 3);
    expect_search(h.oplog.dag(), {{A, 1}}, {{B, 2}}, {{}, VersionMoveMode::Checkout});
    EXPECT_EQ(dag_find_convergence_point(h.oplog.dag(), Frontiers(ID{A, 1}), Frontiers(ID{B, 2})),
              Frontiers());
}

TEST(CommonAncestors, ConvergencePointIsTheLastSharedOperation) {
    OpLogHarness h;
    h.append({A, 0}, {}, 5);
    h.append({B, 0}, {{A, 2}}, 2);
    h.append({C, 0}, {{A, 4}}, 2);
    EXPECT_EQ(dag_find_convergence_point(h.oplog.dag(), Frontiers(ID{B, 1}), Frontiers(ID{C, 1})),
              Frontiers(ID{A, 2}));
}

TEST(CommonAncestors, IncludeIds) {
    OpLogHarness h;
    h.append({A, 0}, {}, 5);
    h.append({B, 0}, {{A, 2}}, 2);
    h.append({C, 0}, {{A, 4}}, 2);
    VornDag& dag = h.oplog.dag();
    EXPECT_TRUE(dag_frontiers_include_ids(dag, Frontiers(ID{B, 1}), {ID{A, 1}, ID{B, 0}}));
    EXPECT_FALSE(dag_frontiers_include_ids(dag, Frontiers(ID{B, 1}), {ID{A, 3}}));
    EXPECT_TRUE(dag_frontiers_include_ids(dag, deps_of({{B, 1}, {C, 0}}), {ID{A, 4}, ID{B, 1}}));
    EXPECT_FALSE(dag_frontiers_include_ids(dag, Frontiers(ID{B, 1}), {ID{D, 0}}));
    EXPECT_TRUE(dag_frontiers_include_ids(dag, Frontiers(), {}));
}

// A history kept from the shallow roots A5 and B3 on (their deps are trimmed); C0 after A5
// and D0 after A5 and B3.
struct ShallowFork {
    std::shared_ptr<SharedArena> arena = testing::new_arena();
    testing::Containers c{*arena};
    ChangeStore store{arena, std::make_shared<std::atomic<int64_t>>(1000)};
    VornDag dag{store};

    ShallowFork() {
        const auto add = [&](ID id, Lamport lamport, std::vector<ID> deps) {
            store.insert_change(testing::map_change(c.map, id, lamport, deps_of(std::move(deps))),
                                false, false, nullptr);
        };
        add({A, 5}, 10, {{A, 4}});
        add({B, 3}, 12, {{B, 2}});
        add({C, 0}, 11, {{A, 5}});
        add({D, 0}, 13, {{A, 5}, {B, 3}});
        const auto vv = VersionVector::collect_from(
            std::vector<std::pair<PeerID, Counter>>{{A, 6}, {B, 4}, {C, 1}, {D, 1}});
        dag.set_version_from_store(vv, deps_of({{C, 0}, {D, 0}}));
        dag.set_shallow_root(deps_of({{A, 5}, {B, 3}}), deps_of({{A, 4}, {B, 2}}),
                             ImVersionVector::from_vv(VersionVector::collect_from(
                                 std::vector<std::pair<PeerID, Counter>>{{A, 5}, {B, 3}})));
    }
};

TEST(CommonAncestors, AMissingDepKeepsAnAnswerOnTheBoundary) {
    ShallowFork s;
    expect_search(s.dag, {{C, 0}}, {{D, 0}}, {{{A, 5}}, VersionMoveMode::Checkout});
}

TEST(HistoryCheck, LacksNodeOrDeps) {
    ShallowFork s;
    EXPECT_TRUE(dag_lacks_node_or_deps(s.dag, {A, 4}));  // trimmed: no node
    EXPECT_TRUE(dag_lacks_node_or_deps(s.dag, {A, 5}));  // its one dep is trimmed
    EXPECT_TRUE(dag_lacks_node_or_deps(s.dag, {9, 0}));
    EXPECT_FALSE(dag_lacks_node_or_deps(s.dag, {C, 0}));
    EXPECT_FALSE(dag_lacks_node_or_deps(s.dag, {D, 0}));

    OpLogHarness h;
    h.append({A, 0}, {}, 4);
    h.append({B, 0}, {{A, 3}});
    EXPECT_FALSE(dag_lacks_node_or_deps(h.oplog.dag(), {A, 0}));  // empty deps
    EXPECT_FALSE(dag_lacks_node_or_deps(h.oplog.dag(), {A, 3}));  // same node, same answer
    EXPECT_FALSE(dag_lacks_node_or_deps(h.oplog.dag(), {B, 0}));
}

}  // namespace
}  // namespace vorn
