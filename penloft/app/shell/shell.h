// Shell: the root view of a document window. It owns the window's document, the document view
// that shows and edits it (and holds its editing session), the window's own copy of the
// document's history, the status-bar notice, and the state that decides whether the window may
// close. One Shell per window, an entity of the application, held inside the kit's Root. Main
// thread only; every operation below runs inside an update of the Shell.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "penloft/app/comments_pane/comments_pane.h"
#include "penloft/app/context_bar/items.h"
#include "penloft/app/context_bar/memory.h"
#include "penloft/app/find_bar/window_find.h"
#include "penloft/app/history_pane/history_pane.h"
#include "penloft/app/menus/application_menu.h"
#include "penloft/app/shell/checkpoint_commands.h"
#include "penloft/app/shell/panes.h"
#include "penloft/app/shell/renaming.h"
#include "penloft/app/shell/status_bar/word_count.h"
#include "penloft/canvas/document/document_view.h"
#include "penloft/canvas/spelling/word_checker.h"
#include "penloft/core/history/history.h"
#include "penloft/core/history/loaded_peer.h"
#include "penloft/shared/document/open_document.h"
#include "penloft/shared/document/opening_look.h"
#include "penloft/shared/recovery/keeper.h"
#include "ui/core/app.h"
#include "ui/element/element.h"
#include "ui/kit/panel_group.h"

namespace penloft::app::sharing {
class Exchange;
}
namespace penloft::app::outline {
class Outline;
}

namespace penloft::canvas::reading {
struct Reading;
struct ReadingState;
}
namespace penloft::core::versions {
struct CodedVersion;
}
namespace ui {
class PopupMenu;
}

// The Export All pane, kept as a handle only, so that this header stays light.
namespace penloft::app::export_pane {
class ExportPane;
struct ExportPaneEvent;
}  // namespace penloft::app::export_pane

namespace penloft::app::shell {

class WindowExchangeView;
class SaveInFlight;

// What a window receives from whoever opens it, beside its document.
struct Opening {
    // Shown in the status bar from the start: a failed open at start-up, a recovery notice.
    std::optional<std::string> notice;
    // A scripted run's window: no menus, no focus on opening; windows opened from it inherit the
    // flag. It still asks before a new document's changes are given up on closing.
    bool scripted = false;
    // The word checker every window shares; none keeps the document view's own.
    std::shared_ptr<canvas::WordChecker> checker;
    // What the document's file holds of its engine history, when the window's session did not
    // come from that file (another window, a recovered document): a recovery journal builds on it.
    std::optional<vorn::VersionVector> recovery_base = std::nullopt;
};

// The writer name every saved file records.
inline constexpr std::string_view kWriter = "Penloft 0.3.2";
// Room below the document's text for the Context Bar: its 32 px and the 12 px it floats above
// the pane's bottom.
inline constexpr float kContextBarInset = 44;

class Shell {
public:
    // Builds the Shell of a window being created around `document`: its session, its history
    // copy (empty when the document brought none), the first title. A document without a path
    // and without a history of its own gets its first step, with a checkpoint, at once.
    static Shell open_window(shared::document::OpenDocument document, Opening opening,
                             ui::Window& window, ui::Context<Shell>& cx);
    // Builds the Shell of a further window on a document another window shows: its session
    // (already at that window's version and caret), that window's record and history copied,
    // and the document's exchange joined, which keeps the windows in step.
    static Shell join(shared::document::OpenDocument document, core::Session session,
                      core::History history, ui::Entity<sharing::Exchange> exchange,
                      Opening opening, ui::Window& window, ui::Context<Shell>& cx);

    Shell(Shell&&) noexcept = default;
    Shell& operator=(Shell&&) noexcept = default;

    ui::AnyElement render(ui::Window& window, ui::Context<Shell>& cx);

    // --- What it holds ---
    const shared::document::OpenDocument& document() const { return document_; }
    const ui::Entity<canvas::document::DocumentView>& document_view() const { return *view_; }
    const core::History& history() const { return history_; }
    // The hub through which every window on this document sees the others' edits.
    const ui::Entity<sharing::Exchange>& exchange() const { return *exchange_; }
    // Whether a window other than this one, not closing, still shows the document.
    bool another_window_holds_document(const ui::App& app) const;
    const std::optional<std::string>& notice() const { return notice_; }
    bool notice_is_good() const { return notice_is_good_; }
    const std::optional<std::string>& save_error() const { return save_error_; }
    // The unsaved-changes state last given to the platform window.
    bool is_edited() const { return window_edited_; }
    // Set once the window has been allowed to close; never cleared.
    bool is_closing() const { return closing_; }
    bool is_scripted() const { return scripted_; }
    // Handed on to every window opened from this one.
    const std::shared_ptr<canvas::WordChecker>& checker() const { return checker_; }
    // Untitled: no file, no import source, no name. Pristine: untitled and not edited.
    bool is_untitled() const;
    bool is_pristine() const { return is_untitled() && !window_edited_; }

    // --- Changes of the document ---
    // The document view's observer: title and edited state, then, when the version moved, the
    // session's steps and the 30-second pause before an unnamed checkpoint.
    void document_changed(ui::Window& window, ui::Context<Shell>& cx);
    // How long the document must rest before its step gets a checkpoint; 30 s.
    void set_pause(std::chrono::nanoseconds pause) { pause_ = pause; }
    // However steadily the writer goes on, no change waits longer than this for its checkpoint.
    static constexpr std::chrono::seconds kLongestWait{60};

    // --- Recovery (recovery_keeping.cpp) ---
    // While the document has unsaved changes, appends them to its recovery journal (begun when
    // there is none); once it has none, removes the journal. False when the journal cannot be
    // kept, which is shown once as a problem.
    bool keep_for_recovery(ui::Context<Shell>& cx);
    // The journal's history added and its bytes on the device; after a pause. False as above.
    bool make_recovery_durable(ui::Context<Shell>& cx);
    const shared::recovery::RecoveryKeeper& recovery() const { return keeper_; }

    // --- History position ---
    // Moves the session's new steps into the window's history.
    void pull_session_steps(ui::App& app);
    // Pulls, then makes sure the session's version has a step with a checkpoint; answers the
    // step when it had to be marked.
    std::optional<core::Step> sync_history(ui::Context<Shell>& cx);

    // --- Checkpoint commands (checkpoints.cpp) ---
    // Names the step's checkpoint (giving it one when it had none) and writes the file again;
    // false, changing nothing, when the history has no such step.
    bool name_checkpoint(const core::Ulid& step, std::optional<std::string> name,
                         ui::Context<Shell>& cx);
    // Names the path and writes the file again; a taken name or an unknown path is shown as a
    // problem and nothing is written.
    bool name_path(const core::Ulid& path, std::string name, ui::Context<Shell>& cx);

    // --- Commands beside the chrome: renaming, past versions, checkpoint commands, takes from
    //     a code (renaming.cpp, past_versions.cpp, checkpoint_commands.cpp,
    //     select_from_code.cpp) ---
    // Opens the title bar's name field holding the title, all selected; a field already open
    // stays as it is.
    void begin_rename(ui::Window& window, ui::Context<Shell>& cx);
    // Closes the field and renames the document to its text: the file moves, the saved view
    // state is carried to the new key, the other windows on the document follow after this
    // update. A refusal is shown as a problem and changes nothing.
    void commit_rename(ui::Window& window, ui::Context<Shell>& cx);
    // Escape: closes the field, renaming nothing, and gives the keyboard back to the page.
    void cancel_rename(ui::Window& window, ui::Context<Shell>& cx);
    // Another window renamed this document.
    void follow_rename(const shared::document::RenameOutcome& outcome, ui::Window& window,
                       ui::Context<Shell>& cx);
    const std::optional<NameField>& name_field() const { return name_field_; }

    // Makes the window's history record when it has none (a failure is shown), then shows the
    // live document.
    void load_history_record(ui::Context<Shell>& cx);
    // Shows the document at `version` read-only, or the live one again for none. A version the
    // record cannot give is shown as a problem and changes nothing.
    void show_version(const std::optional<vorn::Frontiers>& version, ui::Context<Shell>& cx);
    bool has_history_record() const { return history_record_.has_value(); }
    // What the reading pane keeps between frames while it shows a past version.
    const std::shared_ptr<canvas::reading::ReadingState>& reading_state() const {
        return reading_state_;
    }

    // The history pane's checkpoint commands.
    void run_checkpoint_command(const HistoryPaneCommand& command, ui::Window& window,
                                ui::Context<Shell>& cx);
    // Moves the document to the step on a path of its own and says so in the notice; `label`
    // names where it continues from, else the step's time and checkpoint name.
    void continue_from_checkpoint(const core::Ulid& step, std::optional<std::string> label,
                                  ui::Window& window, ui::Context<Shell>& cx);

    // SelectTakesFromCode: the sheet over the window.
    void open_code_sheet(ui::Window& window, ui::Context<Shell>& cx);
    // Puts the found version's takes in use as one step, the caret at the start; a refusal is
    // shown as a problem.
    void apply_selected_takes(const core::versions::CodedVersion& selection, ui::Window& window,
                              ui::Context<Shell>& cx);

    // --- Notices ---
    // A problem: "penloft: " and the text on standard error, and the status-bar notice.
    void report_problem(std::string text, ui::Context<Shell>& cx);
    // The status line: the notice and the share's status, joined by " · "; none when neither.
    std::optional<std::string> status_notices(const ui::App& app) const;

    // --- Sharing (sharing_commands.cpp) ---
    // Share: the document shared under a new identifier, which goes on the clipboard.
    void share(ui::Context<Shell>& cx);
    // Hands `id` to the exchange and the clipboard (Share, the start-up and the scripted run).
    void share_id(std::string id, ui::Context<Shell>& cx);
    // Open Shared: joins the share whose identifier is on the clipboard; a document with
    // unsaved changes is given up only once the writer agrees.
    void open_shared(ui::Window& window, ui::Context<Shell>& cx);
    // The window becomes a new untitled document that fills from the share `id`; it takes no
    // typing until the document has arrived.
    void join_shared(std::string id, ui::Window& window, ui::Context<Shell>& cx);
    bool waiting_for_share(const ui::App& app) const;

    // --- Opening ---
    // Gives the window another document, keeping the window and its switches.
    void replace_document(shared::document::OpenDocument document, ui::Window& window,
                          ui::Context<Shell>& cx);
    // Reads the file at `path` into this window; a failure is reported and changes nothing.
    void open_in_place(const std::filesystem::path& path, ui::Window& window,
                       ui::Context<Shell>& cx);

    // --- Saving (saving.cpp) ---
    // Save: the save dialog for a document without a file, else its own file again, written
    // on a worker; a Save while it goes on writes the document once more after it.
    void save(ui::Window& window, ui::Context<Shell>& cx);
    void save_as(ui::Window& window, ui::Context<Shell>& cx);
    // Writes to `path` with reporting; true when written.
    bool save_to_path(const std::filesystem::path& path, ui::Context<Shell>& cx);
    // Writes the window's own file again, when it has one and holds no recovered changes the
    // writer has yet to save; a failure repeated with the same text is not reported again.
    void resave(ui::Context<Shell>& cx);
    // Whether Save's file is still being written.
    bool is_saving() const { return save_in_flight_ != nullptr; }

    // --- Closing (closing.cpp) ---
    // The CloseWindow command: closes now, or leaves it to the closing prompt.
    void close_window(ui::Window& window, ui::Context<Shell>& cx);
    // Syncs the history, marks the window closing and removes it; when quitting, the next
    // document window is asked in turn.
    void finish_close(bool quitting, ui::Window& window, ui::Context<Shell>& cx);
    // The first half of finish_close, for a window the platform closes itself: syncs the
    // history and marks the window closing.
    void mark_closing(ui::Context<Shell>& cx);

    // --- Another window (another_window.cpp) ---
    // OpenAnotherWindow: a second window on this document, from a snapshot of this window's
    // engine document at its version and caret. A failure is reported here and opens nothing.
    void open_another_window(ui::Context<Shell>& cx);
    // After another window on this document saved it: this record becomes a copy of that
    // window's, so both name the one file and compare against what it holds.
    void follow_save(shared::document::OpenDocument saved, ui::Window& window,
                     ui::Context<Shell>& cx);

    // --- Window commands (commands.cpp) ---
    // New: a new untitled document in a window of its own, opened after this update.
    void new_penloft(ui::Context<Shell>& cx);
    // Open: the platform's open dialog, then open_window_for with the chosen file.
    void open(ui::Window& window, ui::Context<Shell>& cx);

    // --- Application menu (menus.cpp) ---
    // The nine menus as last built, none in a scripted run; each build raises the revision.
    const std::vector<menus::Menu>& menus() const { return menus_; }
    uint64_t menu_revision() const { return menu_revision_; }
    const menus::MenuState& menu_state() const { return menu_state_; }
    // Rebuilds the menus whole when `state` differs from what they were built from.
    void set_menu_state(const menus::MenuState& state);
    // The open menu's index, none when closed.
    std::optional<size_t> open_menu() const { return open_menu_; }
    // Closes the open menu, or opens the first one when the window has menus. Opened while the
    // title bar holds the keyboard (its button was clicked), the entries act on the page.
    void toggle_application_menu(ui::Window& window, ui::Context<Shell>& cx);

    // --- Title bar (title_bar.cpp, title_name.cpp) ---
    // A menu of the title bar's menu row: its name and the kit's popup of its items.
    struct WindowMenu {
        std::string name;
        ui::Entity<ui::PopupMenu> popup;
    };
    // The popups of `menus()`, rebuilt when the menus were. Their entries act where the keyboard
    // was when the bar opened, or on the page when that was the title bar.
    const std::vector<WindowMenu>& window_menus(ui::Window& window, ui::Context<Shell>& cx);
    // The pointer over menu `index` of the row: while another menu is open, that one opens.
    void hover_menu(size_t index, ui::Context<Shell>& cx);
    // Left and Right in an open menu: the menu beside it opens, round from either end.
    void step_menu(size_t index, int step, ui::Context<Shell>& cx);
    // Popup `index` closed: the open menu closes when it is that one, and a keyboard left in the
    // title bar goes back to the page.
    void menu_closed(size_t index, ui::Window& window, ui::Context<Shell>& cx);
    // Where a press on the document's name stands.
    enum class TitlePress : uint8_t { Idle, Pressed, Dragging };
    TitlePress title_press() const { return title_press_; }
    // The name's pointer handlers: a single press arms it, a move while armed moves the window,
    // a release without a move asks for Rename once the double-click time has passed without a
    // second press; a release elsewhere disarms it.
    void on_title_press(int click_count, ui::Context<Shell>& cx);
    void on_title_move(ui::Window& window, ui::Context<Shell>& cx);
    void on_title_release(ui::Window& window, ui::Context<Shell>& cx);
    void on_release_outside() { title_press_ = TitlePress::Idle; }

    // --- Panes and splits (pane_layout.cpp) ---
    bool outline_shown() const { return outline_shown_; }
    bool history_shown() const { return history_shown_; }
    SidePane side_pane() const { return side_pane_; }
    bool find_bar_open() const { return find_ && find_->open; }
    bool spell_checking() const { return spell_checking_; }
    // Where each pane's owner plugs its pane in: the slot's view and focus handle, set once while
    // the window is built.
    Panes& panes() { return panes_; }
    const Panes& panes() const { return panes_; }
    // The splits "shell" (outline | the rest), "penloft-and-comments" (document | side pane)
    // and "window" (body above the history pane).
    const ui::Entity<ui::PanelGroupState>& outline_split() const { return *outline_split_; }
    const ui::Entity<ui::PanelGroupState>& side_split() const { return *side_split_; }
    const ui::Entity<ui::PanelGroupState>& history_split() const { return *history_split_; }
    // The history pane's height for a window whose drawing area is `content_height` high: the
    // kept height, else one fitted to the paths the history map shows (`path_count`, none when
    // the pane has no map yet; `timeline` for the layout with the time-scale select), kept
    // between 120 px and what leaves 182 px to the rest of the window.
    float history_pane_height(float content_height) const;
    void set_history_map(std::optional<size_t> path_count, bool timeline);
    // Which part of the window holds the keyboard.
    KeyboardHolder keyboard_holder(ui::Window& window, const ui::App& app) const;
    // The history panel's height the writer last dragged to, or the document's kept one.
    std::optional<float> pane_height() const { return pane_height_; }
    // The reading of an earlier point of the history that the reading pane shows instead of the
    // document view; none while the window is live. Showing another one starts it at its top.
    const std::shared_ptr<const canvas::reading::Reading>& reading() const { return reading_; }
    void show_reading(std::shared_ptr<const canvas::reading::Reading> reading,
                      ui::Context<Shell>& cx);
    float reading_scroll() const { return reading_scroll_; }
    // The status bar's word count: of the past version shown, else of the live text and its
    // selection.
    std::optional<std::string> word_count_label(ui::App& app);
    // Moves the shown past version by `pixels` (positive: down the text), within its last paint.
    void scroll_reading(float pixels, ui::Context<Shell>& cx);

    // --- Outline pane (outline_pane.cpp) ---
    const std::optional<ui::Entity<outline::Outline>>& outline() const { return outline_; }
    // Collapse All and Expand All, wherever the window's keyboard is.
    void fold_outline(bool open, ui::Context<Shell>& cx);
    // The document at a past version for the outline to show read-only; none at the present.
    void show_outline_at(std::shared_ptr<const core::Document> past, ui::Context<Shell>& cx);

    // --- History pane (history_pane_link.cpp) ---
    const ui::Entity<history_pane::HistoryPane>& history_pane() const { return *history_pane_; }
    // Gives the history pane the window's history as it now stands, and the window the number
    // of paths its map shows.
    void push_history(ui::Context<Shell>& cx);

    // --- Context Bar and status hint (window_context_bar.cpp, status_hint.cpp) ---
    // The Context Bar's row at the caret: none while a reading is shown or while the find bar
    // has the keyboard.
    std::optional<context_bar::Row> context_bar_row(ui::Window& window, ui::App& app) const;
    // The row the render kept for this frame, which the reading pane places.
    const std::optional<context_bar::Row>& kept_context_bar_row() const {
        return context_bar_row_;
    }
    // The Context Bar of this frame, advancing its memory.
    ui::AnyElement context_bar(ui::Window& window, ui::Context<Shell>& cx);
    // The reading pane's width as last drawn; none before its first frame.
    const std::shared_ptr<std::optional<float>>& reading_pane_width() const {
        return reading_pane_width_;
    }
    // The keys of the part of the window that holds the keyboard, joined by " · "; none while
    // the Context Bar offers its row, and none where the part has no keys.
    std::optional<std::string> status_hint(ui::Window& window, ui::App& app) const;

    // --- Pane toggles (pane_toggles.cpp) ---
    void focus_document_view(ui::Window& window, ui::Context<Shell>& cx);
    void show_outline(ui::Context<Shell>& cx);
    void toggle_outline(ui::Window& window, ui::Context<Shell>& cx);
    void focus_outline(ui::Window& window, ui::Context<Shell>& cx);
    void show_comments(ui::Context<Shell>& cx);
    void focus_comments(ui::Window& window, ui::Context<Shell>& cx);
    void toggle_comments(ui::Window& window, ui::Context<Shell>& cx);
    void show_history(ui::Window& window, ui::Context<Shell>& cx);
    void hide_history(ui::Window& window, ui::Context<Shell>& cx);
    void toggle_history(ui::Window& window, ui::Context<Shell>& cx);
    void show_export_pane(ui::Window& window, ui::Context<Shell>& cx);
    void toggle_export_all(ui::Window& window, ui::Context<Shell>& cx);
    // The export pane's Close: hides it when it is the side pane.
    void close_export_pane(ui::Window& window, ui::Context<Shell>& cx);

    // --- Export To and Copy Markdown (exporting.cpp) ---
    // The save dialog with the export name for `format` (0 Markdown, 1 text, 2 Word), then the
    // export; a window at no step, or whose versions cannot be numbered, reports why instead.
    void export_to(uint8_t format, ui::Window& window, ui::Context<Shell>& cx);
    // "<title> <code>.<extension>", or the message why there is none.
    std::expected<std::string, std::string> export_name(uint8_t format, ui::App& app);
    // Writes the document as it reads in `format` to `path`, whole or not at all; true when
    // written. The outcome is the window's notice.
    bool export_to_path(uint8_t format, const std::filesystem::path& path, ui::Context<Shell>& cx);
    // The Markdown of the selection, or of the whole document, onto the clipboard as text.
    void copy_markdown(ui::Context<Shell>& cx);

    // --- Export All pane (export_pane/window_events.cpp) ---
    const ui::Entity<export_pane::ExportPane>& export_pane() const { return *export_pane_; }
    // Export at the history step the window stands at, Notice as a good notice, Hide.
    void on_export_pane_event(const export_pane::ExportPaneEvent& event, ui::Window& window,
                              ui::Context<Shell>& cx);
    void toggle_spellcheck(ui::Context<Shell>& cx);

    // --- Find bar and comments pane (find_and_comments.cpp) ---
    // Find (find_only) and Find and Replace: shows the bar with the keyboard in its needle.
    void open_find(bool find_only, ui::Window& window, ui::Context<Shell>& cx);
    // Find Next and Find Previous; an empty needle shows "nothing to find".
    void find_step(bool forward, ui::Context<Shell>& cx);
    void use_selection_for_find(ui::Context<Shell>& cx);
    // AddComment: with a selection and no past version shown, shows the comments pane and
    // starts a comment there; false when nothing was started.
    bool add_comment(ui::Window& window, ui::Context<Shell>& cx);
    const find_bar::WindowFind& find() const { return *find_; }
    const ui::Entity<comments_pane::CommentsPane>& comments_pane() const { return *comments_; }
    // The window root's listeners for the find and comment commands.
    ui::Div listen_for_find_and_comments(ui::Div root, ui::Context<Shell>& cx);

private:
    friend bool close_prompt(Shell&, bool, ui::Window&, ui::Context<Shell>&);

    Shell(shared::document::OpenDocument document, core::History history, Opening opening);

    // The build every window shares, around a session and the exchange it joins.
    static Shell assemble(shared::document::OpenDocument document, core::Session session,
                          std::optional<shared::document::OpeningLook> look,
                          core::History history, ui::Entity<sharing::Exchange> exchange,
                          Opening opening, ui::Window& window, ui::Context<Shell>& cx);
    // The document's session, with what its view and outline show first when it was made while
    // the session took the document in.
    static std::pair<core::Session, std::optional<shared::document::OpeningLook>> load_with_look(
        shared::document::OpenDocument& document);
    // A new document view over `session` (showing `look` when given, made from the session's
    // document), with the window's checker, watched by this Shell and made the window's member
    // of its exchange.
    void show_session(core::Session session, std::optional<shared::document::OpeningLook> look,
                      ui::Window& window, ui::Context<Shell>& cx);
    // Hands a change of this window's document to the other windows on it.
    void relay_change(ui::Context<Shell>& cx);
    // Hands this window's record, just saved, to the other windows on the document.
    void share_save(ui::Context<Shell>& cx);
    // Hands this window's history to the other windows still open on the document.
    void hand_history_on(ui::Context<Shell>& cx);
    // Another window on this document is closing: this one merges its history, so the
    // checkpoints, names and steps that only that window recorded stay with the document.
    void take_history(const core::History& handed, ui::Context<Shell>& cx);
    // Recomputes the edited state and the title, and hands both to the platform window.
    void refresh_after_change(ui::Window& window, ui::App& app);
    // The write chain (saving.cpp). The main thread's part: the session's document, its engine
    // snapshot and the history copy, checked and copied for the document's save. Answers the
    // failure's text, kept as the save error when `path` is the document's own file.
    std::expected<std::shared_ptr<SaveInFlight>, std::string> prepare_write(
        const std::filesystem::path& path, bool counts_as_saved, ui::Context<Shell>& cx);
    // After the write has ended: the document's new baseline, the edited state, recovery and
    // the other windows, or the failure's text as prepare_write keeps it.
    std::expected<void, std::string> land_write(SaveInFlight& flight, ui::Context<Shell>& cx);
    // Prepares, writes on this thread and lands.
    std::expected<void, std::string> write_now(const std::filesystem::path& path,
                                               ui::Context<Shell>& cx);
    // The notice and the usage tally after a write; true when written.
    bool report_written(std::expected<void, std::string> written, bool counts_as_saved,
                        ui::Context<Shell>& cx);
    // Save's write of the own file on a worker; its outcome lands in a later update.
    void start_save(ui::Context<Shell>& cx);
    static ui::Task<void> land_when_written(ui::WeakEntity<Shell> self, ui::AsyncApp cx,
                                            ui::Task<void> written,
                                            std::shared_ptr<SaveInFlight> flight);
    // Lands `flight` when it is still the window's write in flight; false otherwise.
    bool land_save(const std::shared_ptr<SaveInFlight>& flight, ui::Context<Shell>& cx);
    // Waits for the write in flight and lands it, then writes the save asked for meanwhile.
    void settle_save(ui::Context<Shell>& cx);
    // Waits for the writes in flight of the other windows on the document, which this
    // window's next write or move of the file supersedes.
    void end_other_writes(ui::Context<Shell>& cx);
    // Whether a window on another document has `path` as its file: a write there would leave
    // that window believing its own words saved in a file that holds this one's.
    bool another_document_holds(const std::filesystem::path& path, ui::Context<Shell>& cx) const;
    // The menus from `menu_state_`, replacing the last ones; nothing in a scripted run.
    void build_menus();
    // Starts the wait after a change, cancelling the wait of the change before, and the longest
    // wait when none runs; the wait's checkpoint ends the longest one.
    void start_pause(ui::Context<Shell>& cx);
    // A keeper in the run's recovery folder, building on `base` or else on what the document's
    // file gave the session.
    void start_recovery(std::optional<vorn::VersionVector> base, ui::App& app);
    // After a save: the file now holds `base` of the engine history (none for a file without
    // it), and a document left with nothing unsaved needs no journal.
    void recovery_after_save(vorn::VersionVector base);
    // A journal that cannot be kept, said once.
    void report_recovery_problem(const shared::recovery::KeepError& error, ui::Context<Shell>& cx);
    // Export All pane (export_pane/window_events.cpp): made once per window and plugged into
    // its slot; the showing and the title it is given.
    void build_export_pane(ui::Window& window, ui::Context<Shell>& cx);
    void prepare_export_pane(ui::Window& window, ui::App& app, bool was_hidden);
    void give_export_pane_title(ui::App& app);
    // The three splits and their observers, which give the outer pane its kept size again
    // whenever a split's length changes.
    void build_splits(ui::Window& window, ui::Context<Shell>& cx);
    void on_outline_split(ui::Context<Shell>& cx);
    void on_side_split(ui::Context<Shell>& cx);
    void on_history_split(ui::Window& window, ui::Context<Shell>& cx);
    // Writes a dragged history panel height into the document's view state.
    void keep_pane_height(ui::Context<Shell>& cx);
    // The menu state from the pane switches, rebuilding the menus when it changed.
    void panes_changed(ui::Context<Shell>& cx);
    // Builds the find bar once, and a comments pane on the current document view, and plugs
    // them into their slots.
    void plug_find_and_comments(ui::Window& window, ui::Context<Shell>& cx);

    ui::WindowId window_id_;
    shared::document::OpenDocument document_;
    core::History history_;
    std::shared_ptr<canvas::WordChecker> checker_;
    std::optional<ui::Entity<canvas::document::DocumentView>> view_;
    std::optional<ui::Entity<sharing::Exchange>> exchange_;
    std::shared_ptr<WindowExchangeView> exchange_view_;
    ui::Subscription view_watch_;
    ui::Subscription view_counting_;
    ui::Subscription caret_relay_;
    ui::Subscription face_watch_;
    // The share's status line and a joined document's arrival.
    ui::Subscription exchange_watch_;
    // Export All pane.
    std::optional<ui::Entity<export_pane::ExportPane>> export_pane_;
    ui::Subscription export_pane_events_;

    std::optional<std::string> notice_;
    bool notice_is_good_ = false;
    status_bar::WordCount word_count_;
    std::optional<std::string> save_error_;

    bool scripted_ = false;
    bool closing_ = false;
    bool dirty_ = false;
    bool window_edited_ = false;
    std::string window_title_;

    menus::MenuState menu_state_;
    std::vector<menus::Menu> menus_;
    uint64_t menu_revision_ = 0;
    std::optional<size_t> open_menu_;
    std::vector<WindowMenu> window_menus_;
    uint64_t menus_drawn_ = 0;
    // Whether the popups' entries are dispatched from the document view, and whether the
    // popups drawn were built so.
    bool menus_act_on_page_ = false;
    bool menus_drawn_on_page_ = false;
    TitlePress title_press_ = TitlePress::Idle;
    ui::Task<void> pending_rename_;
    std::shared_ptr<bool> dialog_strip_pressed_ = std::make_shared<bool>(false);

    bool outline_shown_ = true;
    bool history_shown_ = false;
    SidePane side_pane_ = SidePane::Hidden;
    bool spell_checking_ = true;
    Panes panes_;
    std::optional<ui::Entity<ui::PanelGroupState>> outline_split_;
    std::optional<ui::Entity<ui::PanelGroupState>> side_split_;
    std::optional<ui::Entity<ui::PanelGroupState>> history_split_;
    float outline_split_length_ = 0;
    float side_split_length_ = 0;
    float history_split_length_ = 0;
    std::optional<float> pane_height_;
    std::optional<size_t> history_path_count_;
    bool history_timeline_ = false;
    std::vector<ui::Subscription> split_watches_;
    // Find bar and comments pane (cf).
    std::optional<find_bar::WindowFind> find_;
    std::optional<ui::Entity<comments_pane::CommentsPane>> comments_;
    ui::Subscription find_events_;
    // Renaming, past versions (cs).
    std::optional<NameField> name_field_;
    std::optional<core::LoadedPeer> history_record_;
    std::shared_ptr<canvas::reading::ReadingState> reading_state_;
    std::shared_ptr<const canvas::reading::Reading> reading_;
    std::optional<context_bar::Row> context_bar_row_;
    std::optional<context_bar::Memory> context_bar_memory_;
    std::shared_ptr<std::optional<float>> reading_pane_width_ =
        std::make_shared<std::optional<float>>();
    float reading_scroll_ = 0;

    // The outline pane over the current document view, and its notices (outline_pane.cpp).
    void plug_outline(std::optional<shared::outline::EntriesWithLookups> rows, ui::Window& window,
                      ui::Context<Shell>& cx);
    std::optional<ui::Entity<outline::Outline>> outline_;
    ui::Subscription outline_events_;

    // The history pane, its slot in `panes_`, and what the window does with its events.
    std::optional<ui::Entity<history_pane::HistoryPane>> history_pane_;
    std::vector<ui::Subscription> history_pane_events_;
    void plug_history_pane(ui::Context<Shell>& cx);
    void carry_out(const history_pane::HistoryRequest& request, ui::Context<Shell>& cx);

    std::optional<vorn::Frontiers> seen_version_;
    // A window opened with changes not saved (an import) journals them, the whole history,
    // once its first frame is up, which the journal would otherwise hold back.
    bool keep_after_frame_ = false;
    std::chrono::nanoseconds pause_ = std::chrono::seconds(30);
    ui::Task<void> pause_task_;
    // Runs from the first change after a checkpoint until the longest wait has passed.
    ui::Task<void> longest_wait_task_;

    // Save's write on a worker, its landing, and a Save asked for while it goes on.
    std::shared_ptr<SaveInFlight> save_in_flight_;
    ui::Task<void> save_landing_;
    bool save_again_ = false;

    shared::recovery::RecoveryKeeper keeper_{std::nullopt};
    bool recovery_problem_said_ = false;
};

}  // namespace penloft::app::shell
