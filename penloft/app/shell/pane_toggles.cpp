/*
 * Shows, hides and focuses the panes around the document view, and scrolls the reading pane. A
 * change of visibility sets a shell flag and then calls panes_changed, which passes the flags to
 * the menus, tells the export pane whether it is shown and asks for a redraw. Comments and Export
 * All share side_pane_, so opening one replaces the other. The history pane is tied to past
 * versions: opening it loads the record, and hiding it brings back the present.
 */
#include "penloft/app/shell/shell.h"

#include <algorithm>

#include "penloft/app/export_pane/export_pane.h"
#include "penloft/canvas/reading/reading.h"
#include "penloft/app/telemetry/counting.h"
#include "ui/window/window.h"

namespace penloft::app::shell {

namespace {

bool holds_focus(const PaneSlot& pane, ui::Window& window) {
    return pane.focus.contains_focused(window.focus(), window.dispatch_tree());
}

}  // namespace

// Call this after the flags are set, since it reads them as they stand.
void Shell::panes_changed(ui::Context<Shell>& cx) {
    // Starting from the current state keeps the menu fields not set here. set_menu_state skips the
    // rebuild when nothing differs.
    menus::MenuState state = menu_state_;
    state.outline_shown = outline_shown_;
    state.history_shown = history_shown_;
    state.side_pane = side_pane_;
    state.spellcheck = spell_checking_;
    set_menu_state(state);
    if (export_pane_) {
        export_pane_->update(cx.app(), [&](export_pane::ExportPane& pane, auto& pcx) {
            pane.set_shown(side_pane_ == SidePane::ExportAll, pcx);
        });
    }
    cx.notify();
}

void Shell::focus_document_view(ui::Window& window, ui::Context<Shell>& cx) {
    view_->read(cx.app()).focus_handle().focus(window.focus());
    cx.notify();
}

void Shell::show_outline(ui::Context<Shell>& cx) {
    // Returning early means the event is counted only when the outline goes from hidden to shown.
    if (outline_shown_) return;
    outline_shown_ = true;
    telemetry::count_event(cx.app(), telemetry::TelemetryEvent::PaneOutline);
    panes_changed(cx);
}

void Shell::toggle_outline(ui::Window& window, ui::Context<Shell>& cx) {
    if (!outline_shown_) {
        show_outline(cx);
        return;
    }
    const bool had_focus = holds_focus(panes_.outline, window);
    outline_shown_ = false;
    // The keyboard moves only if the closing pane had it, so typing in the find bar, for example,
    // is not interrupted.
    if (had_focus) focus_document_view(window, cx);
    panes_changed(cx);
}

void Shell::focus_outline(ui::Window& window, ui::Context<Shell>& cx) {
    show_outline(cx);
    // The focus is set here because show_outline does nothing when the outline is already shown.
    panes_.outline.focus.focus(window.focus());
    cx.notify();
}

void Shell::show_comments(ui::Context<Shell>& cx) {
    if (side_pane_ == SidePane::Comments) return;
    side_pane_ = SidePane::Comments;
    telemetry::count_event(cx.app(), telemetry::TelemetryEvent::PaneComments);
    panes_changed(cx);
}

void Shell::focus_comments(ui::Window& window, ui::Context<Shell>& cx) {
    show_comments(cx);
    panes_.comments.focus.focus(window.focus());
    cx.notify();
}

// With Export All showing, this switches to the comments; it hides the side pane only when the
// comments are already there.
void Shell::toggle_comments(ui::Window& window, ui::Context<Shell>& cx) {
    if (side_pane_ != SidePane::Comments) {
        focus_comments(window, cx);
        return;
    }
    const bool had_focus = holds_focus(panes_.comments, window);
    side_pane_ = SidePane::Hidden;
    if (had_focus) focus_document_view(window, cx);
    panes_changed(cx);
}

void Shell::show_history(ui::Window& window, ui::Context<Shell>& cx) {
    // Read before the flag is set, since the later steps run only on the change from hidden to
    // shown. Calling this with the pane already open just moves the focus, and a past version on
    // show stays there.
    const bool was_hidden = !history_shown_;
    history_shown_ = true;
    if (was_hidden) telemetry::count_event(cx.app(), telemetry::TelemetryEvent::PaneHistory);
    // The pane's map shows versions read from the window's history record (cs).
    if (was_hidden) load_history_record(cx);
    // The map is not rebuilt while the pane is hidden.
    if (was_hidden) push_history(cx);
    panes_.history.focus.focus(window.focus());
    panes_changed(cx);
}

void Shell::hide_history(ui::Window& window, ui::Context<Shell>& cx) {
    if (history_shown_) {
        history_shown_ = false;
        // The look back ends with the pane: the window, outline and all, is live again, and
        // the map shown next marks the present, not the version left behind.
        show_version(std::nullopt, cx);
        history_pane_->update(cx.app(), [](history_pane::HistoryPane& pane, auto& pcx) {
            pane.clear_marker(pcx);
        });
        reading_scroll_ = 0;
        panes_changed(cx);
    }
    // Runs even when the pane was already hidden, so the keyboard ends up in the document view
    // either way.
    focus_document_view(window, cx);
}

void Shell::toggle_history(ui::Window& window, ui::Context<Shell>& cx) {
    if (history_shown_) {
        hide_history(window, cx);
    } else {
        show_history(window, cx);
    }
}

void Shell::show_export_pane(ui::Window& window, ui::Context<Shell>& cx) {
    // Taken before side_pane_ changes, because prepare_export_pane below still needs the earlier
    // answer.
    const bool was_hidden = side_pane_ != SidePane::ExportAll;
    if (was_hidden) {
        side_pane_ = SidePane::ExportAll;
        telemetry::count_event(cx.app(), telemetry::TelemetryEvent::PaneExportAll);
        panes_changed(cx);
    }
    panes_.export_all.focus.focus(window.focus());
    // Export All: fresh checks and destination when it was hidden; the list takes the keys.
    prepare_export_pane(window, cx.app(), was_hidden);
    cx.notify();
}

// Closing does not touch side_pane_ here; close_export_pane is the method that hides the pane.
void Shell::toggle_export_all(ui::Window& window, ui::Context<Shell>& cx) {
    if (side_pane_ != SidePane::ExportAll) {
        show_export_pane(window, cx);
        return;
    }
    // Export All: the pane's own close, which only asks a running export to stop.
    export_pane_->update(cx.app(), [](export_pane::ExportPane& pane, auto& pcx) {
        pane.close_clicked(pcx);
    });
}

void Shell::close_export_pane(ui::Window& window, ui::Context<Shell>& cx) {
    if (side_pane_ != SidePane::ExportAll) return;
    const bool had_focus = holds_focus(panes_.export_all, window);
    side_pane_ = SidePane::Hidden;
    if (had_focus) focus_document_view(window, cx);
    panes_changed(cx);
}

void Shell::toggle_spellcheck(ui::Context<Shell>& cx) {
    spell_checking_ = !spell_checking_;
    telemetry::count_event(cx.app(), telemetry::TelemetryEvent::SpellingToggled);
    view_->update(cx.app(), [&](canvas::document::DocumentView& view,
                                ui::Context<canvas::document::DocumentView>& vcx) {
        view.set_spelling(spell_checking_, vcx);
    });
    panes_changed(cx);
}

void Shell::scroll_reading(float pixels, ui::Context<Shell>& cx) {
    if (!reading_state_) return;
    const canvas::reading::ReadingPaint& drawn = reading_state_->last_paint;
    // The limits come from the last paint. Content 1000 high in a pane of 600 scrolls at most 400,
    // so 380 plus 50 stops at 400. Content shorter than the pane gives 0 and cannot scroll.
    const float most = std::max(drawn.content_height - drawn.bounds.size.height, 0.0f);
    const float scrolled = std::clamp(reading_scroll_ + pixels, 0.0f, most);
    // At either end the offset stays the same, and no redraw is asked for.
    if (scrolled == reading_scroll_) return;
    reading_scroll_ = scrolled;
    cx.notify();
}

void Shell::show_reading(std::shared_ptr<const canvas::reading::Reading> reading,
                         ui::Context<Shell>& cx) {
    // Readings are compared by pointer: showing the same one again keeps the place, while another
    // one, or null, starts from the top.
    if (reading != reading_) reading_scroll_ = 0;
    reading_ = std::move(reading);
    cx.notify();
}

}  // namespace penloft::app::shell
