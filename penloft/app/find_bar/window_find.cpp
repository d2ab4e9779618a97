/*
 * Connects a window's find bar with its document view, which holds the matches and the current
 * one. Queries reach the view in two ways: as a QueryChanged event handled by carry_out, or
 * directly through push_find_query where no event is emitted. Stepping changes the view's find
 * state in place, and sync_find_status brings the result back to the bar. WindowFind's open flag
 * decides much of the rest: whether a query must be pushed before a step, whether the match
 * becomes the selection, and whether a new needle is announced.
 */
#include "penloft/app/find_bar/window_find.h"

#include "penloft/app/telemetry/counting.h"
#include "penloft/shared/alternatives/find_matches.h"
#include "ui/window/window.h"

namespace penloft::app::find_bar {

namespace {

using canvas::document::DocumentView;
using canvas::document::FindStatus;
using ViewContext = ui::Context<DocumentView>;

// The selected text, when the selection's two ends differ and it holds some.
std::optional<std::string> selected_text(const DocumentView& view) {
    if (!view.has_selection()) return std::nullopt;
    std::string text = view.session().selected_text();
    if (text.empty()) return std::nullopt;
    return text;
}

// Whether the view already searches for what the bar holds.
bool view_holds(const DocumentView& view, const FindQuery& query) {
    const auto& held = view.find().query;
    if (query.needle.empty()) return view.find().status == FindStatus::Closed || !held;
    // A closed search does not count as holding the query, even if the view still keeps an equal
    // one.
    return view.find().status != FindStatus::Closed && held && *held == query;
}

void focus_needle(const WindowFind& find, ui::Window& window, ui::App& app) {
    find.bar.read(app).needle_input().read(app).focus_handle().focus(window.focus());
}

}  // namespace

WindowFind make_window_find(ui::App& app) {
    return WindowFind{
        .bar = app.new_entity<FindBar>([](ui::Context<FindBar>& cx) { return FindBar(cx); }),
        .open = false};
}

void push_find_query(const WindowFind& find, const ui::Entity<DocumentView>& view, ui::App& app) {
    FindQuery query = find.bar.read(app).query(app);
    std::optional<FindQuery> handed;
    if (!query.needle.empty()) handed = std::move(query);
    view.update(app, [&](DocumentView& shown, ViewContext& cx) {
        shown.set_find_query(std::move(handed), cx);
    });
}

void open_find_bar(WindowFind& find, const ui::Entity<DocumentView>& view, bool find_only,
                   ui::Window& window, ui::App& app) {
    // Taken before the flag is set, because everything below treats a first opening differently
    // from a repeated command.
    const bool was_open = find.open;
    find.open = true;
    if (!was_open) telemetry::count_event(app, telemetry::TelemetryEvent::FindOpened);

    find.bar.update(app, [&](FindBar& bar, ui::Context<FindBar>& cx) {
        // Find and Replace shows the row in either case. Plain Find hides it only on opening, so
        // repeating Find while the bar shows leaves an open replacement row alone.
        if (!find_only) {
            bar.set_replace_row(true, cx);
        } else if (!was_open) {
            bar.set_replace_row(false, cx);
        }
    });

    const auto selection = selected_text(view.read(app));
    if (!was_open) {
        // set_needle announces even an unchanged needle, so the view gets the query through the
        // bar's event. Without a selection nothing is announced, and the old needle has to be
        // pushed directly.
        if (selection) {
            find.bar.update(app, [&](FindBar& bar, ui::Context<FindBar>& cx) {
                bar.set_needle(*selection, cx);
            });
        } else {
            push_find_query(find, view, app);
        }
    } else {
        const FindBar& bar = find.bar.read(app);
        const FindQuery query = bar.query(app);
        const bool held = view_holds(view.read(app), query);
        // With the bar already showing, the view is given a query only if it does not hold the
        // bar's. A selection that matches the needle under the bar's case setting leaves the
        // needle as typed.
        if (!selection) {
            if (!held) push_find_query(find, view, app);
        } else if (!held ||
                   !shared::alternatives::same_text(*selection, query.needle, query.match_case)) {
            find.bar.update(app, [&](FindBar& shown, ui::Context<FindBar>& cx) {
                shown.set_needle(*selection, cx);
            });
        }
    }
    focus_needle(find, window, app);
}

void step_match(const ui::Entity<DocumentView>& view, bool forward, ui::App& app) {
    view.update(app, [&](DocumentView& shown, ViewContext& cx) {
        auto& state = shown.find();
        const uint64_t n = state.matches.size();
        if (state.status == FindStatus::Closed || n == 0) return;
        // An index beyond the matches counts as having no current match, whatever the status says.
        const bool has_current = state.status == FindStatus::Current && state.current < n;
        uint64_t next = 0;
        if (has_current) {
            // Adding n before subtracting keeps the unsigned value from wrapping below zero: with
            // 5 matches, back from 0 gives (0 + 4) % 5 = 4, and forward from 4 gives 0.
            next = forward ? (state.current + 1) % n : (state.current + n - 1) % n;
        } else {
            // Without a current match, stepping forward starts at the first and stepping back at
            // the last.
            next = forward ? 0 : n - 1;
        }
        state.status = FindStatus::Current;
        state.current = next;
        // Set on every step, including one that lands where it began: with a single match, next is
        // 0 again.
        shown.reveal_cell()->match = true;
        cx.notify();
    });
}

std::optional<std::string_view> find_step(WindowFind& find, const ui::Entity<DocumentView>& view,
                                          bool forward, ui::App& app) {
    if (find.bar.read(app).query(app).needle.empty()) return kNothingToFind;
    // While the bar is closed the view may not have the bar's query, for instance after
    // use_selection_for_find set the needle quietly, so it is handed over before stepping.
    if (!find.open) push_find_query(find, view, app);
    step_match(view, forward, app);
    if (!find.open) {
        // Must follow step_match, which decides the match that is to be selected.
        view.update(app,
                    [](DocumentView& shown, ViewContext& cx) { shown.select_current_match(cx); });
    }
    return std::nullopt;
}

bool carry_out(WindowFind& find, const ui::Entity<DocumentView>& view, const FindBarEvent& event,
               ui::Window& window, ui::App& app) {
    const auto on_view = [&](auto f) {
        view.update(app, [&](DocumentView& shown, ViewContext& cx) { f(shown, cx); });
    };
    if (const auto* changed = std::get_if<QueryChanged>(&event)) {
        std::optional<FindQuery> handed;
        // The event is const, so the query is copied; an empty needle leaves handed as none.
        if (!changed->query.needle.empty()) handed = changed->query;
        on_view([&](DocumentView& shown, ViewContext& cx) {
            shown.set_find_query(std::move(handed), cx);
        });
    } else if (std::holds_alternative<Next>(event) || std::holds_alternative<Previous>(event)) {
        step_match(view, std::holds_alternative<Next>(event), app);
    } else if (const auto* replace = std::get_if<Replace>(&event)) {
        on_view([&](DocumentView& shown, ViewContext& cx) {
            shown.replace_current_match(replace->text, cx);
        });
    } else if (const auto* all = std::get_if<ReplaceAll>(&event)) {
        on_view([&](DocumentView& shown, ViewContext& cx) {
            shown.replace_all_matches(all->text, cx);
        });
    } else if (std::holds_alternative<Undo>(event) || std::holds_alternative<Redo>(event)) {
        const bool redo = std::holds_alternative<Redo>(event);
        on_view([&](DocumentView& shown, ViewContext& cx) {
            // The step goes to the session rather than the view, so the view is refreshed
            // afterwards, but only if the session answers true.
            if (redo ? shown.session().redo() : shown.session().undo()) shown.refresh(cx);
        });
    } else if (find.open) {
        // Close is the one event left for this branch, and the test of the flag makes a second
        // Close do nothing. The current match becomes the selection as the keyboard returns to the
        // document.
        find.open = false;
        on_view([&](DocumentView& shown, ViewContext& cx) {
            shown.select_current_match(cx);
            shown.focus_handle().focus(window.focus());
        });
        return true;
    }
    return false;
}

void sync_find_status(const WindowFind& find, const ui::Entity<DocumentView>& view, ui::App& app) {
    const auto& state = view.read(app).find();
    // A closed search reports zero even if its list of matches is not empty.
    const uint64_t count = state.status == FindStatus::Closed ? 0 : state.matches.size();
    std::optional<uint64_t> current;
    // The range check keeps the label sensible: index 12 among 12 matches would otherwise read "13
    // of 12", whereas none gives "12 matches".
    if (state.status == FindStatus::Current && state.current < state.matches.size()) {
        current = state.current;
    }
    find.bar.update(app, [&](FindBar& bar, ui::Context<FindBar>& cx) {
        bar.set_match_status(count, current, cx);
    });
}

void use_selection_for_find(const WindowFind& find, const ui::Entity<DocumentView>& view,
                            ui::App& app) {
    const auto selection = selected_text(view.read(app));
    // Without selected text the previous needle stays.
    if (!selection) return;
    find.bar.update(app, [&](FindBar& bar, ui::Context<FindBar>& cx) {
        if (find.open) {
            bar.set_needle(*selection, cx);
        } else {
            // No event is needed while closed, since find_step pushes the query itself and
            // open_find_bar either pushes it or announces a new selection.
            bar.set_needle_quietly(*selection, cx);
        }
    });
}

}  // namespace penloft::app::find_bar
