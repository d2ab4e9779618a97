/*
 * Drives the view's spelling sweep by hand and checks how blocks get their answers, how late ones
 * are waited for and what ends the wait. A test fills the checker's `later` set with the texts to
 * hold back, opens a document with it, and starts the sweep as a frame's follow-up would. Running
 * the dispatcher until idle then takes the sweep as far as it can go. From there the test sends
 * the held answers, drops them, or changes the view while they are outstanding.
 */
#include <gtest/gtest.h>

#include "penloft/canvas/diagnostics.h"
#include "penloft/canvas/document/spelling_due.h"
#include "tests/canvas/scripted_checker.h"
#include "tests/canvas/view_fixture.h"

namespace penloft::canvas::document {
namespace PENLOFT_FILE_LOCAL {

using canvas::testing::ScriptedChecker;

// A view of `paragraphs` distinct paragraphs whose main column is prepared as a frame would
// leave it, none of it on screen, so that only the sweep checks it.
class SpellingSweepTest : public canvas::testing::ViewTest {
protected:
    // Runs `f(DocumentView&, Context&)` as an update of the view, drawing no frame.
    template <class F>
    decltype(auto) update(F f) {
        // Passes on whatever `f` returns, which is how a step's result gets out to the test.
        return view_->update(app(), [&](DocumentView& view, ui::Context<DocumentView>& cx) { return f(view, cx); });
    }
    // The index makes each text distinct, so no block can be served by another's cached answer.
    // "teh" sits at bytes 10 to 13 in each. With a null `checker` the view keeps the one it
    // already has.
    void open_document(size_t paragraphs, std::shared_ptr<ScriptedChecker> checker) {
        std::vector<std::string> texts;
        for (size_t i = 0; i < paragraphs; ++i)
            texts.push_back("paragraph teh " + std::to_string(i));
        open_paragraphs(texts);
        checker_ = std::move(checker);
        // From here on no frame is drawn: the one drawn by opening left the column prepared.
        update([&](DocumentView& view, auto& cx) {
            if (checker_) view.set_checker(checker_, cx);
        });
        ASSERT_TRUE(view().layout_cell()->main_prepared);
    }
    // May be called again at any time: the tests use it to restart a finished sweep and to show
    // that one stays off.
    void start_sweep() {
        update([](DocumentView& view, auto& cx) { view.spelling_follow_up({}, cx); });
    }
    // Returns once no task is ready, which can be while the sweep still waits for answers. Tests
    // that want it finished therefore alternate this with answer_all.
    void run() { platform_.manual_dispatcher().run_until_idle(); }
    // Counts a block with an empty result too: checked and found right is an answer, unlike no
    // result at all.
    size_t answered_blocks() {
        size_t answered = 0;
        for (const auto& result : view().layout_cell()->spell_state.main.results())
            answered += result.has_value();
        return answered;
    }

    std::shared_ptr<ScriptedChecker> checker_;
};

// Takes the steps one by one instead of through the dispatcher, so that the size of each can be
// seen. The built-in checker answers at once, which is why no step leaves anything in its queue.
TEST_F(SpellingSweepTest, WithTheBuiltInCheckerTheSweepAnswersEveryBlockAtMost24AStep) {
    open_document(100, nullptr);
    // A fresh start: the frame's own answers for the blocks on screen are dropped.
    update([](DocumentView& view, auto& cx) { view.set_checker(std::make_shared<NoChecker>(), cx); });
    std::vector<uint64_t> sent;
    for (;;) {
        auto step = update([](DocumentView& view, auto& cx) { return view.sweep_step(cx); });
        sent.push_back(step.sent);
        EXPECT_TRUE(step.queue.empty());
        if (!step.due) break;
    }
    // Four full steps make 96 blocks, and the last takes the 4 that remain.
    EXPECT_EQ(sent, (std::vector<uint64_t>{24, 24, 24, 24, 4}));
    EXPECT_EQ(answered_blocks(), 100u);
    // The texts are all different and none is checked twice, so checks and blocks agree.
    EXPECT_EQ(view().spell_cache()->checks(), 100u);
}

TEST_F(SpellingSweepTest, LateAnswersAreWaitedForAndFilledInByTheNextStep) {
    auto checker = std::make_shared<ScriptedChecker>(std::set<std::string>{"teh"});
    for (size_t i = 0; i < 100; ++i)
        checker->later.insert("paragraph teh " + std::to_string(i));
    open_document(100, checker);
    start_sweep();
    run();
    // The limit on turns makes a sweep that never ends fail the test instead of hanging it.
    for (int turns = 0; view().sweeping() && turns < 100; ++turns) {
        checker->answer_all();
        run();
    }
    EXPECT_FALSE(view().sweeping());
    // Waiting and coming back to a block must not ask about its text again.
    EXPECT_EQ(checker->asked, 100);
    // Answers that came in behind the cursor are put in place when it wraps round at the end.
    EXPECT_EQ(answered_blocks(), 100u);
    const auto* last = &view().layout_cell()->spell_state.main.results()[99];
    ASSERT_TRUE(last->has_value());
    // The stars go through the pointer, the optional and the shared ranges in turn.
    EXPECT_EQ(***last, (SpellRanges{{10, 13}}));
    // A second sweep over a fully answered column must neither lose results nor ask anything new.
    start_sweep();
    run();
    EXPECT_EQ(answered_blocks(), 100u);
    EXPECT_EQ(checker->asked, 100);
}

TEST_F(SpellingSweepTest, TurningSpellingOffStopsTheSweepAndTwiceNotifiesOnce) {
    auto checker = std::make_shared<ScriptedChecker>(std::set<std::string>{});
    // One answer held back keeps the sweep under way, so there is something to stop when spelling
    // is turned off.
    checker->later.insert("paragraph teh 0");
    open_document(30, checker);
    start_sweep();
    run();
    EXPECT_TRUE(view().sweeping());
    int notified = 0;
    auto watching = app().observe(*view_, [&](const auto&, ui::App&) { ++notified; });
    update([](DocumentView& view, auto& cx) { view.set_spelling(false, cx); });
    // Nothing changes the second time, so observers must not be told again.
    update([](DocumentView& view, auto& cx) { view.set_spelling(false, cx); });
    EXPECT_EQ(notified, 1);
    EXPECT_FALSE(view().sweeping());
    // Off, a frame's follow-up starts no sweep.
    start_sweep();
    EXPECT_FALSE(view().sweeping());
    // Turning spelling back on must leave the view able to sweep again at the next follow-up.
    update([](DocumentView& view, auto& cx) { view.set_spelling(true, cx); });
    start_sweep();
    EXPECT_TRUE(view().sweeping());
}

TEST_F(SpellingSweepTest, ClosingTheViewEndsTheSweepAndTheWaitQuietly) {
    auto checker = std::make_shared<ScriptedChecker>(std::set<std::string>{});
    checker->later.insert("paragraph teh 0");
    open_document(3, checker);
    start_sweep();
    run();
    ::testing::internal::CaptureStderr();
    // The view goes first, while an answer is still outstanding; the answer then arrives with
    // nobody to take it. That must not be reported as a failure.
    view_.reset();
    checker->answer_all();
    run();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST_F(SpellingSweepTest, ACheckerThatDropsItsAnswersSaysSoOnceAndTurnsTheMarksOff) {
    auto checker = std::make_shared<ScriptedChecker>(std::set<std::string>{});
    for (size_t i = 0; i < 3; ++i)
        checker->later.insert("paragraph teh " + std::to_string(i));
    open_document(3, checker);
    start_sweep();
    run();
    ::testing::internal::CaptureStderr();
    // Destroys the three pending senders without an answer. However many are lost, one line is
    // written.
    checker->senders.clear();
    run();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "spelling: the word checker stopped answering; spelling marks are off\n");
    EXPECT_FALSE(view().spelling());
    EXPECT_FALSE(view().sweeping());
}

TEST_F(SpellingSweepTest, AnswersOfACheckerSinceReplacedAreNotTakenForItsFailure) {
    auto checker = std::make_shared<ScriptedChecker>(std::set<std::string>{});
    checker->later.insert("paragraph teh 0");
    open_document(1, checker);
    start_sweep();
    run();
    // The order matters: the checker is replaced before its senders are dropped. The other way
    // round would be the failure of the current checker, which turns spelling off.
    update([](DocumentView& view, auto& cx) {
        view.set_checker(std::make_shared<ScriptedChecker>(std::set<std::string>{}), cx);
    });
    checker->senders.clear();
    run();
    EXPECT_TRUE(view().spelling());
}

TEST_F(SpellingSweepTest, NoCheckerAtAllLeavesTheMarksOff) {
    open_document(1, nullptr);
    update([](DocumentView& view, auto& cx) { view.set_checker(nullptr, cx); });
    EXPECT_FALSE(view().spelling());
    // Even after a null checker is set, checker() points to something that can be asked, with
    // generation 0.
    EXPECT_EQ(view().checker()->generation(), 0u);
}

// Run with PENLOFT_TIMING set (the canvas_sweep_timing test).
TEST_F(SpellingSweepTest, TimingWritesOneSweepLineCountingTheBlocksSent) {
    // Skipped rather than passed, as without timing there is no line to look at.
    if (!timing_enabled()) GTEST_SKIP() << "needs PENLOFT_TIMING";
    auto checker = std::make_shared<ScriptedChecker>(std::set<std::string>{"teh"});
    for (size_t i = 0; i < 100; ++i)
        checker->later.insert("paragraph teh " + std::to_string(i));
    open_document(100, checker);
    ::testing::internal::CaptureStderr();
    // The capture begins after the document is opened, so that only what the sweep writes is
    // counted.
    start_sweep();
    run();
    for (int turns = 0; view().sweeping() && turns < 100; ++turns) {
        checker->answer_all();
        run();
    }
    const std::string err = ::testing::internal::GetCapturedStderr();
    // Blocks are counted each time they are sent, so 100 paragraphs with late answers come to 200.
    // Finding the text at position 0 makes this a test of the line's beginning; the figures after
    // it vary.
    EXPECT_EQ(err.rfind("timing: sweep   200 blocks  ", 0), 0u) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
}

}  // namespace PENLOFT_FILE_LOCAL
}  // namespace penloft::canvas::document
