// Three peers edit a root map, child maps under it and under tree nodes, a tree, a counter, a
// list and a text, now and then catching up with each other. Between any two versions of the
// history, in either direction and to and from the empty version, the states at the first with the
// driver's diff applied must equal the states built directly at the second: through one
// reusable calculator that keeps its per-container calculators from diff to diff, and through
// a fresh one-time calculator for each diff.
#include <gtest/gtest.h>

#include "diff_calc_driver_test_support.h"

namespace vorn {
namespace PENLOFT_FILE_LOCAL {

using namespace driver_test;

TEST(DiffDriverRandom, DiffBetweenAnyTwoVersionsReachesTheOther) {
    for (uint32_t seed = 0; seed < 200; ++seed) {
        SCOPED_TRACE(seed);
        RandomDoc doc(seed);
        for (int i = 0; i < 30; ++i) {
            doc.step();
            const VersionVector a = doc.some_version();
            const VersionVector b = doc.some_version();
            doc.h.expect_reaches(doc.reusable, a, b);
            doc.h.expect_reaches(doc.reusable, b, a);
            DiffCalculator once(DiffCalculator::RetainMode::Once);
            doc.h.expect_reaches(once, a, b);
            if (::testing::Test::HasFailure()) return;
        }
    }
}

}  // namespace
}  // namespace vorn
