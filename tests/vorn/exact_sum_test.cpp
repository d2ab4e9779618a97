// Exact sums of doubles: every order of the same terms reads the same value, which is the true
// sum rounded once (to nearest, ties to even), also past the largest double, among subnormals
// and with infinities and NaN.
#include "vorn/common/exact_sum.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

namespace vorn {
namespace {

constexpr double kMax = std::numeric_limits<double>::max();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kTiny = std::numeric_limits<double>::denorm_min();

// Compares bit patterns because == calls 0.0 and -0.0 equal, and a cancelled sum must read as
// plain 0.0.
uint64_t bits(double value) {
    return std::bit_cast<uint64_t>(value);
}

TEST(ExactSum, EveryOrderReadsTheTrueSumRoundedOnce) {
    // 9007199254740992 is 2^53, above which doubles are 2 apart. Adding 1 lands halfway and goes
    // back to the even neighbour; a further 2^-10 tips it up to 9007199254740994. Two kMax
    // overflow on their own, but a later -kMax must bring the sum back to kMax.
    const struct {
        const char* what;
        std::vector<double> terms;
        double sum;
    } cases[] = {
        {"nothing", {}, 0.0},
        {"small terms beside a large one", {1e16, 1, 1, -1e16}, 2.0},
        {"tenths", {0.1, 0.2, 0.3, -0.6}, 2.7755575615628914e-17},
        {"a tie rounds to even", {9007199254740992.0, 1.0}, 9007199254740992.0},
        {"past the tie rounds up", {9007199254740992.0, 1.0, 0x1p-10}, 9007199254740994.0},
        {"past the largest double and back", {kMax, kMax, -kMax}, kMax},
        {"past the largest double", {kMax, kMax}, kInf},
        {"subnormals", {kTiny, kTiny, kTiny}, 3 * kTiny},
        {"a subnormal beside a normal", {1.0, kTiny, -1.0}, kTiny},
        {"cancelling", {1e300, -1e-300, -1e300, 1e-300}, 0.0},
        {"infinities", {1.0, kInf}, kInf},
        {"negative infinity", {-kInf, kMax}, -kInf},
    };
    for (const auto& c : cases) {
        std::vector<double> terms = c.terms;
        // next_permutation walks through every order only if it starts from the ascending one. The
        // empty row still runs the body once, since the test comes after it.
        std::ranges::sort(terms);
        do {
            ExactSum sum;
            for (const double term : terms)
                sum.add(term);
            EXPECT_EQ(bits(sum.value()), bits(c.sum)) << c.what << ": " << sum.value();
        } while (std::ranges::next_permutation(terms).found);
    }
}

// Opposite infinities have no sum, and a NaN term stays a NaN whatever is added later.
TEST(ExactSum, InfinitiesOfBothSignsOrANaNReadNaN) {
    ExactSum both;
    both.add(kInf);
    both.add(-kInf);
    EXPECT_TRUE(std::isnan(both.value()));
    ExactSum nan(kNaN);
    nan.add(1.0);
    EXPECT_TRUE(std::isnan(nan.value()));
    EXPECT_FALSE(nan.is_zero());
}

TEST(ExactSum, TakingTermsAwayUndoesAddingThem) {
    // A plain double could never get back from kInf or kNaN, so this list shows that such terms
    // can be taken away again like finite ones.
    const std::vector<double> terms = {1e16, 0.1, kTiny, -kMax, kInf, kNaN, 3.0};
    ExactSum sum(2.5);
    ExactSum added;
    for (const double term : terms) {
        sum.add(term);
        added.add(term);
    }
    ExactSum back = sum;
    // Takes the terms away as one sum; the loop further down takes them away one by one, and both
    // ways must end at 2.5.
    back.subtract(added);
    EXPECT_EQ(back, ExactSum(2.5));
    EXPECT_EQ(back.value(), 2.5);
    for (const double term : terms)
        sum.subtract(term);
    EXPECT_EQ(sum, ExactSum(2.5));
    sum.subtract(2.5);
    EXPECT_TRUE(sum.is_zero());
    EXPECT_EQ(bits(sum.value()), bits(0.0));
}

TEST(ExactSum, SumsCompareByTheirExactValue) {
    ExactSum a;
    a.add(0.1);
    a.add(0.2);
    ExactSum b;
    b.add(0.2);
    b.add(0.1);
    EXPECT_EQ(a, b);
    // 0.1 + 0.2 and 0.3 differ exactly, though each is near 0.3.
    EXPECT_NE(a, ExactSum(0.3));
    EXPECT_NE(ExactSum(1.0), ExactSum(kInf));
    EXPECT_EQ(ExactSum(0.0), ExactSum());
    // A copy must have its own state: adding to it may not change a.
    ExactSum copy = a;
    copy.add(1.0);
    EXPECT_NE(copy, a);
}

}  // namespace
}  // namespace vorn
