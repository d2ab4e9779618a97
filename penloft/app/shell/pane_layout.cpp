/*
 * Builds the window's three resizable splits and keeps their side panes at steady sizes. Observers
 * compare a split's drawn length with the last one they saw and resize the kept pane only when it
 * differs, so dragging a divider is left alone. The history pane's height comes from the dragged
 * height when there is one, otherwise from the number of paths, and is clamped to the window
 * either way. The code also works out which pane holds the keyboard.
 */
#include <algorithm>
#include <limits>

#include "penloft/app/shell/shell.h"
#include "penloft/app/view_state/store.h"
#include "ui/window/window.h"

namespace penloft::app::shell {

namespace {

// The side panes open this wide whenever their split changes length.
constexpr float kKeptPaneWidth = 280;
// Title bar, status bar and the least room left to the body above the history pane.
constexpr float kAboveHistory = 34 + 28 + 120;

ui::Entity<ui::PanelGroupState> new_split(ui::App& app, ui::Axis axis,
                                          std::vector<ui::PanelGroupState::Panel> panels) {
    return app.new_entity<ui::PanelGroupState>([&](ui::Context<ui::PanelGroupState>&) {
        ui::PanelGroupState state(axis);
        for (auto& panel : panels) state.add_panel(panel);
        return state;
    });
}

// Measures along the split's own axis, so the same comparison serves side-by-side and stacked
// splits. Drawn bounds must exist by the time this is called.
float length_of(const ui::PanelGroupState& split) {
    const ui::Size size = split.drawn_bounds()->size;
    return split.axis() == ui::Axis::horizontal ? size.width : size.height;
}

// Gives a two-panel split's second panel `size`; a split with fewer panels is left alone.
void give_second_panel(const ui::Entity<ui::PanelGroupState>& split, float size, ui::App& app) {
    split.update(app, [&](ui::PanelGroupState& state, ui::Context<ui::PanelGroupState>& cx) {
        if (state.panels().size() < 2) return;
        state.set_size(1, size, cx);
    });
}

}  // namespace

void Shell::build_splits(ui::Window& window, ui::Context<Shell>& cx) {
    constexpr float kUnbounded = std::numeric_limits<float>::max();
    ui::App& app = cx.app();
    const float height = window.viewport_size().height;
    outline_split_ = new_split(app, ui::Axis::horizontal,
                               {{.size = kKeptPaneWidth, .min = 160, .max = 640},
                                {.size = std::nullopt, .min = 100, .max = kUnbounded}});
    side_split_ = new_split(app, ui::Axis::horizontal,
                            {{.size = std::nullopt, .min = 100, .max = kUnbounded},
                             {.size = kKeptPaneWidth, .min = 160, .max = 420}});
    // The upper limit is kept above the pane's minimum of 120. A window 800 high gives 800 - 182 =
    // 618; one 250 high would give 68, so 121 is used instead.
    history_split_ = new_split(
        app, ui::Axis::vertical,
        {{.size = std::nullopt, .min = 100, .max = kUnbounded},
         {.size = history_pane_height(height),
          .min = 120,
          .max = std::max(height - kAboveHistory, 121.0f)}});
    // The old watches go first, so a rebuild holds only the ones made for the new splits.
    split_watches_.clear();
    split_watches_.push_back(cx.observe(
        *outline_split_, [](Shell& shell, const ui::Entity<ui::PanelGroupState>&,
                            ui::Context<Shell>& scx) { shell.on_outline_split(scx); }));
    split_watches_.push_back(cx.observe(
        *side_split_, [](Shell& shell, const ui::Entity<ui::PanelGroupState>&,
                         ui::Context<Shell>& scx) { shell.on_side_split(scx); }));
    // This watch is tied to the window because its handler needs the viewport height.
    split_watches_.push_back(cx.observe_in(
        *history_split_, window.id(),
        [](Shell& shell, const ui::Entity<ui::PanelGroupState>&, ui::Window& shown,
           ui::Context<Shell>& scx) { shell.on_history_split(shown, scx); }));
    // Resize events store a dragged height, while the observer above only refits the pane to a new
    // length.
    split_watches_.push_back(cx.subscribe<ui::PanelsResized>(
        *history_split_, [](Shell& shell, const ui::Entity<ui::PanelGroupState>&,
                            const ui::PanelsResized&, ui::Context<Shell>& scx) {
            shell.keep_pane_height(scx);
        }));
}

void Shell::on_outline_split(ui::Context<Shell>& cx) {
    const float length = length_of(outline_split_->read(cx.app()));
    // A drag moves the divider but not the split's length, so the dragged width lasts until the
    // length changes. The new length is stored before resizing, so a notification raised by the
    // resize itself would stop here.
    if (length == outline_split_length_) return;
    outline_split_length_ = length;
    outline_split_->update(cx.app(), [](ui::PanelGroupState& state,
                                        ui::Context<ui::PanelGroupState>& scx) {
        // The outline is the first panel of its split, so give_second_panel does not fit here.
        if (state.panels().size() >= 2) state.set_size(0, kKeptPaneWidth, scx);
    });
}

void Shell::on_side_split(ui::Context<Shell>& cx) {
    const float length = length_of(side_split_->read(cx.app()));
    if (length == side_split_length_) return;
    side_split_length_ = length;
    give_second_panel(*side_split_, kKeptPaneWidth, cx.app());
}

void Shell::on_history_split(ui::Window& window, ui::Context<Shell>& cx) {
    const float length = length_of(history_split_->read(cx.app()));
    if (length == history_split_length_) return;
    history_split_length_ = length;
    // The window's height decides, not the split's: the title and status bars count too.
    give_second_panel(*history_split_, history_pane_height(window.viewport_size().height),
                      cx.app());
}

void Shell::keep_pane_height(ui::Context<Shell>& cx) {
    const ui::PanelGroupState& split = history_split_->read(cx.app());
    // Only the writer's drags are kept; the split fitting itself to the window is not.
    if (!split.is_dragging() || split.sizes().size() < 2) return;
    const float height = split.sizes()[1];
    // An unset pane_height_ equals no float, so the first drag gets past this test.
    if (pane_height_ == height) return;
    pane_height_ = height;
    const std::string key = document_.view_key();
    // The stored record is read first and only its height replaced, so its other fields survive
    // the save.
    view_state::Record record = view_state::get(key, cx.app());
    record.pane_height = height;
    view_state::save(key, std::move(record), cx.app());
}

void Shell::set_history_map(std::optional<size_t> path_count, bool timeline) {
    history_path_count_ = path_count;
    history_timeline_ = timeline;
}

// A dragged height wins over the computed one. Without it, two paths and no timeline ask for 72 *
// 2 + 40 + 84 + 39 = 307. A window 800 high grants that, while one 500 high caps it at half, 250.
float Shell::history_pane_height(float content_height) const {
    float height = 0;
    if (pane_height_) {
        height = *pane_height_;
    } else {
        // An unknown count and a count of zero both give room for one path.
        const size_t paths = std::max<size_t>(history_path_count_.value_or(1), 1);
        const float chrome_row = history_timeline_ ? 76 : 40;
        height = std::min(content_height * 0.5f,
                          72.0f * static_cast<float>(paths) + chrome_row + 84 + 39);
    }
    // The floor of 120 is applied before the cap, and the cap is at least 121, so the result is
    // never under 120.
    return std::min(std::max(content_height - kAboveHistory, 121.0f), std::max(height, 120.0f));
}

// The first match wins, and the find bar does not count while a past version is being read. The
// history, comments and export panes count only while shown. The document view must hold the focus
// itself, whereas a pane also counts when something inside it does.
KeyboardHolder Shell::keyboard_holder(ui::Window& window, const ui::App& app) const {
    const ui::WindowFocus& focus = window.focus();
    const ui::DispatchTree& tree = window.drawn_dispatch_tree();
    const auto holds = [&](const PaneSlot& pane) {
        return pane.focus.contains_focused(focus, tree);
    };
    if (find_bar_open() && !reading_ && holds(panes_.find_bar)) return KeyboardHolder::FindBar;
    if (history_shown_ && holds(panes_.history)) return KeyboardHolder::History;
    if (side_pane_ == SidePane::Comments && holds(panes_.comments)) {
        return KeyboardHolder::Comments;
    }
    if (side_pane_ == SidePane::ExportAll && holds(panes_.export_all)) {
        return KeyboardHolder::ExportAll;
    }
    if (view_->read(app).focus_handle().is_focused(focus)) {
        return KeyboardHolder::Document;
    }
    if (holds(panes_.outline)) return KeyboardHolder::Outline;
    return KeyboardHolder::Nothing;
}

}  // namespace penloft::app::shell
