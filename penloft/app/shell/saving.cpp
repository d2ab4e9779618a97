// Save, Save As and writing the window's own file again, through one write chain.
#include <cstdio>
#include <utility>

#include "penloft/app/shell/dialogs.h"
#include "penloft/app/shell/shell.h"
#include "penloft/app/telemetry/counting.h"
#include "penloft/core/storage/save.h"
#include "vorn/doc/doc_versions.h"

namespace penloft::app::shell {

namespace {

bool same_path(const std::optional<std::filesystem::path>& own, const std::filesystem::path& to) {
    return own && own->lexically_normal() == to.lexically_normal();
}

}  // namespace

void Shell::save(ui::Window& window, ui::Context<Shell>& cx) {
    if (!document_.path()) {
        dialogs::save_dialog(*this, dialogs::AfterSave::StayOpen, window, cx);
        return;
    }
    (void)save_to_path(std::filesystem::path(*document_.path()), cx);
}

void Shell::save_as(ui::Window& window, ui::Context<Shell>& cx) {
    dialogs::save_dialog(*this, dialogs::AfterSave::StayOpen, window, cx);
}

bool Shell::save_to_path(const std::filesystem::path& path, ui::Context<Shell>& cx) {
    const bool same_file = same_path(document_.path(), path);
    const bool edited = window_edited_;
    if (edited) (void)sync_history(cx);
    if (!write_to(path, cx)) return false;
    if (!edited && same_file) return true;
    telemetry::count_event(cx.app(), telemetry::TelemetryEvent::DocumentSaved);
    return true;
}

bool Shell::write_to(const std::filesystem::path& path, ui::Context<Shell>& cx) {
    auto written = write_document(path, cx);
    if (!written) {
        report_problem(std::move(written.error()), cx);
        return false;
    }
    notice_.reset();
    notice_is_good_ = false;
    cx.notify();
    return true;
}

std::expected<void, std::string> Shell::write_document(const std::filesystem::path& path,
                                                       ui::Context<Shell>& cx) {
    pull_session_steps(cx.app());
    const core::Session& session = view_->read(cx.app()).session();
    const vorn::VornDoc& engine = session.peer().doc();
    history_.set_detached_version(vorn::detached_state_frontiers(engine));
    const bool same_file = same_path(document_.path(), path);
    // A file without its engine history would reopen without the history it claims to have:
    // refuse the write rather than call it saved. The JSON file keeps no engine history.
    std::optional<vorn::Bytes> snapshot;
    if (!core::storage::names_json_file(path)) {
        auto exported = core::storage::export_snapshot(engine);
        if (!exported) {
            std::string message =
                shared::document::SaveError{path.filename().string(), exported.error()}.message();
            if (same_file) save_error_ = message;
            return std::unexpected(std::move(message));
        }
        snapshot = std::move(*exported);
    }
    auto saved = document_.save(session.document(),
                                snapshot ? std::optional<vorn::ByteSpan>(*snapshot) : std::nullopt,
                                &history_, path, kWriter);
    if (!saved) {
        std::string message = saved.error().message();
        if (same_file) save_error_ = message;
        return std::unexpected(std::move(message));
    }
    save_error_.reset();
    if (ui::Window* window = cx.app().find_window(window_id_)) refresh_after_change(*window, cx.app());
    recovery_after_save(snapshot ? engine.oplog_vv() : vorn::VersionVector{});
    share_save(cx);
    cx.notify();
    return {};
}

void Shell::resave(ui::Context<Shell>& cx) {
    if (!document_.path()) return;
    const std::optional<std::string> previous = save_error_;
    auto written = write_document(std::filesystem::path(*document_.path()), cx);
    if (written) {
        if (previous && notice_ == previous) {
            notice_.reset();
            cx.notify();
        }
        return;
    }
    if (previous && written.error() == *previous) return;
    report_problem(std::move(written.error()), cx);
}

}  // namespace penloft::app::shell
