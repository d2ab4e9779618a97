/*
 * Checks RowHeights, which answers where each row starts and which row lies at a height while some
 * rows are still unmeasured. Two tests apply the same random changes to a RowHeights and to a
 * simple model that sums every row, then compare estimates, tops and lookups after each step. The
 * other two pin down edge cases with numbers small enough to work out by hand. The random
 * generators have fixed seeds, so a failing step comes back on the next run.
 */
#include "ui/element/row_heights.h"

#include <cstddef>
#include <limits>
#include <optional>
#include <random>
#include <vector>

#include <gtest/gtest.h>

namespace ui {
namespace PENLOFT_FILE_LOCAL {

// The plain model: each row's height, measured or not, summed from the top.
struct Model {
    // An empty entry is a row not measured yet, which counts as the estimate. A measured zero is
    // different: it takes part in the mean.
    std::vector<std::optional<float>> heights;
    // The estimate while no row is measured. The splice test refreshes it before each splice.
    float fallback = 0;

    float estimate() const {
        double sum = 0;
        size_t measured = 0;
        for (const auto& height : heights) {
            if (!height) continue;
            sum += *height;
            ++measured;
        }
        return measured == 0 ? fallback : static_cast<float>(sum / measured);
    }
    // Passing the row count gives the total height, which the tests rely on.
    double top(size_t row) const {
        const float guess = estimate();
        double y = 0;
        for (size_t index = 0; index < row; ++index)
            y += heights[index].value_or(guess);
        return y;
    }
    // Answers the first row whose bottom lies strictly below y, so a y on the border of two rows
    // belongs to the lower one, and from zero on rows without height are passed over. A negative y
    // gives row 0, and a y at or past the total gives the row count.
    size_t row_at(double y) const {
        const float guess = estimate();
        double bottom = 0;
        for (size_t row = 0; row < heights.size(); ++row) {
            bottom += heights[row].value_or(guess);
            if (bottom > y) return row;
        }
        return heights.size();
    }
};

TEST(RowHeights, TopsAndRowsAtHeightsFollowAPlainModel) {
    std::mt19937 random(7);
    for (size_t count : {size_t{0}, size_t{1}, size_t{7}, size_t{64}, size_t{300}}) {
        RowHeights heights(count, 25);
        Model model{std::vector<std::optional<float>>(count), 25};
        // An empty list skips the steps, since a row could not be picked with random() % 0, and
        // has just its total compared.
        for (int step = 0; step < 60 && count > 0; ++step) {
            const size_t row = random() % count;
            // Whole numbers keep the sums exact, so both sides agree to the last bit.
            const float height = static_cast<float>(random() % 4 == 0 ? 0 : 10 + random() % 50);
            heights.set(row, height);
            model.heights[row] = height;
            ASSERT_EQ(heights.estimate(), model.estimate());
            // Samples about ten tops of a long list, but each one of a list shorter than ten.
            for (size_t at = 0; at <= count; at += 1 + count / 10)
                ASSERT_DOUBLE_EQ(heights.top(at), model.top(at)) << count << " " << at;
            const double total = model.top(count);
            for (double y : {-1.0, 0.0, total / 3, total / 2 + 0.5, total - 0.5, total, total + 9})
                ASSERT_EQ(heights.row_at(y), model.row_at(y)) << count << " " << y;
        }
        EXPECT_DOUBLE_EQ(heights.total(), model.top(count));
    }
}

TEST(RowHeights, SplicesKeepTheRowsAroundThemAsAPlainModelDoes) {
    std::mt19937 random(11);
    RowHeights heights(40, 25);
    Model model{std::vector<std::optional<float>>(40), 25};
    for (int step = 0; step < 400; ++step) {
        const size_t count = model.heights.size();
        if (random() % 3 == 0 && count > 0) {
            const size_t row = random() % count;
            const auto height = static_cast<float>(10 + random() % 50);
            heights.set(row, height);
            model.heights[row] = height;
        } else {
            const size_t at = random() % (count + 1);
            // The first modulo keeps the removed rows inside the list and the second caps them at
            // five, so the splice is always valid. With 40 rows and at = 38, at most 2 can go.
            const size_t removed = random() % (count - at + 1) % 6;
            const size_t inserted = random() % 5;
            ASSERT_TRUE(heights.splice(at, removed, inserted));
            // Has to happen before the erase: if the splice takes out the last measured row, the
            // mean from before it must still stand for the rows that remain.
            model.fallback = model.estimate();
            const auto first = model.heights.begin() + static_cast<std::ptrdiff_t>(at);
            model.heights.erase(first, first + static_cast<std::ptrdiff_t>(removed));
            model.heights.insert(model.heights.begin() + static_cast<std::ptrdiff_t>(at), inserted,
                                 std::nullopt);
        }
        ASSERT_EQ(heights.count(), model.heights.size());
        ASSERT_EQ(heights.estimate(), model.estimate()) << step;
        for (size_t at = 0; at <= heights.count(); ++at)
            ASSERT_DOUBLE_EQ(heights.top(at), model.top(at)) << step << " " << at;
        const double total = model.top(model.heights.size());
        for (double y : {0.0, total / 3, total - 0.5})
            ASSERT_EQ(heights.row_at(y), model.row_at(y)) << step << " " << y;
    }
}

TEST(RowHeights, ASpliceOfRowsNotThereChangesNothing) {
    RowHeights heights(3, 10);
    heights.set(1, 40);
    EXPECT_FALSE(heights.splice(4, 0, 1));
    // Rows 2 and 3 would go, but the list ends at row 2. The splice is refused as a whole, not cut
    // short.
    EXPECT_FALSE(heights.splice(2, 2, 0));
    EXPECT_EQ(heights.count(), 3u);
    // Row 1 was measured at 40, so the other two count as 40 as well: 3 * 40 = 120.
    EXPECT_EQ(heights.total(), 120);
    // Every measured row gone: their mean still stands for the rows that came.
    EXPECT_TRUE(heights.splice(0, 3, 2));
    // Two new rows at the remembered mean of 40, not at the initial guess of 10.
    EXPECT_EQ(heights.total(), 80);
}

TEST(RowHeights, UnmeasuredRowsCountAsTheEstimateAndOddHeightsAsNone) {
    RowHeights heights(4, 10);
    EXPECT_EQ(heights.total(), 40);
    // Four rows at the guess of 10 put row 2 at 20 to 30.
    EXPECT_EQ(heights.row_at(25), 2u);
    heights.set(0, 30);
    // The mean of those measured now stands for the rest.
    EXPECT_EQ(heights.total(), 120);
    // A negative height and NaN are stored as a measured zero. Row 9 is outside the four rows, so
    // setting it has no effect.
    heights.set(1, -5);
    heights.set(2, std::numeric_limits<float>::quiet_NaN());
    heights.set(9, 100);
    EXPECT_EQ(heights.measured(1), 0.0f);
    EXPECT_EQ(heights.measured(2), 0.0f);
    EXPECT_EQ(heights.measured(3), std::nullopt);
    // The measured heights 30, 0 and 0 have a mean of 10, which stands for row 3: 30 + 0 + 0 + 10
    // = 40.
    EXPECT_EQ(heights.total(), 40);
}

}  // namespace
}  // namespace ui
