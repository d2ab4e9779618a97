// The map diff calculator: the history path compares the registers at the two versions, the
// recording path keeps the last writer per key as ops are fed.
#include <gtest/gtest.h>

#include "diff_calc_driver_test_support.h"
#include "vorn/diff_calc/map_calculator.h"

namespace vorn {
namespace PENLOFT_FILE_LOCAL {

using namespace driver_test;

// Checks MapCalculator in two ways. The history tests commit ops to a DocHistory and diff two
// versions of P1 in a Checkout pass, where the answer has to come from the op log. The recording
// tests hand ops to visit_op through Feeder without committing them, then read the kept writer
// from changed() or take it with calculate_diff. Either way begin_pass comes first, since its mode
// decides whether fed ops are recorded. HookCalls collects the container ids reported during a
// diff, so that a test can count them.
struct HookCalls {
    std::vector<ContainerID> ids;
    OnNewContainer hook() {
        // The lambda holds a pointer to this object, so the HookCalls must stay in place for as
        // long as the hook may be called.
        return [this](const ContainerID& id) { ids.push_back(id); };
    }
};

// The map's diff from P1's counter `from` to `to`, through the history.
MapDelta history_diff(DocHistory& h, Counter from, Counter to, HookCalls* calls = nullptr) {
    // A counter says how many of P1's ops the version includes: 1 means op 0 alone, 0 means no op.
    const VersionVector from_vv = testing::vv({{P1, from}});
    const VersionVector to_vv = testing::vv({{P1, to}});
    const Frontiers from_f = h.oplog.dag().vv_to_frontiers(from_vv);
    const Frontiers to_f = h.oplog.dag().vv_to_frontiers(to_vv);
    const VersionVector base;
    MapCalculator calc(h.map);
    // No op is fed between begin_pass and calculate_diff, so the delta rests on the op log alone.
    calc.begin_pass(h.oplog, base, DiffCalcMode::Checkout);
    HookCalls ignored;
    auto [delta, mode] = calc.calculate_diff(h.map, h.oplog, {from_vv, to_vv, from_f, to_f, base},
                                             (calls ? calls : &ignored)->hook());
    calc.end_pass();
    EXPECT_EQ(mode, DiffCalcMode::Checkout);
    return delta;
}

TEST(MapCalculatorHistory, KeysWhoseRegisterDiffers) {
    using Entry = std::optional<std::optional<MapValue>>;  // outer none: no entry for "k"
    struct Case {
        const char* name;
        std::vector<NewOp (*)(ContainerIdx)> ops;  // one change each, P1 in a line
        Counter from, to;
        Entry expected;
    };
    // The unary plus turns the captureless lambda into the plain function pointer that ops holds.
    // The op is built later because it needs the map index of the case's own DocHistory.
    const auto k1 = +[](ContainerIdx m) { return set(m, "k", 1); };
    const auto k2 = +[](ContainerIdx m) { return set(m, "k", 2); };
    const auto kdel = +[](ContainerIdx m) { return del(m, "k"); };
    const auto other = +[](ContainerIdx m) { return set(m, "other", 0); };
    // Two deletes, or two equal values, make no entry even though their ops differ. A key that was
    // unwritten at the source and is deleted at the target does make one: in "set and deleted in
    // between" the source sees op 0 alone, and the target sees the delete at lamport 2.
    const Case cases[] = {
        {"equal values by different ops", {k1, k1}, 1, 2, std::nullopt},
        {"deleted at both versions", {k1, kdel, kdel}, 2, 3, std::nullopt},
        {"deleted at the target only", {k1, kdel}, 1, 2, MapValue{std::nullopt, 1, P1}},
        {"no write visible at the target", {k1}, 1, 0, std::optional<MapValue>()},
        {"set and deleted in between", {other, k1, kdel}, 1, 3, MapValue{std::nullopt, 2, P1}},
        {"a new value", {k1, k2}, 1, 2, MapValue{VornValue::from_i64(2), 1, P1}},
        {"back to an older value", {k1, k2}, 2, 1, MapValue{VornValue::from_i64(1), 0, P1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DocHistory h;
        for (const auto& op : c.ops)
            h.commit_latest(P1, {op(h.map)});
        const MapDelta delta = history_diff(h, c.from, c.to);
        const auto found = delta.updated.find(InternalString("k"));
        // The explicit Entry wraps what was found, so a listed key holding an inner none stays
        // distinct from a key that is not listed.
        const Entry got = found == delta.updated.end() ? Entry() : Entry(found->second);
        EXPECT_EQ(got, c.expected) << debug(delta);
        // The one case that writes "other" does so in op 0, which both of its versions include, so
        // it must not be listed.
        EXPECT_FALSE(delta.updated.contains(InternalString("other")));
    }
}

TEST(MapCalculatorHistory, EachChildContainerValueCallsTheHookOnce) {
    DocHistory h;
    // The id is taken before the commit because the child is named after the op that creates it.
    // Here a is op 0, b is op 1 and "plain" is op 2, so the target counter 3 covers them.
    const ID a = h.next_id(P1);
    h.commit_latest(P1, {h.set_child(h.map, "a", a)});
    const ID b = h.next_id(P1);
    h.commit_latest(P1, {h.set_child(h.map, "b", b), set(h.map, "plain", 3)});
    HookCalls calls;
    const MapDelta delta = history_diff(h, 0, 3, &calls);
    EXPECT_EQ(delta.updated.size(), 3u);
    ASSERT_EQ(calls.ids.size(), 2u);
    // Counting by id checks one call per child without depending on the order of the calls.
    EXPECT_EQ(std::count(calls.ids.begin(), calls.ids.end(), DocHistory::child_map_id(a)), 1);
    EXPECT_EQ(std::count(calls.ids.begin(), calls.ids.end(), DocHistory::child_map_id(b)), 1);
}

// Feeds map sets straight to a calculator, as the walk would.
struct Feeder {
    // Must stay declared before calc, whose initializer reads h.map.
    DocHistory h;
    MapCalculator calc{h.map};

    // The visit covers the single atom at offset start, while lamport is that of the op's atom 0.
    // The op is not committed to h.
    void feed(PeerID peer, Lamport lamport, std::optional<VornValue> value, uint64_t start = 0) {
        const Op op{MapSet{InternalString("k"), std::move(value)}, 0, h.map};
        calc.visit_op(h.oplog,
                      {.op = op,
                       .peer = peer,
                       .timestamp = 0,
                       .start = start,
                       .end = start + 1,
                       .lamport = lamport},
                      nullptr);
    }
    // The reference points into changed(), which calculate_diff empties, so read it before taking
    // the diff.
    const MapValue& winner() {
        const auto it = calc.changed().find(InternalString("k"));
        EXPECT_NE(it, calc.changed().end());
        EXPECT_TRUE(it->second.has_value());
        return *it->second;
    }
};

TEST(MapCalculatorRecording, GreaterLamportThenGreaterPeerWinsWhateverTheOrder) {
    struct Write {
        PeerID peer;
        Lamport lamport;
    };
    struct Case {
        const char* name;
        std::vector<Write> writes;
        Write winner;
    };
    const Case cases[] = {
        {"equal lamports, greater peer first", {{P2, 5}, {P1, 5}}, {P2, 5}},
        {"equal lamports, greater peer last", {{P1, 5}, {P2, 5}}, {P2, 5}},
        {"a lower lamport after a higher one", {{P1, 7}, {P2, 6}}, {P1, 7}},
        {"a higher lamport after a lower one", {{P2, 6}, {P1, 7}}, {P1, 7}},
        {"the same op twice", {{P1, 4}, {P1, 4}}, {P1, 4}},
    };
    for (const DiffCalcMode mode : {DiffCalcMode::Linear, DiffCalcMode::ImportGreaterUpdates}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            Feeder f;
            f.calc.begin_pass(f.h.oplog, {}, mode);
            for (const Write& w : c.writes) {
                // The value is the peer's number, so a record that mixed one write's value with
                // another's lamport or peer would fail the comparison.
                f.feed(w.peer, w.lamport, VornValue::from_i64(static_cast<int64_t>(w.peer)));
            }
            EXPECT_EQ(f.winner(),
                      (MapValue{VornValue::from_i64(static_cast<int64_t>(c.winner.peer)),
                                c.winner.lamport, c.winner.peer}));
        }
    }
}

TEST(MapCalculatorRecording, HandsOverWhatItKeptAndReturnsToCheckout) {
    Feeder f;
    f.calc.begin_pass(f.h.oplog, {}, DiffCalcMode::Linear);
    f.feed(P1, 3, std::nullopt, 2);  // a visit from atom 2: lamport 3 + 2
    EXPECT_EQ(f.winner(), (MapValue{std::nullopt, 5, P1}));
    HookCalls calls;
    const VersionVector none;
    const Frontiers nowhere;
    // The versions are empty and nothing was committed, so the one entry can come only from the
    // fed op.
    auto [delta, mode] = f.calc.calculate_diff(f.h.map, f.h.oplog,
                                               {none, none, nowhere, nowhere, none}, calls.hook());
    EXPECT_EQ(mode, DiffCalcMode::Linear);
    EXPECT_EQ(delta.updated.size(), 1u);
    // Handing over ends the recording: a further recording pass has to call begin_pass with its
    // mode again.
    EXPECT_EQ(f.calc.mode(), DiffCalcMode::Checkout);
    EXPECT_TRUE(f.calc.changed().empty());
}

TEST(MapCalculatorRecording, ChildValuesDoNotCallTheHook) {
    Feeder f;
    f.calc.begin_pass(f.h.oplog, {}, DiffCalcMode::ImportGreaterUpdates);
    f.feed(P1, 0, VornValue::from_container(DocHistory::child_map_id({P1, 0})));
    HookCalls calls;
    const VersionVector none;
    const Frontiers nowhere;
    auto [delta, mode] = f.calc.calculate_diff(f.h.map, f.h.oplog,
                                               {none, none, nowhere, nowhere, none}, calls.hook());
    EXPECT_EQ(mode, DiffCalcMode::ImportGreaterUpdates);
    EXPECT_EQ(delta.updated.size(), 1u);
    EXPECT_TRUE(calls.ids.empty());
}

TEST(MapCalculatorCheckout, IgnoresFedOpsAndReadsTheHistory) {
    Feeder f;
    f.h.commit_latest(P1, {set(f.h.map, "k", 9)});
    f.calc.begin_pass(f.h.oplog, {}, DiffCalcMode::Checkout);
    // At lamport 100 this write would beat the committed one at lamport 0 if the pass recorded it.
    f.feed(P2, 100, VornValue::from_i64(1));
    EXPECT_TRUE(f.calc.changed().empty());
    const VersionVector from;
    const VersionVector to = testing::vv({{P1, 1}});
    const Frontiers from_f;
    const Frontiers to_f = f.h.oplog.frontiers();
    HookCalls calls;
    auto [delta, mode] =
        f.calc.calculate_diff(f.h.map, f.h.oplog, {from, to, from_f, to_f, from}, calls.hook());
    EXPECT_EQ(mode, DiffCalcMode::Checkout);
    EXPECT_EQ(delta.updated.at(InternalString("k")), (MapValue{VornValue::from_i64(9), 0, P1}));
}

TEST(MapCalculatorDeath, AnOpThatIsNotAMapSet) {
    Feeder f;
    // The mode must be a recording one, as a Checkout pass ignores fed ops.
    f.calc.begin_pass(f.h.oplog, {}, DiffCalcMode::Linear);
    const Op op{FutureContent(FutureContent::Counter{1}), 0, f.h.map};
    EXPECT_DEATH(f.calc.visit_op(f.h.oplog, {.op = op, .peer = P1, .end = 1}, nullptr),
                 "called `Option::unwrap\\(\\)` on a `None` value");
}

}  // namespace
}  // namespace vorn
