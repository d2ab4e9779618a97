// The counter diff: the amount that takes a counter's value at one version to its value at
// another, from the increments of the ops the calculator was fed.
#include <random>

#include <gtest/gtest.h>

#include "oplog_test_support.h"
#include "vorn/diff_calc/counter_calculator.h"

namespace vorn {
namespace PENLOFT_FILE_LOCAL {

using testing::Entries;
using testing::vv;

constexpr PeerID P1 = 1;
constexpr PeerID P2 = 2;
constexpr PeerID P3 = 3;

struct CounterFixture {
    std::shared_ptr<SharedArena> arena = testing::new_arena();
    ContainerIdx counter = arena->register_container(
        ContainerID::root(InternalString("counter"), ContainerType::Counter));
    OpLog oplog{arena, DocConfig::new_default()};
    CounterCalculator calc{counter};

    void feed(ID id, double increment) {
        const Op op{FutureContent(FutureContent::Counter{increment}), id.counter, counter};
        calc.visit_op(oplog, OpInChange{op, id.peer, 0, 0, 1, 0}, nullptr);
    }

    CalculatedDiff<ExactSum> diff(const Entries& from, const Entries& to) {
        const VersionVector from_vv = vv(from);
        const VersionVector to_vv = vv(to);
        const Frontiers none;
        return calc.calculate_diff(counter, oplog, {from_vv, to_vv, none, none, from_vv},
                                   [](const ContainerID&) { FAIL() << "no child containers"; });
    }
};

TEST(CounterDiff, SumsTheIncrementsBetweenTwoVersions) {
    struct Case {
        const char* what;
        Entries from;
        Entries to;
        double sum;
    };
    // P1@0 +1, P2@0 +1, P1@1 +3, P2@1 +5; P3@0 -0.5 is never fed.
    const std::vector<Case> cases = {
        {"equal versions", {{P1, 1}, {P2, 1}}, {{P1, 1}, {P2, 1}}, 0.0},
        {"equal with a peer at 0 on one side", {{P1, 1}, {P3, 0}}, {{P1, 1}}, 0.0},
        {"two concurrent increments merged", {}, {{P1, 1}, {P2, 1}}, 2.0},
        {"backwards", {{P1, 1}, {P2, 1}}, {}, -2.0},
        {"one branch to the other", {{P1, 2}, {P2, 1}}, {{P1, 1}, {P2, 2}}, 2.0},
        {"an op never fed does not count", {}, {{P3, 1}}, 0.0},
    };
    CounterFixture f;
    f.feed({P1, 0}, 1);
    f.feed({P2, 0}, 1);
    f.feed({P1, 1}, 3);
    f.feed({P2, 1}, 5);
    for (const Case& c : cases) {
        const auto diff = f.diff(c.from, c.to);
        EXPECT_EQ(diff.diff.value(), c.sum) << c.what;
        EXPECT_EQ(diff.mode, DiffCalcMode::Linear) << c.what;
    }
}

TEST(CounterDiff, AnOpFedTwiceCountsOnce) {
    CounterFixture f;
    f.feed({P1, 0}, 4);
    f.feed({P1, 0}, 4);
    EXPECT_EQ(f.diff({}, {{P1, 1}}).diff.value(), 4.0);
    EXPECT_EQ(f.calc.increments().size(), 1u);
}

// The sum is exact: no order of addition rounds an increment away.
TEST(CounterDiff, SumsExactly) {
    CounterFixture f;
    f.feed({P1, 0}, 1e16);
    f.feed({P2, 0}, 1.0);
    f.feed({P2, 1}, 1.0);
    // Added one by one, each 1 would be rounded away against 1e16.
    EXPECT_EQ(f.diff({{P1, 1}}, {{P2, 2}}).diff.value(), -1e16 + 2);
    EXPECT_EQ(f.diff({{P2, 2}}, {{P1, 1}}).diff.value(), 1e16 - 2);
}

// Random increments of three peers, fed once each (some twice); any two versions' diff is the
// difference of their values.
TEST(CounterDiff, DiffIsTheValueDifference) {
    std::mt19937 rng(7);
    const auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n)(rng); };
    for (int run = 0; run < 20; ++run) {
        CounterFixture f;
        std::map<ID, double> ops;
        for (const PeerID peer : {P1, P2, P3}) {
            const int count = pick(8);
            for (Counter c = 0; c < count; ++c) {
                const double increment = pick(40) - 20;
                ops[{peer, c}] = increment;
                f.feed({peer, c}, increment);
                if (pick(3) == 0) f.feed({peer, c}, increment);
            }
        }
        const auto random_version = [&] {
            Entries entries;
            for (const PeerID peer : {P1, P2, P3})
                if (pick(3) > 0) entries.push_back({peer, pick(9)});
            return entries;
        };
        const auto value_at = [&](const Entries& version) {
            const VersionVector v = vv(version);
            double value = 0;
            for (const auto& [id, increment] : ops)
                if (v.includes_id(id)) value += increment;
            return value;
        };
        for (int i = 0; i < 20; ++i) {
            const Entries a = random_version();
            const Entries b = random_version();
            EXPECT_EQ(f.diff(a, b).diff.value(), value_at(b) - value_at(a));
        }
    }
}

}  // namespace
}  // namespace vorn
