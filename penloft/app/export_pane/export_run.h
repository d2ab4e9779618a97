// An Export All run: from the window's request to the closing notice. The run task hands the
// versions out in waves of at most `worker_count` background jobs of at most `files_per_job`
// files each, takes their reports in the order the jobs were made, sees a cancel request only
// between waves, and syncs the export folder once at the end. Main thread only, except the jobs,
// which read a snapshot of the document and write their own files.
#pragma once

#include <chrono>

#include "penloft/app/export_pane/export_pane.h"
#include "penloft/core/model/ulid.h"

namespace penloft::app::export_pane {

// How long a run goes before its progress shows.
inline constexpr std::chrono::milliseconds kProgressDelay{500};

// Starts a run at the history step `step`: counts the files, makes a fresh export folder and
// spawns the run and its progress reveal. Does nothing while a run is going; a document whose
// versions cannot be counted, or a folder that cannot be made, gives a Notice instead.
void export_files(ExportPane& pane, const core::Ulid& step, ui::Context<ExportPane>& cx);

}  // namespace penloft::app::export_pane
