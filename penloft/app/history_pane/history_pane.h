// HistoryPane: the side view of a document window in which the writer walks the document's
// history: a band of controls over the history graph, which shows the history map on an
// Overview (zoomable, scrolled without bounds) or on a Timeline at one of five time scales
// (scrolled within the content), and a marker on one frame that shows the document as it stood
// there. It names checkpoints and paths through a one-line field opened from its popup menu and
// tells its window through events; it never changes the document itself. One per window, an
// entity of the application; main thread only. Every operation below runs inside an update of
// the pane and notifies only when it changed something.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <variant>

#include "penloft/app/history_pane/drawn_graph.h"
#include "penloft/app/history_pane/pane_events.h"
#include "penloft/core/history/history_view.h"
#include "penloft/shared/history_map/time_scale.h"
#include "ui/core/app.h"
#include "ui/element/element.h"
#include "ui/input/focus.h"
#include "ui/kit/input_state.h"
#include "ui/kit/popup_menu.h"
#include "ui/kit/select.h"

namespace penloft::app::history_pane {

inline constexpr const char* kKeyContext = "History";

enum class PaneLayout : uint8_t { Overview = 0, Timeline = 1 };
// What the graph's next layout does with the view's scroll; cleared once it has done it.
enum class ViewRequest : uint8_t { None = 0, Centre = 1, Fit = 2 };

inline constexpr float kMinZoom = 0.25F;
inline constexpr float kMaxZoom = 8.0F;

// What the graph's wheel listener hands the pane.
struct WheelInput {
    // Overview without shift: the wheel zooms about the pointer.
    bool zoom = false;
    // Timeline with control: the wheel steps the time scale.
    bool scale_step = false;
    // x movement minus y movement in pixels, a line counting 16.
    float amount = 0;
    // The pointer's x in the graph.
    float x = 0;
    float content_width = 0;
    float bounds_width = 0;
    bool in_lines = false;
    float delta_y = 0;
    // A touchpad gesture begins: what is left over from the last one is dropped.
    bool gesture_start = false;
};

struct NameCheckpointTarget {
    core::Ulid step;
};
struct AddCheckpointTarget {
    std::shared_ptr<const MapCell> cell;
};
struct NamePathTarget {
    core::Ulid path;
};
using NamingTarget = std::variant<NameCheckpointTarget, AddCheckpointTarget, NamePathTarget>;

// The open field that names a checkpoint or a path, anchored at its cell (graph coordinates).
struct NamingField {
    NamingTarget target;
    ui::Entity<ui::InputState> input;
    ui::Subscription entered;
    float x = 0;
    float y = 0;
    bool above = false;
    // The field held the keyboard at the last render: losing it applies the field.
    bool held_focus = false;
};

// The open popup menu and the cell it was opened on.
struct MenuTarget {
    MapCell cell;
    ui::Entity<ui::PopupMenu> menu;
    ui::Subscription dismissed;
};

class HistoryPane : public ui::EventEmitter<BandCommand>,
                    public ui::EventEmitter<MarkerPlaced>,
                    public ui::EventEmitter<HistoryRequest> {
public:
    explicit HistoryPane(ui::Context<HistoryPane>& cx);
    static ui::Entity<HistoryPane> create(ui::App& app);

    HistoryPane(HistoryPane&&) noexcept = default;
    HistoryPane& operator=(HistoryPane&&) noexcept = default;

    ui::AnyElement render(ui::Window& window, ui::Context<HistoryPane>& cx);

    // --- What it shows ---
    const ui::FocusHandle& focus_handle() const { return focus_; }
    // A copy of what the graph last drew (the shared tracks shared).
    DrawnGraph map_snapshot() const { return *drawn_; }
    const DrawnCell& drawn_cell() const { return drawn_; }
    // 0 in the Overview; 1 (Hour) to 5 (Year) in the Timeline.
    size_t timeline_scale(const ui::App& app) const;
    // The Timeline's scale; Day when the select holds none.
    shared::history_map::TimeScale selected_scale(const ui::App& app) const;
    const ui::Entity<ui::SelectState>& scale_select() const { return scale_select_; }
    PaneLayout layout() const { return layout_; }
    float zoom() const { return zoom_; }
    float scroll(size_t view) const { return scroll_.at(view); }
    ViewRequest request(size_t view) const { return requests_.at(view); }
    std::optional<shared::history_map::Cell> marker() const { return marker_; }
    bool moved() const { return moved_; }
    bool grab() const { return grab_; }
    std::optional<float> pan_from() const { return pan_from_; }
    std::optional<core::Ulid> hovered() const { return hovered_; }
    const std::shared_ptr<const core::HistoryView>& history() const { return history_; }
    const std::optional<NamingField>& naming() const { return naming_; }
    const std::optional<MenuTarget>& menu_target() const { return menu_target_; }
    // "Return to now" shows: the graph has been drawn, and the view was moved by hand or the
    // marker stands off the present.
    bool shows_return_to_now() const;

    // --- From the window ---
    // Keeps the marker where the writer put it on a past frame; refits the view unless the
    // writer moved it.
    void receive_history(std::shared_ptr<const core::HistoryView> view,
                         ui::Context<HistoryPane>& cx);
    void run_band_command(BandCommand command, ui::Context<HistoryPane>& cx);
    // The checkpoint commands: the marker follows the present again.
    void clear_marker(ui::Context<HistoryPane>& cx);
    void focus(ui::Window& window, ui::Context<HistoryPane>& cx);
    // Focuses the pane, first asking the current view to fit itself when `follow`.
    void focus_and_follow(bool follow, ui::Window& window, ui::Context<HistoryPane>& cx);

    // --- The marker ---
    // Emits MarkerPlaced when the cell is a frame of the drawn map.
    void place_marker(shared::history_map::Cell cell, ui::Context<HistoryPane>& cx);
    void marker_back(ui::Context<HistoryPane>& cx);
    void marker_on(ui::Context<HistoryPane>& cx);
    void marker_checkpoint_back(ui::Context<HistoryPane>& cx);
    void marker_checkpoint_on(ui::Context<HistoryPane>& cx);
    void marker_up(ui::Context<HistoryPane>& cx);
    void marker_down(ui::Context<HistoryPane>& cx);

    // --- The view ---
    void on_wheel(const WheelInput& wheel, ui::Context<HistoryPane>& cx);
    // The scroll the graph chose for the current view's request.
    void settle_view(float scroll, ui::Context<HistoryPane>& cx);
    void select_time_scale(shared::history_map::TimeScale scale, ui::Context<HistoryPane>& cx);
    // Selects the scale and fits the view to its frames again.
    void choose_time_scale(shared::history_map::TimeScale scale, ui::Context<HistoryPane>& cx);
    // The layout toggle reports its items' new states (Overview first); `shown` is the layout
    // the render showed.
    void toggle_layout(std::span<const bool> states, PaneLayout shown,
                       ui::Context<HistoryPane>& cx);
    // Shows `layout`, fitting its current view; nothing when it is already shown.
    void set_layout(PaneLayout layout, ui::Context<HistoryPane>& cx);
    void start_pan(float x, ui::Context<HistoryPane>& cx);
    // Whether a pan was under way.
    bool pan_to(float x, float content_width, float view_width, ui::Context<HistoryPane>& cx);
    void end_pan(ui::Context<HistoryPane>& cx);
    void pinch_zoom(float delta, float x, ui::Context<HistoryPane>& cx);
    // A pan of `by` px towards the start, as a drag would make it.
    void pan_back(float by, float content_width, float view_width, ui::Context<HistoryPane>& cx);
    void set_hovered(std::optional<core::Ulid> step, ui::Context<HistoryPane>& cx);
    // The pan key ("space") held and let go.
    void grab_on(std::string_view key, ui::Context<HistoryPane>& cx);
    void grab_off(std::string_view key, ui::Context<HistoryPane>& cx);
    // The keyboard left the pane: no pan key, no pan.
    void focus_left(ui::Context<HistoryPane>& cx);
    // Where the keyboard was at the last paint: leaving the field applies it, leaving the pane
    // ends the pan.
    void watch_focus(bool pane_holds, bool field_holds, ui::Context<HistoryPane>& cx);


    // --- Naming ---
    void name_this_checkpoint(ui::Window& window, ui::Context<HistoryPane>& cx);
    void add_a_checkpoint(ui::Window& window, ui::Context<HistoryPane>& cx);
    void name_this_path(ui::Window& window, ui::Context<HistoryPane>& cx);
    // Opens the field, closing the menu; a field open before is dropped unapplied.
    void open_naming_field(NamingTarget target, const MapCell& cell, std::string_view initial,
                           std::string_view placeholder, ui::Window& window,
                           ui::Context<HistoryPane>& cx);
    // Closes the field and emits its request with the trimmed name.
    void finish_naming(ui::Context<HistoryPane>& cx);
    // Closes the field without applying it.
    void stop_naming(ui::Context<HistoryPane>& cx);

    // --- The menu ---
    static std::vector<HistoryMenuEntry> menu_entries(const MapCell& cell);
    // Moves the marker to the cell and opens the menu there.
    void open_menu(shared::history_map::Cell cell, ui::Window& window,
                   ui::Context<HistoryPane>& cx);
    void menu_dismissed(ui::Context<HistoryPane>& cx);
    void continue_from_here(ui::Context<HistoryPane>& cx);

private:
    size_t view_index(const ui::App& app) const;
    // Sets the zoom within its bounds keeping the map point at view x `keep`; false when the
    // bounds swallowed the change.
    bool zoom_to(float wanted, float keep, ui::Context<HistoryPane>& cx);
    // Marker keys read the marker the last paint drew.
    template <class Find>
    void move_drawn_marker(Find find, ui::Context<HistoryPane>& cx);
    void step_scale(bool finer, ui::Context<HistoryPane>& cx);
    // The document's version, which decides where a new path can begin.
    vorn::Frontiers current_version() const;
    // The names as the writer gave them, which the map shows cut.
    std::optional<std::string> full_checkpoint_name(const core::Ulid& step) const;
    std::optional<std::string> full_path_name(const core::Ulid& path) const;

    std::optional<core::Ulid> hovered_;
    std::optional<MenuTarget> menu_target_;
    std::optional<NamingField> naming_;
    ui::FocusHandle focus_;
    ui::Entity<ui::SelectState> scale_select_;
    bool held_focus_ = false;
    std::optional<shared::history_map::Cell> marker_;
    std::optional<float> pan_from_;
    DrawnCell drawn_ = std::make_shared<DrawnGraph>();
    std::shared_ptr<const core::HistoryView> history_;
    // What the graph lays out: `history_` with its names cut to what labels show.
    std::shared_ptr<const core::HistoryView> shown_history_;
    std::array<float, 6> scroll_{};
    float wheel_rest_ = 0;
    float zoom_ = 1.0F;
    std::array<ViewRequest, 6> requests_{ViewRequest::Fit, ViewRequest::Fit, ViewRequest::Fit,
                                         ViewRequest::Fit, ViewRequest::Fit, ViewRequest::Fit};
    PaneLayout layout_ = PaneLayout::Overview;
    bool grab_ = false;
    bool moved_ = false;
};

}  // namespace penloft::app::history_pane
