/*
 * Tests which buttons the context bar shows for a state and a width, and how the bar comes and
 * goes over time. Rows are built with a made-up text measure, so widths can be worked out by hand,
 * and the bar's memory is driven by times passed in, so nothing waits for a real clock. The two
 * halves meet in the row: the memory tests feed it a fitted row, or none, at chosen moments and
 * read back the phase, progress and generation.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "penloft/app/context_bar/items.h"
#include "penloft/app/context_bar/memory.h"

namespace penloft::app::context_bar {
namespace PENLOFT_FILE_LOCAL {

using std::chrono::milliseconds;

// Every character 7 px wide, so that estimates can be read off.
float seven_per_char(std::string_view text) { return 7 * static_cast<float>(text.size()); }

// The ids of the row's buttons, "count" for the count and "more:<ids>" for the More menu.
std::vector<std::string> faces(const Row& row) {
    // Turns a row into plain strings so that a whole row can be compared at once. Items that match
    // none of the named kinds are written as "|", which stands for a separator.
    std::vector<std::string> names;
    for (const ContextBarItem& entry : row.first) {
        if (const auto* button = std::get_if<item::Button>(&entry)) {
            names.emplace_back(element_id(button->button.kind));
        } else if (const auto* count = std::get_if<item::Count>(&entry)) {
            names.push_back(count_text(*count));
        } else if (const auto* more = std::get_if<item::More>(&entry)) {
            std::string name = "more:";
            for (const ContextBarButton& hidden : more->buttons)
                name += std::string(text(hidden.kind)) + ";";
            names.push_back(name);
        } else if (std::holds_alternative<item::Hide>(entry)) {
            names.emplace_back("hide");
        } else {
            names.emplace_back("|");
        }
    }
    return names;
}

const RowState kSecondOfThree{.mode = RowMode::Fork, .flag = true, .position = 2, .count = 3};

TEST(ContextBarRowTest, AForkFoldsItsOptionalButtonsBehindMoreAsTheRoomShrinks) {
    using Names = std::vector<std::string>;
    // Without a width limit nothing folds, and the second part of the result is the width the row
    // needs. The following steps ask for one pixel less than that, the smallest change that forces
    // a fold.
    const auto wide = fitted_row(kSecondOfThree, seven_per_char, std::nullopt);
    ASSERT_TRUE(wide);
    EXPECT_EQ(faces(*wide),
              (Names{"context-bar-previous-take", "2 of 3", "context-bar-next-take", "|",
                     "context-bar-add-take", "|", "context-bar-stack-takes", "context-bar-compare",
                     "|", "context-bar-settle-take", "context-bar-delete-take", "|", "hide"}));
    // 13 items: 8 padding, 12 gaps of 4, two chevrons, "2 of 3" + 4, four separators, the
    // labels + 16 each, the hide button.
    const float labels = 7 * std::string("Add TakeStack TakesCompareSettle TakeDelete Take").size();
    // The labels have 48 characters, so 336 px, and the sum is 8 + 48 + 48 + 46 + 20 + 336 + 80 +
    // 24 = 610.
    EXPECT_FLOAT_EQ(wide->second, 8 + 48 + 48 + (42 + 4) + 20 + labels + 5 * 16 + 24);

    // At 609 px the row no longer fits, and Compare is the first to go behind More, while Stack
    // Takes keeps its place.
    const auto folded_once = fitted_row(kSecondOfThree, seven_per_char, wide->second - 1);
    ASSERT_TRUE(folded_once);
    EXPECT_EQ(faces(*folded_once).at(6), "context-bar-stack-takes");
    EXPECT_EQ(faces(*folded_once).at(11), "more:Compare;");

    const auto folded_twice = fitted_row(kSecondOfThree, seven_per_char, folded_once->second - 1);
    ASSERT_TRUE(folded_twice);
    // Compare folded first, yet the menu lists Stack Takes before it, as in the full row. More now
    // stands at 9 instead of 11, two places nearer the start.
    EXPECT_EQ(faces(*folded_twice).at(9), "more:Stack Takes;Compare;");

    // With every optional button folded the row is still wider than 10 px, so there is no row at
    // all instead of a clipped one.
    EXPECT_FALSE(fitted_row(kSecondOfThree, seven_per_char, 10));
}

TEST(ContextBarRowTest, OtherModesHaveOneRow) {
    using Names = std::vector<std::string>;
    struct Case {
        RowState state;
        Names faces;
    };
    const std::vector<Case> cases = {
        {{.mode = RowMode::Selection, .flag = false, .position = 0, .count = 0},
         {"context-bar-add-take", "|", "hide"}},
        {{.mode = RowMode::Stack, .flag = false, .position = 1, .count = 2},
         {"context-bar-previous-take", "1 of 2", "context-bar-next-take", "|",
          "context-bar-select", "context-bar-close", "|", "hide"}},
        {{.mode = RowMode::Compare, .flag = false, .position = 3, .count = 3},
         {"context-bar-previous-take", "3 of 3", "context-bar-next-take", "|",
          "context-bar-select", "context-bar-close", "|", "hide"}},
    };
    for (const Case& c : cases) {
        const auto row = fitted_row(c.state, seven_per_char, std::nullopt);
        ASSERT_TRUE(row);
        EXPECT_EQ(faces(*row), c.faces);
        // These rows have nothing to fold: one pixel below the needed width gives no row.
        EXPECT_FALSE(fitted_row(c.state, seven_per_char, row->second - 1));
    }
    // Select follows the caret in a stack; a comparison always offers it. Close closes what
    // is open.
    const auto stack = *fitted_row(cases[1].state, seven_per_char, std::nullopt);
    const auto compare = *fitted_row(cases[2].state, seven_per_char, std::nullopt);
    // Both states have `flag` false, so the difference comes from the mode. Item 4 is Select and
    // item 5 is Close; std::get throws if another kind of item stands there, which fails the test.
    EXPECT_FALSE(std::get<item::Button>(stack.first[4]).enabled);
    EXPECT_TRUE(std::get<item::Button>(compare.first[4]).enabled);
    EXPECT_FALSE(std::get<item::Button>(stack.first[5]).button.closes_comparison);
    EXPECT_TRUE(std::get<item::Button>(compare.first[5]).button.closes_comparison);
}

class ContextBarMemoryTest : public ::testing::Test {
protected:
    Memory::Clock::time_point at(int ms) { return start_ + milliseconds(ms); }
    std::optional<Row> row() { return fitted_row(kSecondOfThree, seven_per_char, std::nullopt); }

    // start_ has to be declared before memory_, because members are initialised in that order and
    // memory_ is built from it.
    Memory::Clock::time_point start_{std::chrono::seconds(1000)};
    Memory memory_{start_};
};

// The entrance takes 100 ms, the hold 200 ms and the fade 100 ms. Each phase ends exactly at its
// limit: the row goes at 500, so 699 still holds, 700 fades and 800 is hidden.
TEST_F(ContextBarMemoryTest, EntersHoldsFadesAndGoes) {
    struct Step {
        int ms;
        bool has_row;
        BarPhase phase;
    };
    // The row appears at 0 and goes away at 500.
    const std::vector<Step> steps = {
        {0, true, BarPhase::Entering},  {50, true, BarPhase::Entering},
        {100, true, BarPhase::Shown},   {500, false, BarPhase::Holding},
        {699, false, BarPhase::Holding}, {700, false, BarPhase::Fading},
        {750, false, BarPhase::Fading}, {800, false, BarPhase::Hidden},
    };
    for (const Step& step : steps) {
        const BarFrame frame =
            memory_.advance(step.has_row ? row() : std::nullopt, at(step.ms), false);
        EXPECT_EQ(frame.phase, step.phase) << step.ms << " ms";
        // While it leaves, the bar still shows its last row.
        EXPECT_EQ(frame.row.has_value(), step.phase != BarPhase::Hidden) << step.ms << " ms";
    }
    // After the bar was hidden, a new row starts a fresh entrance from 0.
    EXPECT_FLOAT_EQ(memory_.advance(row(), at(1000), false).progress, 0);
}

TEST_F(ContextBarMemoryTest, ProgressFollowsTheCurves) {
    memory_.advance(row(), at(0), false);
    const BarFrame entering = memory_.advance(row(), at(50), false);
    EXPECT_EQ(entering.phase, BarPhase::Entering);
    EXPECT_GT(entering.progress, 0.5F) << "the entrance starts fast";
    EXPECT_LT(entering.progress, 1);
    memory_.advance(std::nullopt, at(100), false);
    // The row went at 100, so the hold lasts until 300 and 350 is halfway through the fade.
    // Progress runs down towards 0 here, so a value above one half means that less than half has
    // faded.
    const BarFrame fading = memory_.advance(std::nullopt, at(350), false);
    EXPECT_EQ(fading.phase, BarPhase::Fading);
    EXPECT_GT(fading.progress, 0.5F) << "the fade starts slowly";
    EXPECT_LT(fading.progress, 1);
}

// Reduced motion drops the entrance and the fade but keeps the 200 ms hold: gone at 10, the bar
// holds at 209 and is hidden at 210.
TEST_F(ContextBarMemoryTest, UnderReducedMotionItAppearsAtOnceAndGoesAfterTheHold) {
    EXPECT_EQ(memory_.advance(row(), at(0), true).phase, BarPhase::Shown);
    EXPECT_EQ(memory_.advance(std::nullopt, at(10), true).phase, BarPhase::Holding);
    EXPECT_EQ(memory_.advance(std::nullopt, at(209), true).phase, BarPhase::Holding);
    EXPECT_EQ(memory_.advance(std::nullopt, at(210), true).phase, BarPhase::Hidden);
}

TEST_F(ContextBarMemoryTest, ARowBackBeforeTheBarWentIsTheSameAppearance) {
    const uint64_t first = memory_.advance(row(), at(0), false).generation;
    EXPECT_EQ(first, 1u);
    memory_.advance(std::nullopt, at(200), false);
    // The row went at 200, so 450 is in the middle of the fade from 400 to 500. Coming back then
    // shows the bar at full at once and keeps the generation.
    const BarFrame back = memory_.advance(row(), at(450), false);
    EXPECT_EQ(back.generation, first);
    EXPECT_EQ(back.phase, BarPhase::Shown) << "no second entrance";

    memory_.advance(std::nullopt, at(500), false);
    // No call was made between 500 and 800, yet the bar counts as gone: the phase comes from the
    // time passed, not from the number of calls. The returning row is therefore a new appearance
    // with the next generation.
    const BarFrame again = memory_.advance(row(), at(800), false);
    EXPECT_EQ(again.generation, first + 1);
    EXPECT_EQ(again.phase, BarPhase::Entering);

    // The clock running backwards counts as no time.
    EXPECT_EQ(memory_.advance(row(), at(700), false).phase, BarPhase::Entering);
}

}  // namespace PENLOFT_FILE_LOCAL
}  // namespace penloft::app::context_bar
