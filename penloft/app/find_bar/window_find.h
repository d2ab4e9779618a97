// What a document window does around its find bar: opening it, stepping through the matches
// with the bar open or closed, handing the bar's query to the document view, carrying out the
// bar's events and copying the view's match status back. The window keeps a WindowFind and
// calls these from its action handlers and its subscription to the bar. Main thread only; each
// runs inside an update of the window and updates the bar and the view in turn.
#pragma once

#include <optional>
#include <string_view>

#include "penloft/app/find_bar/find_bar.h"
#include "penloft/canvas/document/document_view.h"

namespace penloft::app::find_bar {

// The window's find bar and whether it shows.
struct WindowFind {
    ui::Entity<FindBar> bar;
    bool open = false;
};

WindowFind make_window_find(ui::App& app);

inline constexpr std::string_view kNothingToFind = "nothing to find";

// Find (find_only) and Find and Replace: shows the bar, takes a selection as the needle, and
// gives the needle input the keyboard.
void open_find_bar(WindowFind& find, const ui::Entity<canvas::document::DocumentView>& view,
                   bool find_only, ui::Window& window, ui::App& app);
// Find Next and Find Previous. Answers the window's status notice: "nothing to find" for an
// empty needle, else none (the notice is cleared). With the bar closed the match stepped to
// becomes the document's selection and nothing stays highlighted.
std::optional<std::string_view> find_step(WindowFind& find,
                                          const ui::Entity<canvas::document::DocumentView>& view,
                                          bool forward, ui::App& app);
// Hands the bar's current query to the view, an empty needle as none.
void push_find_query(const WindowFind& find, const ui::Entity<canvas::document::DocumentView>& view,
                     ui::App& app);
// Moves the view's current match one on (or back), wrapping; nothing without matches.
void step_match(const ui::Entity<canvas::document::DocumentView>& view, bool forward, ui::App& app);
// Carries out one of the bar's events; true when the window must draw again (the bar closed).
bool carry_out(WindowFind& find, const ui::Entity<canvas::document::DocumentView>& view,
               const FindBarEvent& event, ui::Window& window, ui::App& app);
// Copies the view's number of matches and current match into the bar.
void sync_find_status(const WindowFind& find,
                      const ui::Entity<canvas::document::DocumentView>& view, ui::App& app);
// Use Selection for Find: the selected text becomes the needle, announced only while the bar
// shows.
void use_selection_for_find(const WindowFind& find,
                            const ui::Entity<canvas::document::DocumentView>& view, ui::App& app);

}  // namespace penloft::app::find_bar
