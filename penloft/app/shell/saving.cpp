// Save, Save As and writing the window's own file again, through one write chain. Save writes
// on a worker, so that the window keeps drawing while the file is encoded and synced; every
// other write, and anything that changes the document's record, first waits for it.
#include <cstdio>
#include <utility>

#include "penloft/app/sharing/exchange.h"
#include "penloft/app/shell/dialogs.h"
#include "penloft/app/shell/document_windows.h"
#include "penloft/app/shell/save_in_flight.h"
#include "penloft/app/shell/shell.h"
#include "penloft/app/telemetry/counting.h"
#include "penloft/core/storage/save.h"
#include "penloft/shared/document/same_file.h"
#include "vorn/doc/doc_versions.h"

namespace penloft::app::shell {

namespace {

// Compares spelling, not files: "a/./b" matches "a/b", while a symbolic link to the same file does
// not match. A document without a path matches nothing.
bool same_path(const std::optional<std::filesystem::path>& own, const std::filesystem::path& to) {
    return own && own->lexically_normal() == to.lexically_normal();
}

}  // namespace

// Decides how a Save is met: a document with no path goes to the Save As dialog, a running write
// takes a note to save again, and otherwise a worker write starts.
void Shell::save(ui::Window& window, ui::Context<Shell>& cx) {
    if (!document_.path()) {
        dialogs::save_dialog(*this, dialogs::AfterSave::StayOpen, window, cx);
        return;
    }
    // The write going on took the document as it stood then: the latest follows it.
    if (save_in_flight_) {
        // A flag, not a count: three requests during one write lead to one more write, which takes
        // the document as it stands by then.
        save_again_ = true;
        return;
    }
    start_save(cx);
}

void Shell::save_as(ui::Window& window, ui::Context<Shell>& cx) {
    dialogs::save_dialog(*this, dialogs::AfterSave::StayOpen, window, cx);
}

// The blocking save. It settles the running write first, because landing that write updates
// window_edited_, which is read below.
bool Shell::save_to_path(const std::filesystem::path& path, ui::Context<Shell>& cx) {
    settle_save(cx);
    const bool same_file = same_path(document_.path(), path);
    // Read before the write, since landing it clears the edited mark. An unedited document written
    // to its own path is not counted; the same document written to a new path is.
    const bool edited = window_edited_;
    if (edited) (void)sync_history(cx);
    return report_written(write_now(path, cx), edited || !same_file, cx);
}

// Prepares, writes and lands on the calling thread. The flight is not put in save_in_flight_, so
// callers settle any earlier one first. It carries false because land_write() does not read the
// count; save_to_path() decides that for itself.
std::expected<void, std::string> Shell::write_now(const std::filesystem::path& path,
                                                  ui::Context<Shell>& cx) {
    auto flight = prepare_write(path, false, cx);
    if (!flight) return std::unexpected(std::move(flight.error()));
    (*flight)->write();
    return land_write(**flight, cx);
}

// Needs a path and no write in flight; both callers check this first.
void Shell::start_save(ui::Context<Shell>& cx) {
    const bool edited = window_edited_;
    if (edited) (void)sync_history(cx);
    auto flight = prepare_write(std::filesystem::path(*document_.path()), edited, cx);
    if (!flight) {
        (void)report_written(std::unexpected(std::move(flight.error())), false, cx);
        return;
    }
    // The member, the worker's closure and the landing task share the flight, so it lives until
    // the last of them lets go.
    save_in_flight_ = *flight;
    auto written = cx.app().background().spawn([flight = *flight] { flight->write(); });
    save_landing_ = cx.spawn([flight = *flight, written = std::move(written)](
                                 ui::WeakEntity<Shell> self, ui::AsyncApp acx) mutable {
        return land_when_written(std::move(self), acx, std::move(written), std::move(flight));
    });
}

// Takes its arguments by value so that they live in the coroutine's frame across the wait, after
// the lambda that called it may be gone.
ui::Task<void> Shell::land_when_written(ui::WeakEntity<Shell> self, ui::AsyncApp cx,
                                        ui::Task<void> written,
                                        std::shared_ptr<SaveInFlight> flight) {
    co_await std::move(written);
    (void)self.update(cx.app(), [&](Shell& shell, ui::Context<Shell>& scx) {
        // False means settle_save() landed this flight already and dealt with save_again_ too, so
        // nothing is left to do.
        if (!shell.land_save(flight, scx)) return;
        if (std::exchange(shell.save_again_, false) && shell.document_.path())
            shell.start_save(scx);
    });
}

// Lands a flight at most once. The landing task and settle_save() may both arrive with the same
// pointer; the first clears the member and the second gets false.
bool Shell::land_save(const std::shared_ptr<SaveInFlight>& flight, ui::Context<Shell>& cx) {
    if (save_in_flight_ != flight) return false;
    save_in_flight_.reset();
    // Committing here would put an older record over the newer one. True is still answered, so a
    // save asked for meanwhile goes ahead.
    if (flight->superseded()) return true;
    (void)report_written(land_write(*flight, cx), flight->counts_as_saved(), cx);
    return true;
}

// On return no write is in flight and no repeated save is pending. Blocks the main thread until
// the worker is done.
void Shell::settle_save(ui::Context<Shell>& cx) {
    if (!save_in_flight_) return;
    // A copy of its own: land_save() takes a reference and resets the member, which would empty
    // the argument if the member itself were passed.
    const std::shared_ptr<SaveInFlight> flight = save_in_flight_;
    (void)flight->wait();
    save_landing_ = {};
    (void)land_save(flight, cx);
    // The follow-up runs blocking here, not on a worker. Its own call to settle_save() returns at
    // once, as the member is already empty.
    if (std::exchange(save_again_, false) && document_.path())
        (void)save_to_path(std::filesystem::path(*document_.path()), cx);
}

// The common end of Save and Save As: a failure becomes the notice, a success clears whatever
// notice stood. The event is counted after a success only.
bool Shell::report_written(std::expected<void, std::string> written, bool counts_as_saved,
                           ui::Context<Shell>& cx) {
    if (!written) {
        report_problem(std::move(written.error()), cx);
        return false;
    }
    notice_.reset();
    notice_is_good_ = false;
    if (counts_as_saved) telemetry::count_event(cx.app(), telemetry::TelemetryEvent::DocumentSaved);
    cx.notify();
    return true;
}

// Waits for writes by other windows whose exchange has the same id, then marks them superseded.
// They are not landed here; each window's own land_save() later drops the outcome.
void Shell::end_other_writes(ui::Context<Shell>& cx) {
    for (const DocumentWindow& other : DocumentWindows::live(cx.app())) {
        if (other.shell == cx.entity()) continue;
        const Shell& shell = other.shell.read(cx.app());
        if (shell.exchange_->id() != exchange_->id() || !shell.save_in_flight_) continue;
        (void)shell.save_in_flight_->wait();
        shell.save_in_flight_->supersede();
    }
}

// Looks at windows whose exchange id differs. Windows on this same document are passed over, since
// they may write its file, and so are windows already closing.
bool Shell::another_document_holds(const std::filesystem::path& path,
                                   ui::Context<Shell>& cx) const {
    for (const DocumentWindow& other : DocumentWindows::live(cx.app())) {
        if (other.shell == cx.entity()) continue;
        const Shell& shell = other.shell.read(cx.app());
        if (shell.exchange_->id() == exchange_->id() || shell.closing_) continue;
        const auto& held = shell.document_.path();
        if (held && shared::document::same_file(std::filesystem::path(*held), path)) return true;
    }
    return false;
}

std::expected<std::shared_ptr<SaveInFlight>, std::string> Shell::prepare_write(
    const std::filesystem::path& path, bool counts_as_saved, ui::Context<Shell>& cx) {
    // One write of the document at a time, in the order they were asked for.
    end_other_writes(cx);
    pull_session_steps(cx.app());
    const core::Session& session = view_->read(cx.app()).session();
    const vorn::VornDoc& engine = session.peer().doc();
    history_.set_detached_version(vorn::detached_state_frontiers(engine));
    const bool same_file = same_path(document_.path(), path);
    // Keeps the message in save_error_ only when the document's own file was the target. A refused
    // Save As elsewhere says nothing about that file.
    const auto refused = [&](std::string message) {
        if (same_file) save_error_ = message;
        return std::unexpected(std::move(message));
    };
    if (another_document_holds(path, cx))
        return refused("could not save " + path.filename().string() +
                       ": another window shows this file; save there, or choose another name");
    // A file without its engine history would reopen without the history it claims to have:
    // refuse the write rather than call it saved. The JSON file keeps no engine history.
    std::optional<vorn::Bytes> snapshot;
    vorn::VersionVector engine_version;
    // For a JSON file the snapshot stays unset and engine_version stays empty.
    if (!core::storage::names_json_file(path)) {
        auto exported = core::storage::export_snapshot(engine);
        if (!exported)
            return refused(
                shared::document::SaveError{path.filename().string(), exported.error()}.message());
        snapshot = std::move(*exported);
        // Taken on the same thread right after the snapshot, with no edit between, so it describes
        // what the snapshot holds.
        engine_version = engine.oplog_vv();
    }
    auto prepared =
        document_.prepare_save(session.document(), std::move(snapshot), &history_, path, kWriter);
    if (!prepared) return refused(prepared.error().message());
    // Marks the revision the save was taken at, because the writer can go on typing while the
    // worker writes.
    prepared->session_revision = session.revision();
    return std::make_shared<SaveInFlight>(std::move(*prepared), std::move(engine_version),
                                          counts_as_saved);
}

// Brings a finished write into the document's record, waiting for it if need be. On failure the
// record stays as it was and only the message is kept.
std::expected<void, std::string> Shell::land_write(SaveInFlight& flight, ui::Context<Shell>& cx) {
    const auto& written = flight.wait();
    if (!written) {
        std::string message = written.error().message();
        if (same_path(document_.path(), flight.save().path)) save_error_ = message;
        return std::unexpected(std::move(message));
    }
    // Moves the prepared save out, so a flight can be landed once. It comes before
    // refresh_after_change(), which works out the edited mark and the title from the updated
    // record.
    document_.commit_save(std::move(flight.save()));
    save_error_.reset();
    if (ui::Window* window = cx.app().find_window(window_id_)) refresh_after_change(*window, cx.app());
    recovery_after_save(flight.engine_version());
    share_save(cx);
    cx.notify();
    return {};
}

// Writes the document's own file again without counting a save. Does nothing when there is no
// path.
void Shell::resave(ui::Context<Shell>& cx) {
    settle_save(cx);
    // Recovered changes go into the file only when the writer saves them.
    if (!document_.path() || document_.awaiting_keep()) return;
    // Copied before the write, which clears or overwrites save_error_.
    const std::optional<std::string> previous = save_error_;
    auto written = write_now(std::filesystem::path(*document_.path()), cx);
    if (written) {
        // Takes down the notice only if it is the earlier failure's text; an unrelated notice
        // stays up.
        if (previous && notice_ == previous) {
            notice_.reset();
            cx.notify();
        }
        return;
    }
    // The same failure twice running is reported once; a different message is reported anew.
    if (previous && written.error() == *previous) return;
    report_problem(std::move(written.error()), cx);
}

}  // namespace penloft::app::shell
