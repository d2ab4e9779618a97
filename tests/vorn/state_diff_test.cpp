// When a container diff counts as empty, in the calculator's form and in the resolved form.
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "vorn/state/diff.h"

namespace vorn {
namespace PENLOFT_FILE_LOCAL {

// No tolerance applies: 1e-17 is as much a change as -2.5. NaN does not compare equal to zero, so
// it counts as a change too.
TEST(StateDiffEmptiness, OnlyAZeroCounterAmountIsEmpty) {
    const struct {
        double amount;
        bool empty;
    } cases[] = {
        {0.0, true},    {1e-17, false}, {-1e-17, false},
        {1e-15, false}, {-2.5, false},  {std::numeric_limits<double>::quiet_NaN(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.amount);
        EXPECT_EQ(is_empty(InnerDiff(CounterDiff{c.amount})), c.empty);
        EXPECT_EQ(is_empty(ResolvedDiff(CounterDiff{c.amount})), c.empty);
    }
}

TEST(StateDiffEmptiness, UnknownDiffsAreAlwaysEmpty) {
    EXPECT_TRUE(is_empty(InnerDiff(UnknownDiff{})));
    EXPECT_TRUE(is_empty(ResolvedDiff(UnknownDiff{})));
}

// A key mapped to nullopt is still an entry: emptiness goes by whether updated has entries, not by
// whether they carry a value.
TEST(StateDiffEmptiness, AMapDeltaThatOnlyRemovesAKeyIsNotEmpty) {
    MapDelta delta;
    EXPECT_TRUE(is_empty(InnerDiff(delta)));
    delta.updated.emplace(InternalString("gone"), std::nullopt);
    EXPECT_FALSE(is_empty(InnerDiff(delta)));
}

}  // namespace
}  // namespace vorn
