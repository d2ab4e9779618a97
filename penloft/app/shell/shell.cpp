/*
 * Builds a window's Shell around a document and later swaps that document for another. Both ways
 * in, a document opened fresh and one joined from an existing session and exchange, go through
 * assemble(), which creates the view, its subscriptions and the panes. replace_document() repeats
 * the parts that depend on the document. Afterwards a change in the view comes back through its
 * watch to document_changed(), while refresh_after_change() keeps the window's edited mark and
 * title in step with the record. Windows on one document meet in a common exchange, so a
 * replacement gets a new one.
 */
#include "penloft/app/shell/shell.h"

#include "penloft/app/clipboard/platform_clipboard.h"
#include "penloft/app/export_pane/export_pane.h"

#include <cstdio>
#include <utility>

#include "penloft/app/export_pane/export_pane.h"
#include "penloft/app/sharing/exchange.h"
#include "penloft/app/shell/document_windows.h"
#include "penloft/app/shell/window_exchange.h"
#include "penloft/app/shell/view_events.h"
#include "penloft/app/telemetry/counting.h"
#include "penloft/app/startup/typefaces.h"
#include "penloft/app/view_state/store.h"
#include "penloft/core/import/import_file.h"
#include "ui/element/div.h"
#include "ui/element/text.h"
#include "ui/kit/theme.h"

namespace penloft::app::shell {

namespace {

// A copy of the document's history, or a fresh one if it has none. The Shell works on its own
// copy, so this has to run before the document is moved away.
core::History history_copy(const shared::document::OpenDocument& document) {
    return document.history() ? *document.history() : core::History::create();
}

// Prints with an explicit length, because a string_view need not end in a null character.
void write_problem_line(std::string_view text) {
    std::fprintf(stderr, "penloft: %.*s\n", static_cast<int>(text.size()), text.data());
}

ui::Entity<sharing::Exchange> new_exchange(ui::App& app) {
    return app.new_entity<sharing::Exchange>([](ui::Context<sharing::Exchange>&) {
        return sharing::Exchange(sharing::print_to_stderr);
    });
}

}  // namespace

// Fills only what comes with the document and the opening. The view, the exchange and the window's
// id are still unset, and assemble() supplies them before the Shell is used.
Shell::Shell(shared::document::OpenDocument document, core::History history, Opening opening)
    : document_(std::move(document)),
      history_(std::move(history)),
      checker_(std::move(opening.checker)),
      notice_(std::move(opening.notice)),
      scripted_(opening.scripted) {}

// Loads the session and copies the history in statements of their own, because both read
// `document`, which is moved in the call that follows; the order in which arguments are evaluated
// is not fixed.
Shell Shell::open_window(shared::document::OpenDocument document, Opening opening,
                         ui::Window& window, ui::Context<Shell>& cx) {
    auto [session, look] = load_with_look(document);
    core::History history = history_copy(document);
    Shell shell = assemble(std::move(document), std::move(session), std::move(look),
                           std::move(history), new_exchange(cx.app()), std::move(opening), window,
                           cx);
    // A new or imported document has no step yet: its window gives it one, with a checkpoint.
    if (!shell.document_.path() && !shell.document_.history()) (void)shell.sync_history(cx);
    shell.refresh_after_change(window, cx.app());
    shell.build_menus();
    return shell;
}

// For a window on a document that is already live: the session, history and exchange come from the
// caller. There is no prepared look to pass on, and no first step is made.
Shell Shell::join(shared::document::OpenDocument document, core::Session session,
                  core::History history, ui::Entity<sharing::Exchange> exchange, Opening opening,
                  ui::Window& window, ui::Context<Shell>& cx) {
    Shell shell = assemble(std::move(document), std::move(session), std::nullopt,
                           std::move(history), std::move(exchange), std::move(opening), window,
                           cx);
    shell.refresh_after_change(window, cx.app());
    return shell;
}

// Loads the session and, during the loading, takes the opening text and outline. The callback
// writes into a local, so this relies on load_session() not returning before the callback has
// ended. If it is not called, the look stays unset and show_session() passes none on.
std::pair<core::Session, std::optional<shared::document::OpeningLook>> Shell::load_with_look(
    shared::document::OpenDocument& document) {
    std::optional<shared::document::OpeningLook> look;
    // Made on another thread while the engine takes a long document in, which is most of its
    // opening.
    core::Session session = document.load_session(
        [&look](const core::Document& taken, const core::Projection& projection) {
            look = shared::document::opening_look(taken, projection);
        });
    return {std::move(session), std::move(look)};
}

// The steps depend on one another: the exchange is set before show_session() registers the window
// with it, and the view must exist before recovery, the panes and the change test, which read it
// or its session.
Shell Shell::assemble(shared::document::OpenDocument document, core::Session session,
                      std::optional<shared::document::OpeningLook> look, core::History history,
                      ui::Entity<sharing::Exchange> exchange, Opening opening,
                      ui::Window& window, ui::Context<Shell>& cx) {
    // Taken out first, since the constructor call below consumes the rest of the opening.
    std::optional<vorn::VersionVector> recovery_base = std::move(opening.recovery_base);
    Shell shell(std::move(document), std::move(history), std::move(opening));
    shell.window_id_ = window.id();
    shell.exchange_ = std::move(exchange);
    shell.show_session(std::move(session), std::move(look), window, cx);
    shell.start_recovery(std::move(recovery_base), cx.app());
    // True when the document opens with changes its record does not have, as judged against the
    // session now in the view.
    shell.keep_after_frame_ = shell.document_.has_changes(shell.view_->read(cx.app()).session());
    shell.pull_session_steps(cx.app());
    shell.pane_height_ = view_state::get(shell.document_.view_key(), cx.app()).pane_height;
    shell.build_splits(window, cx);
    shell.build_export_pane(window, cx);
    shell.plug_history_pane(cx);
    shell.plug_find_and_comments(window, cx);
    return shell;
}

// Makes the view for a session and connects it to the window. It runs again for a replaced
// document; assigning the watch members then drops the subscriptions to the earlier view.
// exchange_ must already be the new document's.
void Shell::show_session(core::Session session, std::optional<shared::document::OpeningLook> look,
                         ui::Window& window, ui::Context<Shell>& cx) {
    std::optional<shared::DocumentText> opening_text;
    std::optional<shared::outline::EntriesWithLookups> opening_rows;
    // The look has two users: its text goes to the document view and its rows to the outline.
    // Without a look both receive nothing prepared.
    if (look) {
        opening_text = std::move(look->text);
        opening_rows = std::move(look->outline);
    }
    view_ = cx.app().new_entity<canvas::document::DocumentView>(
        [&](ui::Context<canvas::document::DocumentView>& vcx) {
            canvas::ElementStyle style;
            style.palette = canvas::Palette::make(ui::theme(cx.app()).is_dark());
            // Settings: the composer face in force.
            if (const auto* face = cx.app().try_global<startup::ComposerFace>()) {
                style.font_family = std::make_shared<const std::string>(face->family);
                style.advance_ratio = face->advance_ratio;
            }
            canvas::document::DocumentView view(std::move(session), std::move(opening_text),
                                                std::move(style), vcx);
            if (checker_) view.set_checker(checker_, vcx);
            // The last line scrolls clear of the Context Bar.
            view.set_end_inset(kContextBarInset);
            // The desktop's clipboard, when start-up installed it.
            if (const auto* installed = cx.app().template try_global<clipboard::InstalledClipboard>())
                view.set_clipboard(installed->clipboard);
            return view;
        });
    // Changes in the view reach document_changed() with the window at hand, which it needs for the
    // title and the edited mark.
    view_watch_ = cx.observe_in(*view_, window.id(),
                                [](Shell& shell, const ui::Entity<canvas::document::DocumentView>&,
                                   ui::Window& shown, ui::Context<Shell>& scx) {
                                    shell.document_changed(shown, scx);
                                });
    // The composer face the settings put in force reaches the view whenever it changes.
    face_watch_ = cx.template observe_global<startup::ComposerFace>([](Shell& shell, ui::Context<Shell>& scx) {
        const auto* face = scx.app().try_global<startup::ComposerFace>();
        // The setting may be absent, and without it the view keeps the face it has.
        if (!face || !shell.view_) return;
        const auto family = std::make_shared<const std::string>(face->family);
        shell.view_->update(scx.app(), [&](canvas::document::DocumentView& view,
                                            ui::Context<canvas::document::DocumentView>& vcx) {
            view.set_face(family, face->advance_ratio, vcx);
        });
    });
    view_counting_ = cx.subscribe<canvas::document::ViewEvent>(
        *view_, [](Shell&, const ui::Entity<canvas::document::DocumentView>&,
                   const canvas::document::ViewEvent& event, ui::Context<Shell>& scx) {
            count_view_event(scx.app(), event);
        });
    view_->read(cx.app()).focus_handle().focus(window.focus());
    plug_outline(std::move(opening_rows), window, cx);
    // Given a weak handle to the Shell, because the Shell owns this object; a strong handle would
    // keep the two alive through each other.
    exchange_view_ = std::make_shared<WindowExchangeView>(cx.app(), *view_, cx.weak_entity());
    exchange_->update(cx.app(), [&](sharing::Exchange& exchange, ui::Context<sharing::Exchange>&) {
        exchange.add_window(cx.entity().id(), exchange_view_);
    });
    // Where the caret stands goes to the other writers of a shared document.
    caret_relay_ = cx.subscribe<canvas::document::ViewChange>(
        *view_, [](Shell& shell, const ui::Entity<canvas::document::DocumentView>&,
                   const canvas::document::ViewChange& change, ui::Context<Shell>& scx) {
            // The view sends other kinds of change through the same event; they are not the
            // caret's and are left out here.
            if (!std::holds_alternative<canvas::document::CaretMoved>(change)) return;
            shell.exchange_->update(scx.app(), [&](sharing::Exchange& exchange,
                                                   ui::Context<sharing::Exchange>& ecx) {
                exchange.on_caret_moved(shell.exchange_view_, ecx);
            });
        });
    // The closure keeps the previous waiting state between notices. Focus therefore moves once,
    // when waiting turns to not waiting, and later notices from the exchange do not pull the
    // keyboard out of another field.
    exchange_watch_ = cx.observe_in(
        *exchange_, window.id(),
        [waiting = waiting_for_share(cx.app())](
            Shell& shell, const ui::Entity<sharing::Exchange>&, ui::Window& shown,
            ui::Context<Shell>& scx) mutable {
            // The joined document has arrived: the keyboard goes to it.
            if (waiting && !shell.waiting_for_share(scx.app()))
                shell.view_->read(scx.app()).focus_handle().focus(shown.focus());
            waiting = shell.waiting_for_share(scx.app());
            scx.notify();
        });
}

void Shell::relay_change(ui::Context<Shell>& cx) {
    exchange_->update(cx.app(), [&](sharing::Exchange& exchange,
                                    ui::Context<sharing::Exchange>& ecx) {
        exchange.on_view_changed(exchange_view_, ecx);
    });
}

// Looks through the exchange's live views for one that is not this window's and has a history.
// open_shared() uses this to skip its question, as the changes are still held elsewhere.
bool Shell::another_window_holds_document(const ui::App& app) const {
    for (const auto& view : exchange_->read(app).live_views()) {
        if (view != exchange_view_ && view->window_history() != nullptr) return true;
    }
    return false;
}

// An imported document counts as titled even without a path, since it has a source.
bool Shell::is_untitled() const {
    return !document_.path() && !document_.import_source() && !document_.name();
}

// Call after anything that changes the session or the record. It touches the window only where the
// edited mark or the title differs from what was last shown, so calling it often is cheap.
void Shell::refresh_after_change(ui::Window& window, ui::App& app) {
    const core::Session& session = view_->read(app).session();
    dirty_ = document_.has_changes(session);
    if (window_edited_ != dirty_) {
        window_edited_ = dirty_;
        window.set_edited(dirty_);
        window.refresh();
    }
    std::string title = document_.window_title();
    // The export pane is told below only about a changed title, so this return skips it as well.
    if (title == window_title_) return;
    window_title_ = std::move(title);
    window.set_title(window_title_);
    window.refresh();
    // Export All: the destination follows the title.
    if (export_pane_) give_export_pane_title(app);
}

// Writes to stderr first, because the text is then moved into the notice.
void Shell::report_problem(std::string text, ui::Context<Shell>& cx) {
    write_problem_line(text);
    notice_ = std::move(text);
    notice_is_good_ = false;
    cx.notify();
}

// Puts the window's notice before the share status: "Saved" and "Sharing" give "Saved · Sharing".
// With one of them missing the other stands alone, and with neither there is nothing to show.
std::optional<std::string> Shell::status_notices(const ui::App& app) const {
    std::optional<std::string> share = exchange_->read(app).status_text(app);
    if (!notice_) return share;
    if (!share) return notice_;
    return *notice_ + " \u00b7 " + *share;
}

// Swaps the document inside a living window. The old write is settled while document_ is still the
// old record, and the new exchange is in place before show_session() registers with it.
void Shell::replace_document(shared::document::OpenDocument document, ui::Window& window,
                             ui::Context<Shell>& cx) {
    // The save in flight belongs to the record being replaced.
    settle_save(cx);
    // Another document: a hub of its own, known to no other window.
    exchange_ = new_exchange(cx.app());
    // Loaded while `document` is still whole; it is moved into document_ only after its history
    // has been copied.
    auto [session, look] = load_with_look(document);
    show_session(std::move(session), std::move(look), window, cx);
    // Export All: the pane follows the new document view.
    export_pane_->update(cx.app(), [&](export_pane::ExportPane& pane, auto& pcx) {
        pane.set_document_view(*view_, pcx);
    });
    plug_find_and_comments(window, cx);
    history_ = history_copy(document);
    document_ = std::move(document);
    notice_.reset();
    notice_is_good_ = false;
    save_error_.reset();
    // What was remembered or scheduled for the old document is dropped with it, so that it is not
    // applied to the new one.
    seen_version_.reset();
    pause_task_ = {};
    longest_wait_task_ = {};
    start_recovery(std::nullopt, cx.app());
    // The record and a past version shown belong to the document being replaced (cs); a
    // history pane still shown reads the new document's versions from a record of its own.
    history_record_.reset();
    // A null reading leaves no past version of the old document on show.
    show_reading(nullptr, cx);
    if (history_shown_) load_history_record(cx);
    pane_height_ = view_state::get(document_.view_key(), cx.app()).pane_height;
    pull_session_steps(cx.app());
    // Comes after both the view and document_ have been replaced, because it compares one with the
    // other; earlier it would set the new session against the old record.
    refresh_after_change(window, cx.app());
    cx.notify();
}

// Opens a file into this window. The file is read before anything is replaced, so a failure leaves
// the current document in place with a notice.
void Shell::open_in_place(const std::filesystem::path& path, ui::Window& window,
                          ui::Context<Shell>& cx) {
    auto opened = shared::document::OpenDocument::open(path);
    if (!opened) {
        report_problem(opened.error().message(), cx);
        return;
    }
    // Read before the document is moved, and reported at the end, because replace_document()
    // clears the notice.
    std::optional<std::string> notice = opened->opening_notice();
    replace_document(std::move(*opened), window, cx);
    // As in open_window(), a document with neither a path nor a history gets its first step here.
    if (!document_.path() && !document_.history()) (void)sync_history(cx);
    // A path that has an import reader counts as an import, any other as an opening.
    telemetry::count_event(cx.app(), core::import::reader_for(path)
                                         ? telemetry::TelemetryEvent::DocumentImported
                                         : telemetry::TelemetryEvent::DocumentOpened);
    if (notice) report_problem(std::move(*notice), cx);
}

}  // namespace penloft::app::shell
