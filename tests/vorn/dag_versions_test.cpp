// Versions over the graph: frontiers and version vectors converted both ways, compared, and
// tested against a trimmed history.
#include <random>

#include <gtest/gtest.h>

#include "oplog_test_support.h"
#include "vorn/oplog/vorn_dag.h"

namespace vorn {
namespace PENLOFT_FILE_LOCAL {

using testing::deps_of;
using testing::Entries;
using testing::OpLogHarness;
using testing::vv;

constexpr PeerID A = 1;
constexpr PeerID B = 2;
constexpr PeerID C = 3;

// A forks into B and C; B merges both.
//   A0-A2 <- B0-B1
//         <- C0-C2
//   B2 <- {B1, C2}
struct Forked : OpLogHarness {
    // Each change is appended after the ones it depends on. The counters run A0-A2, B0-B2 and
    // C0-C2, where B2 is a change of its own because it has two deps.
    Forked() {
        append({A, 0}, {}, 3);
        append({B, 0}, {{A, 2}}, 2);
        append({C, 0}, {{A, 2}}, 3);
        append({B, 2}, {{B, 1}, {C, 2}});
    }
    VornDag& dag() { return oplog.dag(); }
};

TEST(DagVersions, FrontiersAndVersionVectorsConvertBothWays) {
    Forked f;
    EXPECT_EQ(f.dag().frontiers_to_vv(f.dag().frontiers()), f.dag().vv());
    struct Case {
        std::vector<ID> frontiers;
        Entries vv;
    };
    // A vector entry is the first counter not included, so {B, 1} gives B 2. It also gives A 3,
    // because B0 depends on A2 and brings in A0-A2. The heads {B0, C1} are concurrent, and their
    // vector is the greater entry of each peer.
    const std::vector<Case> cases = {
        {{}, {}},
        {{{A, 1}}, {{A, 2}}},
        {{{B, 1}}, {{A, 3}, {B, 2}}},
        {{{B, 0}, {C, 1}}, {{A, 3}, {B, 1}, {C, 2}}},
        {{{B, 2}}, {{A, 3}, {B, 3}, {C, 3}}},
    };
    for (const Case& c : cases) {
        const Frontiers frontiers = deps_of(c.frontiers);
        EXPECT_EQ(f.dag().frontiers_to_vv(frontiers), vv(c.vv)) << debug(frontiers);
        EXPECT_EQ(f.dag().vv_to_frontiers(vv(c.vv)), frontiers) << debug(frontiers);
    }
    // An ancestor next to its descendant changes nothing.
    EXPECT_EQ(f.dag().frontiers_to_vv(deps_of({{B, 2}, {C, 0}})),
              f.dag().frontiers_to_vv(Frontiers(ID{B, 2})));
    // C ends at counter 2, so a head at C9 has no vector.
    EXPECT_EQ(f.dag().frontiers_to_vv(Frontiers(ID{C, 9})), std::nullopt);
    // The vector after an id includes the id itself: B0 gives B 1, not B 0.
    EXPECT_EQ(f.dag().vv_after_id({B, 0}), ImVersionVector::from_vv(vv({{A, 3}, {B, 1}})));
}

// A1 lies in the history of C2 through A2, so only C2 stays, while B1 and C2 don't include each
// other and both stay. B2 merges both branches and swallows the other heads. A head the graph
// lacks comes back as the error, naming that id.
TEST(DagVersions, ShrinkKeepsOnlyHeadsThatNoOtherIncludes) {
    Forked f;
    EXPECT_EQ(f.dag().shrink_frontiers(deps_of({{A, 1}, {C, 2}})), Frontiers(ID{C, 2}));
    EXPECT_EQ(f.dag().shrink_frontiers(deps_of({{B, 1}, {C, 2}})), deps_of({{B, 1}, {C, 2}}));
    EXPECT_EQ(f.dag().shrink_frontiers(deps_of({{B, 2}, {C, 0}, {A, 0}})), Frontiers(ID{B, 2}));
    EXPECT_EQ(f.dag().shrink_frontiers(deps_of({{B, 1}, {C, 7}})), std::unexpected(ID{C, 7}));
}

TEST(DagVersions, CompareGivesNotFoundForUnknownIds) {
    Forked f;
    struct Case {
        std::vector<ID> a;
        std::vector<ID> b;
        FrontiersOrder order;
    };
    // The Equal case lists the same heads in two orders, so the order of the input must not
    // matter. C3 is one past C's last counter, which is enough for NotFound.
    const std::vector<Case> cases = {
        {{{A, 2}}, {{B, 0}}, FrontiersOrder::Less},
        {{{B, 2}}, {{C, 2}}, FrontiersOrder::Greater},
        {{{B, 1}}, {{C, 2}}, FrontiersOrder::Concurrent},
        {{{B, 1}, {C, 2}}, {{C, 2}, {B, 1}}, FrontiersOrder::Equal},
        {{{B, 1}}, {{C, 3}}, FrontiersOrder::NotFound},
    };
    for (const Case& c : cases)
        EXPECT_EQ(f.dag().compare_frontiers(deps_of(c.a), deps_of(c.b)), c.order);
    // Pins the number as well as the name, so reordering the enumerators fails here.
    EXPECT_EQ(static_cast<int>(FrontiersOrder::NotFound), 3);
}

TEST(DagVersions, NodeVectorsOfLongChainsNeedNoRecursion) {
    // Two peers taking turns: every change is a node of its own, and no vector is computed
    // until the last node's is asked for.
    OpLogHarness h;
    constexpr Counter kTurns = 20000;
    h.append({A, 0}, {});
    for (Counter i = 0; i < kTurns; ++i) {
        h.append({B, i}, {{A, i}});
        h.append({A, i + 1}, {{B, i}});
    }
    VornDag& dag = h.oplog.dag();
    // One node for A0 and two for each turn: 2 * 20000 + 1 = 40001. Any joining of changes would
    // make the chain shorter and the test weaker.
    EXPECT_EQ(dag.nodes().size(), static_cast<size_t>(2 * kTurns + 1));
    const DagNodeRef last = dag.get_node({A, kTurns});
    // A node's vector covers what lies before the node and leaves out its own ops. The last node
    // is A20000, so A stands at 20000 rather than 20001.
    EXPECT_EQ(dag.node_vv(last), ImVersionVector::from_vv(vv({{A, kTurns}, {B, kTurns}})));
    EXPECT_EQ(dag.frontiers_to_vv(dag.frontiers()), dag.vv());
}

// The vector is A 3, B 3, C 3, and the shared counter cell must agree with the sum, 9.
TEST(DagVersions, OpCountIsTheSumOfTheVector) {
    Forked f;
    EXPECT_EQ(f.dag().op_count(), 9);
    EXPECT_EQ(f.oplog.op_count_cell()->load(), 9);
}

// A history kept from A@5 and B@3 on: the root A@5 depends on the trimmed A@4 and B@2.
struct Shallow {
    // The declaration order matters: the containers and the store are built from the arena, and
    // the graph from the store.
    std::shared_ptr<SharedArena> arena = testing::new_arena();
    testing::Containers c{*arena};
    ChangeStore store{arena, std::make_shared<std::atomic<int64_t>>(1000)};
    VornDag dag{store};

    Shallow() {
        const auto add = [&](ID id, Lamport lamport, std::vector<ID> deps, uint32_t len) {
            store.insert_change(
                testing::map_change(c.map, id, lamport, deps_of(std::move(deps)), len), false,
                false, nullptr);
        };
        add({A, 5}, 10, {{A, 4}, {B, 2}}, 3);  // A5-A7
        add({B, 3}, 13, {{A, 7}}, 2);          // B3-B4
        // The changes went straight into the store, so the graph has to be told its version and
        // heads: A up to counter 7 and B up to 4.
        dag.set_version_from_store(vv({{A, 8}, {B, 5}}), Frontiers(ID{B, 4}));
        // The root is the first op kept. Its deps and the vector {A 5, B 3} describe the trimmed
        // part, which the store doesn't hold.
        dag.set_shallow_root(Frontiers(ID{A, 5}), deps_of({{A, 4}, {B, 2}}),
                             ImVersionVector::from_vv(vv({{A, 5}, {B, 3}})));
    }
};

TEST(DagVersions, ShallowBoundaries) {
    Shallow s;
    VornDag& dag = s.dag;
    EXPECT_TRUE(dag.is_shallow());
    // The vector of exactly the trimmed part, and the still older {A 2}, both map to the root,
    // because no earlier op is there to name.
    EXPECT_EQ(dag.vv_to_frontiers(vv({{A, 5}, {B, 3}})), Frontiers(ID{A, 5}));
    EXPECT_EQ(dag.vv_to_frontiers(vv({{A, 2}})), Frontiers(ID{A, 5}));
    EXPECT_EQ(dag.frontiers_to_vv(dag.frontiers()), vv({{A, 8}, {B, 5}}));
    EXPECT_EQ(dag.frontiers_to_vv(deps_of({{A, 4}, {B, 2}})), vv({{A, 5}, {B, 3}}));
    // A6 lies inside the node that starts at A5, so the answer is the vector before A5, which is
    // the trimmed part.
    EXPECT_EQ(dag.node_vv(dag.get_node({A, 6})), ImVersionVector::from_vv(vv({{A, 5}, {B, 3}})));

    struct Case {
        std::vector<ID> frontiers;
        bool before_root;
        bool outdated;
    };
    // The empty version counts as before the root, and so do the root's own deps, though their
    // vector is known. The root itself is the first version that is neither before the root nor
    // outdated.
    const std::vector<Case> cases = {
        {{}, true, true},         {{{A, 5}}, false, false},
        {{{A, 3}}, true, true},   {{{A, 4}, {B, 2}}, true, true},  // the root's deps
        {{{A, 6}}, false, false}, {{{B, 4}}, false, false},
    };
    for (const Case& c : cases) {
        const Frontiers f = deps_of(c.frontiers);
        EXPECT_EQ(dag.is_before_shallow_root(f), c.before_root) << debug(f);
        EXPECT_EQ(dag.is_outdated_version(f), c.outdated) << debug(f);
    }
    // The vector sums to 8 + 5 = 13 and the trimmed part to 5 + 3 = 8, which leaves the five ops
    // in the store: A5-A7 and B3-B4.
    EXPECT_EQ(dag.op_count(), 13 - 8);
}

TEST(DagVersions, AStrictPartOfAManyHeadedRootIsBeforeIt) {
    Shallow s;
    // Replaces the root of the fixture with two heads. A5 alone lacks B3, so it doesn't reach the
    // whole root.
    s.dag.set_shallow_root(deps_of({{A, 5}, {B, 3}}), deps_of({{A, 4}, {B, 2}}),
                           ImVersionVector::from_vv(vv({{A, 5}, {B, 3}})));
    EXPECT_FALSE(s.dag.is_before_shallow_root(deps_of({{A, 5}, {B, 3}})));
    EXPECT_TRUE(s.dag.is_before_shallow_root(Frontiers(ID{A, 5})));
}

// A head stays when no other head holds it in its history, whatever the number of heads.
TEST(DagVersions, ShrinkKeepsTheHeadsNoOtherHolds) {
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        testing::RandomHistory history(seed);
        VornDag& dag = history.h.oplog.dag();
        for (int draw = 0; draw < 30; ++draw) {
            std::vector<ID> drawn;
            for (int n = 0; n < 6; ++n) {
                if (const std::optional<ID> id = history.random_id()) drawn.push_back(*id);
            }
            const Frontiers heads = Frontiers::from_ids(drawn);
            std::vector<ID> kept;
            for (const ID id : heads.ids()) {
                bool held = false;
                // An id is held when its counter is below the other head's entry for its peer: an
                // entry of 3 covers counters 0 to 2. The vector after an id includes that id, so a
                // head must not be tested against itself or it would always be dropped.
                for (const ID other : heads.ids())
                    held = held || (other != id &&
                                    id.counter < dag.vv_after_id(other)->get_or_zero(id.peer));
                if (!held) kept.push_back(id);
            }
            ASSERT_EQ(dag.shrink_frontiers(heads), Frontiers::from_ids(kept))
                << "seed " << seed << ": " << debug(heads);
        }
    }
}

// Reading the heads in place answers as building their vector and comparing would, for the
// vector itself and for near misses: an entry off by one either way, a peer added or dropped,
// entries at or below 0, and heads the graph lacks.
TEST(DagVersions, HeadsNameAVersionExactlyWhenTheirVectorEqualsIt) {
    for (uint32_t seed = 1; seed <= 30; ++seed) {
        testing::RandomHistory history(seed, 12, 80);
        VornDag& dag = history.h.oplog.dag();
        std::mt19937 rng(seed);
        for (int draw = 0; draw < 20; ++draw) {
            std::vector<ID> drawn;
            // Gives 0 to 10 draws: draws 0 and 11 have no heads at all, which tests the empty
            // version.
            for (int n = draw % 11; n > 0; --n) {
                if (const std::optional<ID> id = history.random_id()) drawn.push_back(*id);
            }
            if (draw == 19) drawn.push_back({5, 10'000});
            const Frontiers heads = Frontiers::from_ids(drawn);
            // Heads without a vector fall back to an empty one, so there is still something to
            // vary and compare with.
            const VersionVector built = dag.frontiers_to_vv(heads).value_or(VersionVector());
            // Index 0 stays the exact vector. With an empty vector, indexes 1 to 3 stay plain
            // copies too, since there is no entry to change.
            std::vector<VersionVector> versions(7, built);
            if (!built.empty()) {
                const auto entry =
                    std::next(built.begin(), static_cast<std::ptrdiff_t>(rng() % built.size()));
                versions[1].set(entry->first, entry->second + 1);
                versions[2].set(entry->first, entry->second - 1);
                versions[3].remove(entry->first);
            }
            versions[4].set(99, 1);
            versions[5].set(99, 0);
            versions[6].set(98, -3);
            for (const VersionVector& vv : versions) {
                // The right side compares an optional with a vector, so heads the graph lacks
                // equal no version, not even the empty one.
                ASSERT_EQ(dag.frontiers_name(heads, vv), dag.frontiers_to_vv(heads) == vv)
                    << "seed " << seed << ": " << debug(heads) << " against " << debug(vv);
            }
        }
    }
}

}  // namespace
}  // namespace vorn
