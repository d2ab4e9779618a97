// The window's recovery journal: kept while its document has unsaved changes, made durable at
// each pause, dropped when nothing is left unsaved.
#include <utility>

#include "penloft/app/shell/recovery_folder.h"
#include "penloft/app/shell/shell.h"
#include "penloft/core/storage/save.h"

namespace penloft::app::shell {

// Drops the current journal and starts a new keeper, which has no folder when the global is not
// set. A base passed in is used as it is; otherwise it is worked out from how the document was
// opened.
void Shell::start_recovery(std::optional<vorn::VersionVector> base, ui::App& app) {
    keeper_.drop();
    const auto* folder = app.try_global<RecoveryFolder>();
    keeper_ = shared::recovery::RecoveryKeeper(folder ? std::optional(folder->folder) : std::nullopt);
    if (!base) {
        // A session restored from the document's binary file starts at what the file holds.
        const auto& path = document_.path();
        // A recovered document is ruled out because its session already holds changes the file
        // lacks. Whatever fails this test gets an empty version vector, which covers no changes.
        const bool from_file = path && document_.engine_bytes() && !document_.recovery() &&
                               !core::storage::names_json_file(*path);
        base = from_file ? view_->read(app).session().peer().doc().oplog_vv() : vorn::VersionVector{};
    }
    keeper_.set_base(std::move(*base));
}

// True also means there was nothing to keep; false comes only from a failed write. A closing
// window returns first, so its journal is neither written nor dropped here.
bool Shell::keep_for_recovery(ui::Context<Shell>& cx) {
    if (closing_) return true;
    if (!dirty_) {
        keeper_.drop();
        return true;
    }
    auto text = [](const std::optional<std::filesystem::path>& path) {
        return path ? std::optional(path->string()) : std::nullopt;
    };
    core::storage::JournalOrigin origin{text(document_.path()), text(document_.import_source()),
                                        document_.name(), document_.untitled_number(), {}};
    auto kept = keeper_.keep(std::move(origin), view_->read(cx.app()).session().peer().doc());
    if (!kept) report_recovery_problem(kept.error(), cx);
    return kept.has_value();
}

bool Shell::make_recovery_durable(ui::Context<Shell>& cx) {
    auto durable = keeper_.make_durable(history_);
    if (!durable) report_recovery_problem(durable.error(), cx);
    return durable.has_value();
}

void Shell::recovery_after_save(vorn::VersionVector base) {
    keeper_.set_base(std::move(base));
    // Edits made since the saved version leave the document dirty, and then the journal stays,
    // measured from the new base.
    if (!dirty_) keeper_.drop();
}

void Shell::report_recovery_problem(const shared::recovery::KeepError& error,
                                    ui::Context<Shell>& cx) {
    // Only the first problem is shown to the writer, but callers still return false for later
    // ones.
    if (std::exchange(recovery_problem_said_, true)) return;
    report_problem(error.message(), cx);
}

}  // namespace penloft::app::shell
