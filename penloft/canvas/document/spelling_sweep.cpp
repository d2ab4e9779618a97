// The view's spelling in the background: after a frame, waiting for the checker's late answers
// and sweeping the blocks off screen a bounded batch at a time; and the switch for the marks.
#include <chrono>

#include "penloft/canvas/diagnostics.h"
#include "penloft/canvas/document/document_view.h"
#include "penloft/canvas/document/spelling_due.h"

namespace penloft::canvas::document {
// Turning it off drops the running sweep. Turning it on only asks for a new frame, and
// `spelling_follow_up` then starts the sweep.
void DocumentView::set_spelling(bool on, ui::Context<DocumentView>& cx) {
    if (on == spelling_) return;
    spelling_ = on;
    if (!on) sweep_task_.reset();
    cx.notify();
}

void DocumentView::spelling_follow_up(AnswerQueue queue, ui::Context<DocumentView>& cx) {
    // Late answers are collected on their own detached task, even when a sweep is already running
    // or spelling is off.
    if (!queue.empty()) {
        cx.spawn([queue = std::move(queue)](ui::WeakEntity<DocumentView> view, ui::AsyncApp app) mutable {
            return collect_answers(std::move(queue), std::move(view), std::move(app));
        }).detach();
    }
    // One sweep runs at a time; the task is kept in `sweep_task_` so that `set_spelling` can drop
    // it.
    if (sweep_task_ || !spelling_) return;
    std::optional<std::chrono::steady_clock::time_point> start;
    if (timing_enabled()) start = std::chrono::steady_clock::now();
    sweep_task_ = cx.spawn([start](ui::WeakEntity<DocumentView> view, ui::AsyncApp app) {
        return spell_sweep(start, std::move(view), std::move(app));
    });
}

SweepStep DocumentView::sweep_step(ui::Context<DocumentView>&) {
    SweepStep step;
    ElementLayout& layout = *layout_;
    if (spelling_ && layout.main_prepared) {
        const uint64_t generation = checker_->generation();
        SpellingState& state = layout.spell_state;
        // The state has to match the prepared text and the checker's generation before blocks are
        // picked from it.
        state.sync(layout.main_prepared, layout.second_prepared, generation, *spell_cache_);
        const auto main_due = main_sweep_.due(state.main, *layout.main_prepared, *spell_cache_, generation, kSweepBudget);
        step.sent = state.main.check_visible(*layout.main_prepared, main_due, *spell_cache_, *checker_, true);
        // Asked after sending, so blocks now waiting for the checker do not count as due.
        step.due = main_sweep_.still_due(state.main, *layout.main_prepared, *spell_cache_, generation);
        if (layout.second && layout.second_prepared) {
            // The second column gets what the main one left: after 20 sent, 4 remain. The `min`
            // keeps the unsigned subtraction from wrapping. With nothing left, no block is picked,
            // but the check below can still ask for another step.
            const auto second_due = second_sweep_.due(state.second, *layout.second_prepared, *spell_cache_, generation,
                                                      kSweepBudget - std::min<uint64_t>(step.sent, kSweepBudget));
            step.sent += state.second.check_visible(*layout.second_prepared, second_due, *spell_cache_, *checker_, true);
            // While the main column is still due, the second cursor is not asked and stays where
            // it is.
            step.due = step.due || second_sweep_.still_due(state.second, *layout.second_prepared, *spell_cache_, generation);
        }
    }
    step.queue = spell_cache_->take_queue();
    return step;
}

void DocumentView::apply_spelling_answers(std::vector<Answer> answers, ui::Context<DocumentView>& cx) {
    bool shown = false;
    bool failed = false;
    for (auto& answer : answers) {
        // Only a question this cache still waits for was put to the checker now in use.
        failed = failed || (answer.failed && spell_cache_->is_waiting(answer.key));
        // `apply_answer` stands before the `||`, so every answer reaches the cache even after one
        // has changed what is shown. The waiting check above has to come first, because the answer
        // is moved away here.
        shown = spell_cache_->apply_answer(std::move(answer)) || shown;
    }
    // `set_spelling` asks for the redraw itself, so this path returns without another.
    if (failed && spelling_) {
        write_diagnostic("spelling: the word checker stopped answering; spelling marks are off\n");
        set_spelling(false, cx);
        return;
    }
    if (shown) cx.notify();
}

// Waits for the replies in queue order, then applies them in a single update, so a batch redraws
// at most once. A reply that never comes is passed on as failed. Returns false when the view is
// gone.
ui::Task<bool> DocumentView::collect_answers(AnswerQueue queue, ui::WeakEntity<DocumentView> view,
                                             ui::AsyncApp cx) {
    std::vector<Answer> answers;
    answers.reserve(queue.size());
    for (auto& [pending, key] : queue) {
        auto received = co_await pending.receive();
        if (received) {
            answers.push_back({key, std::move(*received), false});
        } else {
            answers.push_back({key, {}, true});
        }
    }
    const auto applied = view.update(cx.app(), [&](DocumentView& self, ui::Context<DocumentView>& c) {
        self.apply_spelling_answers(std::move(answers), c);
    });
    co_return applied.has_value();
}

// Repeats `sweep_step` until nothing is due, waiting for each batch's answers before the next, so
// questions do not pile up. A closed view ends the loop early.
ui::Task<void> DocumentView::spell_sweep(std::optional<std::chrono::steady_clock::time_point> start,
                                         ui::WeakEntity<DocumentView> view, ui::AsyncApp cx) {
    uint64_t count = 0;
    for (;;) {
        auto step = view.update(cx.app(), [](DocumentView& self, ui::Context<DocumentView>& c) {
            return self.sweep_step(c);
        });
        if (!step) co_return;
        count += step->sent;
        if (!step->queue.empty()) {
            const bool view_alive = co_await collect_answers(std::move(step->queue), view, cx);
            if (!view_alive) co_return;
        }
        if (!step->due) break;
        // Gives other work a turn between batches.
        co_await ui::yield_now();
    }
    if (start) report_timing("sweep", count, *start);
    (void)view.update(cx.app(), [](DocumentView& self, ui::Context<DocumentView>&) { self.end_sweep(); });
}

}  // namespace penloft::canvas::document
