/*
 * Checks how spelling marks follow a column of text while it is edited. A column is prepared,
 * SpellingState::sync matches it with the blocks known before, and check_visible then asks for
 * answers for the listed blocks. Between those two calls an edited block shows the old marks moved
 * along with the edit and counts as stale. The tests follow this order, and use call counters in
 * the fixed answers to see that unchanged blocks cost no new work.
 */
#include <gtest/gtest.h>

#include "penloft/canvas/document/element/column_spelling.h"
#include "penloft/shared/spans/apply.h"
#include "tests/canvas/canvas_fixture.h"
#include "tests/canvas/edit_steps_fixture.h"
#include "tests/canvas/spelling_fixture.h"

namespace penloft::canvas {
namespace PENLOFT_FILE_LOCAL {

using testing::make_text;
using testing::share;

TEST(CarriedRanges, KeepWhatTheEditLeftAloneAndMoveWhatFollows) {
    // "teh" at 0..3 and "wrod" at 8..12.
    const SpellRanges ranges{{0, 3}, {8, 12}};
    const struct {
        const char* name;
        const char* after;
        SpellRanges kept;
    } cases[] = {
        {"unchanged", "teh cat wrod", {{0, 3}, {8, 12}}},
        {"a letter inside the first word", "texh cat wrod", {{9, 13}}},
        {"a letter right after a word touches it", "tehx cat wrod", {{9, 13}}},
        {"a space right after a word keeps it", "teh  cat wrod", {{0, 3}, {9, 13}}},
        {"a letter between the words", "teh cart wrod", {{0, 3}, {9, 13}}},
        {"a letter inside the last word", "teh cat wrxod", {{0, 3}}},
        {"a multi-byte letter before the last word", "teh c\u00e9t wrod", {{0, 3}, {9, 13}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(carried_ranges("teh cat wrod", c.after, ranges), c.kept) << c.name;
    }
}

class ColumnSpellingTest : public ::testing::Test {
protected:
    // With `previous` given, the new column is built from the earlier one; without it, every block
    // is prepared afresh.
    std::shared_ptr<const PreparedColumn> prepare(std::vector<std::string> paragraphs,
                                                  const PreparedColumn* previous = nullptr) {
        return PreparedColumn::build(previous, share(make_text(paragraphs)), std::nullopt, ElementStyle{}).column;
    }
    // Indices of every block, for checks that treat the whole column as visible.
    std::vector<size_t> all(const PreparedColumn& column) {
        std::vector<size_t> indices(column.size());
        for (size_t i = 0; i < indices.size(); ++i)
            indices[i] = i;
        return indices;
    }

    testing::FixedChecker checker_;
    testing::FixedAnswers answers_{{"teh", "wrod"}};
    SpellingState state_;
};

TEST_F(ColumnSpellingTest, EditedBlocksKeepCarriedMarksUntilTheCheckerAnswers) {
    auto first = prepare({"teh cat wrod", "fine"});
    state_.sync(first, nullptr, 0, answers_);
    // Neither block has an answer yet, so both are asked for. The return value counts the blocks
    // that needed the checker.
    EXPECT_EQ(state_.main.check_visible(*first, all(*first), answers_, checker_, false), 2u);
    ASSERT_TRUE(state_.main.results()[0]);
    EXPECT_EQ(**state_.main.results()[0], (SpellRanges{{0, 3}, {8, 12}}));
    // Fresh answers need no further call.
    EXPECT_EQ(state_.main.check_visible(*first, all(*first), answers_, checker_, false), 0u);

    auto second = prepare({"texh cat wrod", "fine"}, first.get());
    // Withholds the answer for the edited text, which keeps the block in the state between edit
    // and answer long enough to look at it.
    answers_.held_back.insert("texh cat wrod");
    state_.sync(second, nullptr, 0, answers_);
    ASSERT_TRUE(state_.main.results()[0]);
    // The inserted "x" lies inside "teh", so that mark goes, and "wrod" moves from 8..12 to 9..13.
    // These are carried marks, as no answer for this text has come.
    EXPECT_EQ(**state_.main.results()[0], (SpellRanges{{9, 13}}));
    EXPECT_TRUE(state_.main.is_stale(0));
    EXPECT_FALSE(state_.main.is_stale(1));
    // One block, not two: "fine" kept its fresh answer. Asking does not make a block fresh, so
    // block 0 stays stale below until its answer is there.
    EXPECT_EQ(state_.main.check_visible(*second, all(*second), answers_, checker_, false), 1u);
    EXPECT_TRUE(state_.main.is_stale(0));
    EXPECT_EQ(answers_.take_queue().size(), 1u);
    answers_.held_back.clear();
    state_.main.check_visible(*second, all(*second), answers_, checker_, false);
    EXPECT_FALSE(state_.main.is_stale(0));
    // The same ranges as the carried ones, but now from the answer: "texh" is not among the words
    // that answers_ marks.
    EXPECT_EQ(**state_.main.results()[0], (SpellRanges{{9, 13}}));
}

// `text` with `inserted` typed at the end of block `block`, as the view's text follows typing.
std::shared_ptr<const shared::DocumentText> typed(const shared::DocumentText& text, size_t block,
                                                  const std::string& inserted) {
    shared::spans::TextSplice splice;
    splice.kind = 1;
    splice.node = testing::block_id(block);
    // Blocks store byte offsets while a splice counts characters, hence the conversion. For block
    // 0 of "teh cat" the position is 7, the offset in the node is 7 and the insertion goes behind
    // the last letter.
    splice.position = text.char_of_byte(text.blocks[block].end);
    splice.offset_in_node = splice.position - text.char_of_byte(text.blocks[block].start);
    // The length before the insertion. It equals the offset only because the text is added at the
    // block's very end.
    splice.node_length = splice.offset_in_node;
    splice.inserted = inserted;
    auto edited = shared::spans::apply(text, std::span(&splice, 1), {});
    if (!edited) ADD_FAILURE() << "the typing could not be placed";
    return share(std::move(*edited));
}

// Types " wrod" behind "teh cat" in the first of three blocks. Without an answer only "teh" at
// 0..3 stays marked and the block is stale; with one, "wrod" at 8..12 is marked too and the block
// is fresh. The other two blocks must keep their results in each case.
TEST(ColumnSpellingEdit, AnEditInOneBlockLooksUpThatBlockAlone) {
    const struct {
        const char* name;
        // Whether the checker answered the edited text before.
        bool answered;
        SpellRanges marks;
        bool stale;
        // Whether the second column is prepared from the first.
        bool from_first;
    } cases[] = {
        {"an unanswered text carries the marks the edit left", false, {{0, 3}}, true, true},
        {"an answered text takes its answer", true, {{0, 3}, {8, 12}}, false, true},
        // Prepared afresh, every block has a buffer of its own; the text still names the edit.
        {"a column prepared afresh", true, {{0, 3}, {8, 12}}, false, false},
    };
    for (const auto& c : cases) {
        testing::FixedChecker checker;
        testing::FixedAnswers answers{{"teh", "wrod"}};
        SpellingState state;
        const auto first_text = share(make_text({"teh cat", "fine wrod", "wrod teh"}));
        const auto first = PreparedColumn::build(nullptr, first_text, std::nullopt, ElementStyle{}).column;
        state.sync(first, nullptr, 0, answers);
        const std::vector<size_t> all{0, 1, 2};
        state.main.check_visible(*first, all, answers, checker, false);
        const auto before = state.main.results();

        const auto second_text = typed(*first_text, 0, " wrod");
        const auto second =
            PreparedColumn::build(c.from_first ? first.get() : nullptr, second_text, std::nullopt,
                                  ElementStyle{})
                .column;
        // Asks once for the edited text ahead of the sync, so that the sync finds an answer
        // waiting.
        if (c.answered) answers.answers(std::vector{second->texts[0]}, checker, false);
        // Taken after the request above, so that only what the sync itself adds would show.
        const int retains = answers.retains;
        state.sync(second, nullptr, 0, answers);
        EXPECT_EQ(answers.retains, retains) << c.name;
        // Three blocks are in the column, but only the edited one may be looked up, even when the
        // column was not prepared from the first.
        EXPECT_EQ(answers.lookups, 1) << c.name;
        ASSERT_TRUE(state.main.results()[0]) << c.name;
        EXPECT_EQ(**state.main.results()[0], c.marks) << c.name;
        EXPECT_EQ(state.main.is_stale(0), c.stale) << c.name;
        for (size_t block : {1u, 2u}) {
            EXPECT_EQ(state.main.results()[block], before[block]) << c.name << ", block " << block;
            EXPECT_FALSE(state.main.is_stale(block)) << c.name << ", block " << block;
        }
    }
}

// The count of blocks waiting for the checker is what a walk over every block finds, after
// each of a writer's edits, the checks of the blocks on screen and a new generation.
TEST_F(ColumnSpellingTest, TheCountOfWaitingBlocksMatchesAWalkAfterEachEdit) {
    const auto walked = [](const ColumnSpelling& spelling) {
        size_t waiting = 0;
        // A block waits when it has no result or a stale one. The `||` binds tighter than `?:`, so
        // the whole condition selects 1 or 0.
        for (size_t i = 0; i < spelling.results().size(); ++i)
            waiting += !spelling.results()[i] || spelling.is_stale(i) ? 1 : 0;
        return waiting;
    };
    auto document = testing::long_document(300);
    auto column = PreparedColumn::build(nullptr, document.text, std::nullopt, ElementStyle{}).column;
    state_.sync(column, nullptr, 0, answers_);
    EXPECT_EQ(state_.main.waiting(), 300u);
    // These indices are reused after every step, so they must fit the shortest text. Enter and its
    // undoing cancel out, joining leaves 299 blocks and the deletion takes 15 more, which gives
    // 284; the highest index here is 272.
    const std::vector<size_t> screen{0, 1, 2, 150, 151, 152, 270, 271, 272};
    state_.main.check_visible(*column, screen, answers_, checker_, false);
    EXPECT_EQ(state_.main.waiting(), walked(state_.main));
    uint64_t generation = 0;
    for (const auto& step : testing::edit_steps()) {
        const auto edited = step.edit(document);
        // Built from the column of the step before, so each step tests following on from real
        // earlier state. `column` and `document` are replaced only at the end of the loop.
        const auto again = PreparedColumn::build(column.get(), edited.text, std::nullopt, ElementStyle{}).column;
        state_.sync(again, nullptr, generation, answers_);
        EXPECT_EQ(state_.main.waiting(), walked(state_.main)) << step.name << ", followed";
        EXPECT_EQ(state_.main.needs_checking(), walked(state_.main) > 0) << step.name;
        state_.main.check_visible(*again, screen, answers_, checker_, false);
        EXPECT_EQ(state_.main.waiting(), walked(state_.main)) << step.name << ", checked";
        document = edited;
        column = again;
    }
    // Checker and sync get the same new number. The column is unchanged, so any block waiting
    // after this sync waits because of the generation alone.
    checker_.generation_value = ++generation;
    state_.sync(column, nullptr, generation, answers_);
    EXPECT_EQ(state_.main.waiting(), walked(state_.main));
    EXPECT_GT(state_.main.waiting(), 0u);
    // Sized from the last column, which is shorter than the 300 blocks at the start.
    std::vector<size_t> every(column->size());
    for (size_t i = 0; i < every.size(); ++i)
        every[i] = i;
    state_.main.check_visible(*column, every, answers_, checker_, false);
    EXPECT_EQ(state_.main.waiting(), walked(state_.main));
    EXPECT_FALSE(state_.main.needs_checking());
}

TEST_F(ColumnSpellingTest, ANewGenerationMarksUnchangedBlocksStale) {
    auto column = prepare({"teh"});
    state_.sync(column, nullptr, 0, answers_);
    state_.main.check_visible(*column, all(*column), answers_, checker_, false);
    const int retains = answers_.retains;
    state_.sync(column, nullptr, 0, answers_);
    // The same column under the same generation: a repeated sync must leave the counter alone.
    EXPECT_EQ(answers_.retains, retains);
    checker_.generation_value = 1;
    state_.sync(column, nullptr, 1, answers_);
    ASSERT_TRUE(state_.main.results()[0]);
    // The old marks stay visible under the new generation; they are only flagged as stale until
    // checked again.
    EXPECT_EQ(**state_.main.results()[0], (SpellRanges{{0, 3}}));
    EXPECT_TRUE(state_.main.is_stale(0));
}

TEST_F(ColumnSpellingTest, ABlockWithoutAMatchStartsWithoutAnAnswer) {
    auto first = prepare({"teh"});
    state_.sync(first, nullptr, 0, answers_);
    state_.main.check_visible(*first, all(*first), answers_, checker_, false);
    auto text = make_text({"teh"});
    // Gives the block a new id and, below, a new text, so it matches no block of `first` by
    // either. The block's end moves from 3 to 4 to take in the added "!".
    text.blocks[0].id = core::Ulid{4, 4};
    text.text = "teh!";
    text.blocks[0].end = 4;
    auto second = PreparedColumn::build(first.get(), share(text), std::nullopt, ElementStyle{}).column;
    state_.sync(second, nullptr, 0, answers_);
    // No result at all, as opposed to an empty list of marks or the stale mark of the old "teh".
    EXPECT_FALSE(state_.main.results()[0].has_value());
}

}  // namespace
}  // namespace penloft::canvas
