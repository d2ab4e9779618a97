// Causal iteration: the changes between two versions, each after its deps, with the version
// vector before it.
#include <array>

#include <gtest/gtest.h>

#include "oplog_test_support.h"
#include "vorn/encoding/version_ops.h"
#include "vorn/oplog/common_ancestors.h"
#include "vorn/oplog/oplog.h"

namespace vorn {
namespace PENLOFT_FILE_LOCAL {

using testing::deps_of;
using testing::Entries;
using testing::OpLogHarness;
using testing::vv;

constexpr PeerID A = 1;
constexpr PeerID B = 2;
constexpr PeerID C = 3;

struct Item {
    PeerID peer;
    Counter start;
    Counter end;
    VersionVector before;
    bool operator==(const Item&) const = default;
};

std::vector<Item> run(OpLog& log, const Frontiers& a, const Frontiers& b, bool* forward = nullptr) {
    const VersionVector a_vv = log.dag().frontiers_to_vv(a).value();
    const VersionVector b_vv = log.dag().frontiers_to_vv(b).value();
    CausalChangeIter it = log.iter_causal_changes(a_vv, a, b_vv, b);
    if (forward) *forward = it.forward();
    std::vector<Item> out;
    while (auto change = it.next()) {
        out.push_back({change->change.change().id.peer, change->start, change->end, *change->vv});
    }
    return out;
}

// Every item comes after the items holding its deps, and its vector is its change's past.
void expect_causal(OpLog& log, const std::vector<Item>& items, const VersionVector& lower) {
    VersionVector seen = lower;
    for (const Item& item : items) {
        const auto change = log.change_store().get_change({item.peer, item.start});
        ASSERT_TRUE(change);
        const Change& c = change->change();
        if (item.start == c.id.counter) {
            c.deps.for_each([&](ID dep) {
                EXPECT_TRUE(seen.includes_id(dep)) << to_string(dep) << " before " << item.peer;
            });
        }
        EXPECT_EQ(seen.get_or_zero(item.peer), item.start);
        vv_raise_to(seen, item.peer, item.end);
    }
}

TEST(CausalIter, EqualVersionsYieldNothing) {
    OpLogHarness h;
    h.append({A, 0}, {}, 3);
    EXPECT_TRUE(run(h.oplog, Frontiers(ID{A, 2}), Frontiers(ID{A, 2})).empty());
}

TEST(CausalIter, AheadAlongOnePeerInCounterOrder) {
    OpLogHarness h;
    h.append({A, 0}, {}, 3);
    h.append({B, 0}, {{A, 2}}, 2);
    h.append({A, 3}, {{B, 1}}, 2);
    h.append({A, 5}, {{A, 4}}, 1);
    bool forward = false;
    const auto items = run(h.oplog, Frontiers(ID{A, 2}), Frontiers(ID{A, 5}), &forward);
    EXPECT_TRUE(forward);
    const std::vector<Item> want = {
        {B, 0, 2, vv({{A, 3}})},
        {A, 3, 6, vv({{A, 3}, {B, 2}})},
    };
    EXPECT_EQ(items, want);
}

TEST(CausalIter, ConcurrentVersionsInterleaveBothSides) {
    // A0-A2, then B and C fork from A2; B2 merges C0.
    OpLogHarness h;
    h.append({A, 0}, {}, 3);
    h.append({B, 0}, {{A, 2}}, 2);
    h.append({C, 0}, {{A, 2}}, 3);
    h.append({B, 2}, {{B, 1}, {C, 0}});
    bool forward = true;
    const auto items = run(h.oplog, Frontiers(ID{B, 1}), Frontiers(ID{C, 2}), &forward);
    EXPECT_FALSE(forward);
    expect_causal(h.oplog, items, vv({{A, 3}}));
    Counter b_ops = 0;
    Counter c_ops = 0;
    for (const Item& item : items)
        (item.peer == B ? b_ops : c_ops) += item.end - item.start;
    EXPECT_EQ(b_ops, 2);
    EXPECT_EQ(c_ops, 3);

    const auto merged = run(h.oplog, Frontiers(ID{A, 2}), Frontiers(ID{B, 2}));
    expect_causal(h.oplog, merged, vv({{A, 3}}));
    ASSERT_FALSE(merged.empty());
    EXPECT_EQ(merged.back().peer, B);
    EXPECT_EQ(merged.back().before, vv({{A, 3}, {B, 2}, {C, 1}}));
}

TEST(CausalIter, ASuccessorOfTheSamePeerComesFirst) {
    // A0 is shared; B0 and C0 follow it, then A1 follows A0 as well.
    OpLogHarness h;
    h.append({A, 0}, {});
    h.append({C, 0}, {{A, 0}});
    h.append({B, 0}, {{A, 0}});
    h.append({A, 1}, {{A, 0}});
    const auto items = run(h.oplog, Frontiers(), deps_of({{A, 1}, {B, 0}, {C, 0}}));
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items[0].peer, A);
    EXPECT_EQ(items[1].peer, A);  // A1 continues A0 before the other peers
    EXPECT_EQ(items[2].peer, B);
    EXPECT_EQ(items[3].peer, C);
    expect_causal(h.oplog, items, {});
}

TEST(CausalIter, AChangeStartingBeforeTheLowerBoundIsCut) {
    OpLogHarness h;
    h.append({A, 0}, {}, 6);  // one change of six ops
    h.append({B, 0}, {{A, 2}});
    // Both sides since the meeting point A2, in either order: B0, and A3-A5 inside the change
    // A0-A5, which starts at the lower bound with the vector before that node part.
    auto items = run(h.oplog, Frontiers(ID{B, 0}), Frontiers(ID{A, 5}));
    std::sort(items.begin(), items.end(),
              [](const Item& x, const Item& y) { return x.peer < y.peer; });
    const std::vector<Item> want = {
        {A, 3, 6, vv({{A, 3}})},
        {B, 0, 1, vv({{A, 3}})},
    };
    EXPECT_EQ(items, want);
}

TEST(CausalIter, AWalkToALaterVersionStartsWhereTheWritersLastMet) {
    // Two writers that keep typing and taking each other's work, A a step behind B's latest;
    // then A types once more, concurrently with B's last change.
    OpLogHarness h;
    h.append({A, 0}, {}, 2);
    h.append({B, 0}, {{A, 1}}, 2);
    h.append({A, 2}, {{A, 1}}, 2);
    Counter a_next = 4;
    Counter b_next = 2;
    for (int round = 0; round < 20; ++round) {
        h.append({B, b_next}, {{B, b_next - 1}, {A, a_next - 1}}, 2);
        b_next += 2;
        h.append({A, a_next}, {{A, a_next - 1}, {B, b_next - 3}}, 2);
        a_next += 2;
    }
    h.append({B, b_next}, {{B, b_next - 1}, {A, a_next - 1}}, 2);
    const Frontiers a(ID{B, b_next + 1});
    h.append({A, a_next}, {{A, a_next - 1}, {B, b_next - 1}});
    const Frontiers b = deps_of({{B, b_next + 1}, {A, a_next}});

    const VersionVector a_vv = h.oplog.dag().frontiers_to_vv(a).value();
    const VersionVector b_vv = h.oplog.dag().frontiers_to_vv(b).value();
    CausalChangeIter it = h.oplog.iter_causal_changes(a_vv, a, b_vv, b);
    const VersionVector lower = it.common_vv();
    EXPECT_EQ(lower, vv({{A, a_next}, {B, b_next}}));
    std::vector<Item> items;
    while (auto change = it.next())
        items.push_back({change->change.change().id.peer, change->start, change->end, *change->vv});
    expect_causal(h.oplog, items, lower);
    const std::vector<Item> want = {
        {A, a_next, a_next + 1, lower},
        {B, b_next, b_next + 2, lower},
    };
    std::sort(items.begin(), items.end(),
              [](const Item& x, const Item& y) { return x.peer < y.peer; });
    EXPECT_EQ(items, want);
}

// Random pairs of versions of random histories, the second strictly ahead of the first: `check`
// gets the seed, the history and both versions with their vectors.
template <class Check>
void for_each_version_ahead(Check check) {
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        testing::RandomHistory history(seed);
        VornDag& dag = history.h.oplog.dag();
        for (int pair = 0; pair < 30; ++pair) {
            const Frontiers a = history.random_version();
            const Frontiers b = history.random_version(a);
            const VersionVector a_vv = dag.frontiers_to_vv(a).value();
            const VersionVector b_vv = dag.frontiers_to_vv(b).value();
            if (b_vv.partial_cmp(a_vv) != std::partial_ordering::greater) continue;
            check(seed, history, a, a_vv, b, b_vv);
        }
    }
}

TEST(CausalIter, AWalkToALaterVersionMovesInTheSearchsMode) {
    int ahead = 0;
    for_each_version_ahead([&](uint32_t seed, testing::RandomHistory& history, const Frontiers& a,
                               const VersionVector& a_vv, const Frontiers& b,
                               const VersionVector& b_vv) {
        ++ahead;
        VersionMoveMode want = find_common_ancestors(history.h.oplog.dag(), a, b).mode;
        if (want == VersionMoveMode::Checkout) want = VersionMoveMode::Import;
        const CausalChangeIter it = history.h.oplog.iter_causal_changes(a_vv, a, b_vv, b);
        ASSERT_EQ(it.mode(), want) << "seed " << seed << ": " << debug(a) << " to " << debug(b);
    });
    EXPECT_GT(ahead, 500);
}

// A walk from the earlier of two versions yields exactly the ops the later one holds beyond it,
// each item with its change's past, however far back the two histories met, and moves in the
// mode the walk from their meeting point gives.
TEST(CausalIter, AWalkBeyondAVersionYieldsOnlyTheLaterOnesNewOps) {
    int concurrent = 0;
    for_each_version_ahead([&](uint32_t seed, testing::RandomHistory& history, const Frontiers& a,
                               const VersionVector& a_vv, const Frontiers& b,
                               const VersionVector& b_vv) {
        OpLog& log = history.h.oplog;
        VornDag& dag = log.dag();
        const VersionMoveMode mode = log.iter_causal_changes(a_vv, a, b_vv, b).mode();
        concurrent += mode == VersionMoveMode::Import ? 1 : 0;
        CausalChangeIter it = log.iter_changes_beyond(a_vv, a, b_vv, b);
        ASSERT_EQ(it.mode(), mode) << "seed " << seed << ": " << debug(a) << " to " << debug(b);
        ASSERT_EQ(it.common_vv(), a_vv);
        std::vector<Item> items;
        while (std::optional<CausalChange> item = it.next()) {
            const ID first{item->change.change().id.peer, item->start};
            VersionVector got = *item->vv;
            VersionVector want = VersionVector::collect_from(dag.node_vv(dag.get_node(first)));
            items.push_back({first.peer, item->start, item->end, got});
            item.reset();
            vv_raise_to(got, first.peer, first.counter);
            vv_raise_to(want, first.peer, first.counter);
            ASSERT_EQ(got, want) << "seed " << seed << ": " << debug(a) << " to " << debug(b)
                                 << " at " << to_string(first);
        }
        VersionVector reached = a_vv;
        for (const Item& item : items) {
            ASSERT_FALSE(a_vv.includes_id({item.peer, item.start}));
            ASSERT_EQ(reached.get_or_zero(item.peer), item.start);
            vv_raise_to(reached, item.peer, item.end);
        }
        ASSERT_EQ(reached, b_vv);
    });
    // Most pairs hold ops concurrent with the earlier version, where the meeting point lies
    // behind it.
    EXPECT_GT(concurrent, 100);
}

// The vector is carried from change to change along the walk; raised to the item's first op, it
// must be that op's past as the graph tells it, whichever way the walk reached the change.
TEST(CausalIter, TheVectorCarriedAlongIsEachItemsPast) {
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        testing::RandomHistory history(seed);
        VornDag& dag = history.h.oplog.dag();
        for (int pair = 0; pair < 30; ++pair) {
            const Frontiers a = history.random_version();
            const Frontiers b = history.random_version();
            const VersionVector a_vv = dag.frontiers_to_vv(a).value();
            const VersionVector b_vv = dag.frontiers_to_vv(b).value();
            CausalChangeIter it = history.h.oplog.iter_causal_changes(a_vv, a, b_vv, b);
            while (std::optional<CausalChange> item = it.next()) {
                const ID first{item->change.change().id.peer, item->start};
                VersionVector got = *item->vv;
                VersionVector want = VersionVector::collect_from(dag.node_vv(dag.get_node(first)));
                item.reset();
                if (first.counter > 0) {
                    vv_raise_to(got, first.peer, first.counter);
                    vv_raise_to(want, first.peer, first.counter);
                }
                ASSERT_EQ(got, want) << "seed " << seed << ": " << debug(a) << " to " << debug(b)
                                     << " at " << to_string(first);
            }
        }
    }
}

// The point where a version and a later one last met, entry by entry: lowered at every op
// beyond it whose past lacks part of it, until none does.
VersionVector latest_shared_past_by_entries(VornDag& dag, const VersionVector& a,
                                            const VersionVector& upper) {
    VersionVector base = a;
    for (bool lowered = !base.empty(); lowered;) {
        lowered = false;
        for (const IdSpan& span : upper.spans_beyond(base)) {
            for (Counter at = span.counter.start; at < span.counter.end; ++at) {
                const VersionVector past =
                    dag.frontiers_to_vv(Frontiers(ID{span.peer, at})).value();
                for (const auto& [peer, counter] : VersionVector(base)) {
                    // The op itself is not in its own past.
                    const Counter held = peer == span.peer ? at : past.get_or_zero(peer);
                    if (held < counter) {
                        base.set(peer, held);
                        lowered = true;
                    }
                }
            }
        }
    }
    return base;
}

// Histories of many writers: a walk to a later version starts where the two last met, as an
// entry-by-entry search finds it, whether or not the later one holds all of the earlier. Past
// a few dozen writers the search walks back from the heads instead of comparing each entry.
TEST(CausalIter, AWalkToALaterVersionOfManyPeersStartsWhereTheyLastMet) {
    struct Shape {
        int writers;
        int changes;
        uint32_t seeds;
    };
    for (const Shape shape : {Shape{12, 80, 30}, Shape{48, 400, 12}})
        for (uint32_t seed = 1; seed <= shape.seeds; ++seed) {
            testing::RandomHistory history(seed, shape.writers, shape.changes);
            VornDag& dag = history.h.oplog.dag();
            for (int pair = 0; pair < 30; ++pair) {
                const Frontiers a = history.random_version();
                const Frontiers b =
                    pair % 2 == 0 ? history.random_version(a) : history.random_version();
                const VersionVector a_vv = dag.frontiers_to_vv(a).value();
                const VersionVector b_vv = dag.frontiers_to_vv(b).value();
                if (b_vv.partial_cmp(a_vv) != std::partial_ordering::greater) continue;
                VersionVector upper = a_vv;
                vv_merge(upper, b_vv);
                const VersionVector want = latest_shared_past_by_entries(dag, a_vv, upper);
                const CausalChangeIter it = history.h.oplog.iter_causal_changes(a_vv, a, b_vv, b);
                ASSERT_EQ(it.common_vv(), want)
                    << "seed " << seed << ": " << debug(a) << " to " << debug(b);
                // The walk starts from that version as it stands, never through its heads: it must
                // be one whose heads name it.
                EXPECT_EQ(dag.frontiers_to_vv(dag.vv_to_frontiers(want)), want);
            }
        }
}

// Forty writers taking turns, then two lines off that history: the earlier version holds the
// first line, the later one adds the second, which branched off some turns back. The meeting
// point is found by walking back from the heads when the lines are short, and entry by entry
// when the walk would go far, as the search over every entry finds it.
TEST(CausalIter, WritersTakingTurnsMeetWhereTheTwoLinesBranched) {
    constexpr int kWriters = 40;
    constexpr int kTurns = 120;
    constexpr PeerID kFirstLine = 100;
    constexpr PeerID kSecondLine = 101;
    for (const int first_line_changes : {1, 3})
        for (const int turns_back : {0, 1, 4, 30}) {
            OpLogHarness h;
            std::vector<ID> turns;
            for (int turn = 0; turn < kTurns; ++turn) {
                const auto peer = static_cast<PeerID>(turn % kWriters + 1);
                const ID id{peer, static_cast<Counter>(turn / kWriters)};
                h.append(id, turns.empty() ? std::vector<ID>{} : std::vector<ID>{turns.back()});
                turns.push_back(id);
            }
            ID first_tip = turns.back();
            for (Counter c = 0; c < first_line_changes; ++c) {
                h.append({kFirstLine, c}, {first_tip});
                first_tip = {kFirstLine, c};
            }
            const ID branch = turns[turns.size() - 1 - static_cast<size_t>(turns_back)];
            h.append({kSecondLine, 0}, {branch}, 2);
            const Frontiers a(first_tip);
            const Frontiers b = deps_of({first_tip, {kSecondLine, 1}});
            VornDag& dag = h.oplog.dag();
            const VersionVector a_vv = dag.frontiers_to_vv(a).value();
            const VersionVector b_vv = dag.frontiers_to_vv(b).value();
            const VersionVector want = latest_shared_past_by_entries(dag, a_vv, b_vv);
            const CausalChangeIter it = h.oplog.iter_causal_changes(a_vv, a, b_vv, b);
            EXPECT_EQ(it.common_vv(), want) << first_line_changes << " changes in the first line, "
                                            << turns_back << " turns back";
            EXPECT_EQ(want, dag.frontiers_to_vv(Frontiers(branch)).value());
        }
}

// Raised op by op along a change, the carried vector is each op's past; it holds a version
// exactly when it holds that version's heads, which the diff calculator reads instead of the
// whole version.
TEST(CausalIter, TheVectorRaisedAlongAChangeIsEachOpsPast) {
    for (uint32_t seed = 1; seed <= 30; ++seed) {
        testing::RandomHistory history(seed, 12, 80);
        VornDag& dag = history.h.oplog.dag();
        for (int pair = 0; pair < 20; ++pair) {
            const Frontiers a = history.random_version();
            const Frontiers b = history.random_version();
            const Frontiers source = history.random_version();
            const VersionVector source_vv = dag.frontiers_to_vv(source).value();
            CausalChangeIter it = history.h.oplog.iter_causal_changes(
                dag.frontiers_to_vv(a).value(), a, dag.frontiers_to_vv(b).value(), b);
            while (std::optional<CausalChange> item = it.next()) {
                const PeerID peer = item->change.change().id.peer;
                for (Counter at = item->start; at < item->end; ++at) {
                    it.raise_vv_to(at);
                    VersionVector want =
                        VersionVector::collect_from(dag.node_vv(dag.get_node({peer, at})));
                    if (at > 0) vv_raise_to(want, peer, at);
                    ASSERT_EQ(*item->vv, want) << "seed " << seed << " at " << peer << "@" << at;
                    bool holds_heads = true;
                    source.for_each(
                        [&](ID head) { holds_heads = holds_heads && item->vv->includes_id(head); });
                    const std::partial_ordering order = item->vv->partial_cmp(source_vv);
                    EXPECT_EQ(holds_heads, order == std::partial_ordering::greater ||
                                               order == std::partial_ordering::equivalent);
                }
            }
        }
    }
}

// A mark names every peer whose entry moved since it, or none; and a long walk drops what it
// recorded long ago instead of holding an entry per op.
TEST(CausalIter, MarksNameTheMovedPeersAndOldOnesLapse) {
    const auto expect_named = [](const std::optional<std::span<const PeerID>>& named,
                                 const VersionVector& before, const VersionVector& after) {
        if (!named) return;
        for (const auto& [peer, counter] : after) {
            if (before.get_or_zero(peer) != counter) {
                EXPECT_NE(std::ranges::find(*named, peer), named->end()) << peer << " unnamed";
            }
        }
    };
    for (uint32_t seed = 1; seed <= 20; ++seed) {
        testing::RandomHistory history(seed, std::array{1, 2, 12}[seed % 3], 600);
        OpLog& log = history.h.oplog;
        CausalChangeIter it = log.iter_causal_changes({}, {}, log.vv(), log.frontiers());
        std::optional<size_t> first_mark;
        std::optional<std::pair<size_t, VersionVector>> last;
        while (std::optional<CausalChange> item = it.next()) {
            if (!first_mark) first_mark = it.vv_mark();
            if (last) expect_named(it.vv_changes_since(last->first), last->second, *item->vv);
            for (Counter at = item->start; at < item->end; ++at) {
                const size_t mark = it.vv_mark();
                const VersionVector before = *item->vv;
                it.raise_vv_to(at);
                expect_named(it.vv_changes_since(mark), before, *item->vv);
            }
            last.emplace(it.vv_mark(), *item->vv);
        }
        ASSERT_TRUE(first_mark);
        EXPECT_FALSE(it.vv_changes_since(*first_mark)) << "seed " << seed;
    }
}

TEST(CausalIterDeathTest, AHeldVectorBlocksTheNextStep) {
    OpLogHarness h;
    h.append({A, 0}, {});
    h.append({B, 0}, {{A, 0}});
    CausalChangeIter it = h.oplog.iter_causal_changes({}, {}, h.oplog.vv(), h.oplog.frontiers());
    const auto first = it.next();
    ASSERT_TRUE(first);
    EXPECT_DEATH(it.next(), "the previous item's version vector should be released");
}

}  // namespace
}  // namespace vorn
