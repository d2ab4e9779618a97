#include <gtest/gtest.h>

#include "penloft/canvas/document/spelling_due.h"
#include "tests/canvas/canvas_fixture.h"
#include "tests/canvas/scripted_checker.h"

namespace penloft::canvas::document {
namespace PENLOFT_FILE_LOCAL {

using canvas::testing::make_text;
using canvas::testing::ScriptedChecker;
using canvas::testing::share;

class DueBlocksTest : public ::testing::Test {
protected:
    // Blocks "teh 0" .. "teh 5"; 1 answered, 2 answered but carried over, the rest unanswered.
    void SetUp() override {
        column_ = PreparedColumn::build(nullptr, share(make_text({"teh 0", "teh 1", "teh 2", "teh 3", "teh 4", "teh 5"})),
                                        std::nullopt, ElementStyle{})
                      .column;
        spelling_ = ColumnSpelling(std::vector<std::optional<SharedRanges>>(6));
        spelling_.set(1, std::make_shared<const SpellRanges>(), false);
        spelling_.set(2, std::make_shared<const SpellRanges>(), true);
    }
    std::vector<size_t> due(size_t budget, uint64_t generation = 0, size_t begin = 0) {
        std::vector<size_t> found;
        DueBlocks blocks(spelling_, *column_, cache_, generation, begin, column_->size(), budget);
        while (auto block = blocks.next())
            found.push_back(*block);
        return found;
    }
    // Asks the checker about `texts`, who answers later.
    void queue(std::vector<std::string> texts) {
        std::vector<shared::SharedText> shared;
        for (auto& text : texts) {
            checker_.later.insert(text);
            shared.emplace_back(text);
        }
        cache_.answers(shared, checker_, true);
    }

    std::shared_ptr<const PreparedColumn> column_;
    ColumnSpelling spelling_;
    SpellingCache cache_;
    ScriptedChecker checker_{{"teh"}};
};

TEST_F(DueBlocksTest, YieldsUnansweredAndCarriedOverBlocksWithinTheBudget) {
    const struct {
        const char* name;
        size_t budget;
        size_t begin;
        std::vector<size_t> due;
    } cases[] = {
        {"no budget", 0, 0, {}},
        {"one call yields one block", 1, 0, {0}},
        {"the answered block 1 is passed over without spending budget", 3, 0, {0, 2, 3}},
        {"a budget past the due blocks", 24, 0, {0, 2, 3, 4, 5}},
        {"from a later block", 24, 3, {3, 4, 5}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(due(c.budget, 0, c.begin), c.due) << c.name;
}

TEST_F(DueBlocksTest, LeavesOutTextsAlreadyQueuedAtTheSameGeneration) {
    queue({"teh 0", "teh 3"});
    EXPECT_EQ(due(24), (std::vector<size_t>{2, 4, 5}));
    // Under another generation the queued question is not this one.
    EXPECT_EQ(due(24, 1), (std::vector<size_t>{0, 2, 3, 4, 5}));
    // Once handed out of the queue they count as due again; the sweep's own test of what
    // still waits is sweep_due.
    cache_.take_queue();
    EXPECT_EQ(due(24), (std::vector<size_t>{0, 2, 3, 4, 5}));
}

TEST_F(DueBlocksTest, TwoBlocksOfOneQueuedTextAreBothLeftOut) {
    column_ = PreparedColumn::build(nullptr, share(make_text({"same", "other", "same"})), std::nullopt, ElementStyle{})
                  .column;
    spelling_ = ColumnSpelling(std::vector<std::optional<SharedRanges>>(3));
    queue({"same"});
    EXPECT_EQ(due(24), (std::vector<size_t>{1}));
}

TEST_F(DueBlocksTest, SweepIsDueWhileABlockLacksAnAnswerThatNobodyWaitsFor) {
    SweepCursor cursor;
    EXPECT_TRUE(cursor.still_due(spelling_, *column_, cache_, 0));
    queue({"teh 0", "teh 2", "teh 3", "teh 4", "teh 5"});
    cache_.take_queue();
    EXPECT_FALSE(cursor.still_due(spelling_, *column_, cache_, 0));
    EXPECT_TRUE(cursor.still_due(spelling_, *column_, cache_, 1));
    for (size_t block = 0; block < column_->size(); ++block)
        spelling_.set(block, std::make_shared<const SpellRanges>(), false);
    EXPECT_FALSE(cursor.still_due(spelling_, *column_, cache_, 1));
}

TEST_F(DueBlocksTest, TheCursorGoesOnWhereTheLastStepFoundABlockDueAndWrapsRoundForOneBehindIt) {
    SweepCursor cursor;
    EXPECT_EQ(cursor.due(spelling_, *column_, cache_, 0, 2), (std::vector<size_t>{0, 2}));
    spelling_.set(0, std::make_shared<const SpellRanges>(), false);
    spelling_.set(2, std::make_shared<const SpellRanges>(), false);
    EXPECT_TRUE(cursor.still_due(spelling_, *column_, cache_, 0));
    // An edit behind the cursor leaves block 0 waiting again: it comes after the blocks ahead.
    spelling_.set(0, std::make_shared<const SpellRanges>(), true);
    EXPECT_EQ(cursor.due(spelling_, *column_, cache_, 0, 24), (std::vector<size_t>{3, 4, 5, 0}));
}

// 2,000 blocks answered 24 a step, as the sweep does with a checker that answers at once: a step
// that reads the column from its start again makes the sweep read about n*n/48 blocks. Here each
// block is read about twice on the way and the column twice more at the end, wrapping round.
TEST(SweepCursorTest, ASweepOverAColumnReadsEachBlockABoundedNumberOfTimes) {
    std::vector<std::string> texts;
    for (size_t block = 0; block < 2000; ++block)
        texts.push_back("word " + std::to_string(block));
    const auto column =
        PreparedColumn::build(nullptr, share(make_text(texts)), std::nullopt, ElementStyle{}).column;
    ColumnSpelling spelling(std::vector<std::optional<SharedRanges>>(texts.size()));
    SpellingCache cache;
    SweepCursor cursor;
    size_t steps = 0;
    do {
        for (const size_t block : cursor.due(spelling, *column, cache, 0, kSweepBudget))
            spelling.set(block, std::make_shared<const SpellRanges>(), false);
        ++steps;
    } while (cursor.still_due(spelling, *column, cache, 0));
    EXPECT_EQ(steps, texts.size() / kSweepBudget + 1);
    EXPECT_FALSE(spelling.needs_checking());
    EXPECT_LE(cursor.looked_at(), 5 * texts.size());
}

}  // namespace PENLOFT_FILE_LOCAL
}  // namespace penloft::canvas::document
