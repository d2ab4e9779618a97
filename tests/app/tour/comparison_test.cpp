// Where the comparison step finds the compared take among the takes it cycles.
#include <gtest/gtest.h>

#include <vector>

#include "penloft/app/tour/steps/comparison.h"

namespace penloft::app::tour {
namespace PENLOFT_FILE_LOCAL {

core::Ulid ulid(uint64_t n) {
    return core::Ulid{0, n};
}

TEST(ComparisonStep, PlacesTheComparedTakeAmongTheTakesItCycles) {
    const std::vector<core::Ulid> cycled{ulid(2), ulid(3)};
    const comparison::Compared on_third{ulid(1), ulid(3)};
    EXPECT_EQ(comparison::cycle_position(on_third, cycled), 2u);
    EXPECT_EQ(comparison::cycle_position(comparison::Compared{ulid(1), ulid(2)}, cycled), 1u);
    EXPECT_EQ(comparison::cycle_position(comparison::Compared{ulid(1), ulid(9)}, cycled), 0u)
        << "a take the list does not hold";
    EXPECT_EQ(comparison::cycle_position(std::nullopt, cycled), 0u) << "closed";
}

}  // namespace PENLOFT_FILE_LOCAL
}  // namespace penloft::app::tour
