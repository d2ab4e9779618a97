/*
 * Turns the pane's checked takes into files and brings the result back to the pane. export_files
 * fixes what the run depends on in a RunPlan, marks the pane as running, then starts two detached
 * tasks: run_exports, which writes the versions, and reveal_progress, which waits once and shows
 * the bar. Both hold the pane weakly and touch it only inside an update, through running_, the
 * state they share. finish_export clears running_ at the end, which lets export_files start
 * another run.
 */
#include "penloft/app/export_pane/export_run.h"

#include <memory>
#include <utility>
#include <vector>

#include "penloft/app/telemetry/counting.h"
#include "penloft/app/telemetry/events.h"
#include "penloft/core/export/free_names.h"
#include "penloft/core/history/versions_numbering.h"
#include "penloft/core/history/versions_walk.h"
#include "penloft/core/storage/file_name.h"
#include "penloft/core/storage/write_replacing.h"
#include "penloft/shared/export/write_files.h"

namespace penloft::app::export_pane {

namespace {

using shared::export_::ExportItem;
using shared::export_::ExportJob;
using shared::export_::ExportOutcome;
using shared::export_::ExportReport;

// What the run task owns for the whole run.
struct RunPlan {
    core::versions::Shape shape;
    core::UlidSet unchecked;
    // Shared with every job: the document as it stood when the run started.
    ExportJob job;
    // Both limits must be at least 1: with either at 0 the first wave has no jobs, which
    // run_exports takes for the end of the walk.
    uint64_t worker_count = 1;
    uint64_t files_per_job = 1;
};

// Whether the next wave may start: the pane is there, running, and not asked to stop.
bool may_go_on(const ui::WeakEntity<ExportPane>& pane, ui::AsyncApp& cx) {
    return cx.update([&](ui::App& app) {
        auto answer = pane.update(app, [](ExportPane& state, ui::Context<ExportPane>&) {
            return state.running() && !state.running()->cancel_requested;
        });
        // A pane that is gone gives no answer; counting that as a no ends the run before another
        // wave is written.
        return answer.value_or(false);
    });
}

ui::Task<void> run_exports(ui::WeakEntity<ExportPane> pane, ui::AsyncApp cx, RunPlan plan) {
    // The plan is a by-value parameter, so it lives in the coroutine frame and outlasts the walk
    // across the awaits below.
    core::versions::Walk walk(plan.shape, plan.unchecked);
    uint64_t written = 0;
    ExportOutcome outcome;
    for (;;) {
        if (!may_go_on(pane, cx)) {
            outcome = shared::export_::Stopped{written};
            break;
        }
        std::vector<ui::Task<ExportReport>> jobs;
        // With 4 workers, 32 files per job and 150 versions, the first wave has 4 full jobs (128
        // files), the second one job of 22, and the third none, which ends the run. The walk is
        // asked again after it has run out, so it must go on answering with nothing.
        for (uint64_t j = 0; j < plan.worker_count; ++j) {
            std::vector<ExportItem> batch;
            while (batch.size() < plan.files_per_job) {
                auto version = walk.next();
                if (!version) break;
                batch.push_back(ExportItem{std::move(version->first), std::move(version->second)});
            }
            if (batch.empty()) break;
            jobs.push_back(cx.background().spawn(
                [job = plan.job, batch = std::move(batch)]() mutable {
                    return shared::export_::write_files(job, std::move(batch));
                }));
        }
        if (jobs.empty()) {
            outcome = shared::export_::Exported{written};
            break;
        }
        // The whole wave is awaited even after a failure, so that no job is still writing when the
        // run ends and `written` includes the files of the other jobs. If jobs 2 and 3 both fail,
        // job 2's failure is the one reported.
        std::optional<shared::export_::ExportFailure> failure;
        for (auto& job : jobs) {
            ExportReport report = co_await job;
            written += report.written;
            if (report.failure && !failure) failure = std::move(report.failure);
        }
        if (failure) {
            outcome = shared::export_::Failed{failure->file_name, failure->message, written};
            break;
        }
        cx.update([&](ui::App& app) {
            (void)pane.update(app, [&](ExportPane& state, ui::Context<ExportPane>& pcx) {
                state.set_files_done(written, pcx);
            });
        });
    }
    // Named rather than awaited as a temporary: g++ 12 destroys such a temporary's captures
    // twice inside a coroutine.
    auto synced = cx.background().spawn(
        [folder = plan.job.folder] { (void)core::storage::sync_folder(folder); });
    // Stopped and failed runs pass through here too, since they may have left files. The sync's
    // result is dropped, so it cannot change the outcome, but the closing notice waits for it.
    co_await synced;
    cx.update([&](ui::App& app) {
        (void)pane.update(app, [&](ExportPane& state, ui::Context<ExportPane>& pcx) {
            state.finish_export(outcome, pcx);
        });
    });
}

ui::Task<void> reveal_progress(ui::WeakEntity<ExportPane> pane, ui::AsyncApp cx, uint64_t run) {
    co_await cx.foreground().timer(kProgressDelay);
    cx.update([&](ui::App& app) {
        (void)pane.update(app, [&](ExportPane& state, ui::Context<ExportPane>& pcx) {
            state.show_progress(run, pcx);
        });
    });
}

// The switch has no default, so a compiler can warn when a new format is not handled; Markdown
// leaves through the final return.
telemetry::TelemetryEvent usage_event(ExportFormat format) {
    switch (format) {
        case ExportFormat::PlainText: return telemetry::TelemetryEvent::ExportAllText;
        case ExportFormat::Docx: return telemetry::TelemetryEvent::ExportAllWord;
        case ExportFormat::Markdown: break;
    }
    return telemetry::TelemetryEvent::ExportAllMarkdown;
}

uint64_t written_of(const ExportOutcome& outcome) {
    // Needs a `written` member in each kind of outcome; a new kind without one does not compile.
    return std::visit([](const auto& end) { return end.written; }, outcome);
}

}  // namespace

void export_files(ExportPane& pane, const core::Ulid& step, ui::Context<ExportPane>& cx) {
    if (pane.running_) return;
    // A const copy, so edits made in the window during the run cannot reach what the background
    // jobs are reading.
    auto document = std::make_shared<const core::Document>(pane.document(cx.app()));
    auto shape = core::versions::shape(document->root);
    if (!shape) {
        cx.emit(ExportPaneEvent{ExportPaneEvent::Notice{"Could not export: " + shape.error().message()}});
        return;
    }
    // Counted from the same unchecked set as the plan's walk, so the total matches what will be
    // written. Two separate choice points with 3 and 2 takes give 6 files, or 4 once one of the 3
    // is unchecked. Such products can outgrow 64 bits, hence mpz_class.
    mpz_class files_total = core::versions::count_without(*shape, pane.model_.unchecked());
    // Made only after the count has succeeded, so an uncountable document leaves no empty folder
    // behind. Both failures return before running_ is set and leave the pane idle.
    auto folder = core::export_::make_free_folder(pane.base_folder_, pane.export_name_);
    if (!folder) {
        cx.emit(ExportPaneEvent{ExportPaneEvent::Notice{
            "Could not make " + pane.destination_.string() + ": " + folder.error().message()}});
        return;
    }
    const ExportFormat format = pane.chosen_format(cx.app());
    ++pane.run_number_;
    pane.running_ = RunningExport{.folder = *folder,
                                  .files_total = std::move(files_total),
                                  .run = pane.run_number_,
                                  .files_done = 0,
                                  .cancel_requested = false,
                                  .progress_shown = false,
                                  .format = format};
    // Points at the root but shares ownership of the whole document, so the root stays valid as
    // long as a job holds it. It must be made before `document` is moved into the plan.
    auto root = std::shared_ptr<const core::DocNode>(document, &document->root);
    // step_time is the step's own timestamp: a ULID begins with 48 bits of milliseconds, so
    // shifting its upper 64 bits right by 16 drops the random bits below, as 0x018F0000ABCD1234
    // becomes 0x018F0000ABCD.
    RunPlan plan{.shape = std::move(*shape),
                 .unchecked = pane.model_.unchecked(),
                 .job = ExportJob{.folder = *folder,
                                  .step_time = step.hi >> 16,
                                  .title = pane.export_name_,
                                  .root = std::move(root),
                                  .document = std::move(document),
                                  .format = format},
                 .worker_count = pane.worker_count_,
                 .files_per_job = pane.files_per_job_};
    cx.spawn([plan = std::move(plan)](ui::WeakEntity<ExportPane> self, ui::AsyncApp acx) mutable {
        return run_exports(std::move(self), std::move(acx), std::move(plan));
    }).detach();
    cx.spawn([run = pane.run_number_](ui::WeakEntity<ExportPane> self, ui::AsyncApp acx) {
        return reveal_progress(std::move(self), std::move(acx), run);
    }).detach();
    cx.notify();
}

void ExportPane::set_files_done(uint64_t files_done, ui::Context<ExportPane>& cx) {
    if (!running_) return;
    running_->files_done = files_done;
    cx.notify();
}

void ExportPane::show_progress(uint64_t run, ui::Context<ExportPane>& cx) {
    // A timer can outlive its run: if run 1 ends after 200 ms and run 2 starts at 300 ms, run 1's
    // timer fires at 500 ms and must not reveal run 2's bar, which is due at 800 ms.
    if (!running_ || running_->run != run) return;
    running_->progress_shown = true;
    cx.notify();
}

void ExportPane::finish_export(const ExportOutcome& outcome, ui::Context<ExportPane>& cx) {
    if (!running_) return;
    // Taken out before the reset because the folder, total and format are still needed below, and
    // reset before the emit so that the notice goes out from an idle pane.
    const RunningExport run = std::move(*running_);
    running_.reset();
    // Counts a stopped or failed run as well, provided it wrote a file, under the format the run
    // started with rather than the one chosen now.
    if (written_of(outcome) != 0) telemetry::count_event(cx.app(), usage_event(run.format));
    const std::string folder_name = core::storage::path_file_name(run.folder);
    cx.emit(ExportPaneEvent{
        ExportPaneEvent::Notice{shared::export_::summary(outcome, run.files_total, folder_name)}});
    // The run's folder now occupies its name, so the next free destination has to be worked out
    // again.
    destination_ = core::export_::free_path(base_folder_, export_name_);
    cx.notify();
}

}  // namespace penloft::app::export_pane
