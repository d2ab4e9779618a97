// The pane's state and the operations that move its view: history pushes, band commands, the
// wheel, pans, pinches, layouts and time scales.
#include "penloft/app/history_pane/history_pane.h"

#include "penloft/app/history_pane/shown_names.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

namespace penloft::app::history_pane {

namespace {

namespace map = shared::history_map;

// Changes smaller than this (2^-23) are rounding, not zooming.
constexpr float kZoomEpsilon = 1.1920929e-7F;
// Wheel travel that makes one step of the time scale; deltas of 25, 25 and 25 add up to 75, which
// is one step with 15 carried over.
constexpr float kWheelStep = 60;

}  // namespace

// The options stand in the order of kTimeScales, because selected_scale uses the chosen index to
// look the scale up there. Index 1 starts the Timeline on Day.
HistoryPane::HistoryPane(ui::Context<HistoryPane>& cx)
    : focus_(ui::FocusHandle::create()),
      scale_select_(ui::SelectState::make(cx.app(), {"Hour", "Day", "Week", "Month", "Year"},
                                          size_t{1})) {
    scale_select_.update(cx.app(), [](ui::SelectState& select, auto&) {
        select.set_placeholder("Resolution");
    });
}

ui::Entity<HistoryPane> HistoryPane::create(ui::App& app) {
    return app.new_entity<HistoryPane>([](ui::Context<HistoryPane>& cx) { return HistoryPane(cx); });
}

map::TimeScale HistoryPane::selected_scale(const ui::App& app) const {
    const auto& select = scale_select_.read(app);
    if (const auto index = select.selected_index(); index && *index < std::size(map::kTimeScales)) {
        return map::kTimeScales[*index];
    }
    return map::TimeScale::Day;
}

// Slot 0 of scroll_ and requests_ belongs to the Overview, so a scale's value is shifted by one:
// Hour (0) uses slot 1 and Year (4) slot 5.
size_t HistoryPane::timeline_scale(const ui::App& app) const {
    if (layout_ == PaneLayout::Overview) return 0;
    return static_cast<size_t>(selected_scale(app).value()) + 1;
}

size_t HistoryPane::view_index(const ui::App& app) const {
    return timeline_scale(app);
}

// A marker whose cell has no frame in the drawn map counts as off the present, just like one on a
// past frame.
bool HistoryPane::shows_return_to_now() const {
    if (!drawn_->drawn) return false;
    if (moved_) return true;
    if (!marker_) return false;
    const map::MapFrame* frame = drawn_->frame_at(*marker_);
    return frame == nullptr || !frame->current;
}

void HistoryPane::receive_history(std::shared_ptr<const core::HistoryView> view,
                                  ui::Context<HistoryPane>& cx) {
    // The marker is judged against the map last drawn, the one its cell refers to, before the new
    // history goes in. On the current frame it is dropped, so that it follows the present;
    // anywhere else it stays and holds back the refit, even if the view was never moved.
    bool refit = !moved_;
    if (marker_) {
        const map::MapFrame* frame = drawn_->frame_at(*marker_);
        if (frame != nullptr && frame->current) {
            marker_.reset();
        } else {
            refit = false;
        }
    }
    history_ = std::move(view);
    shown_history_ = history_ ? with_shown_names(*history_) : nullptr;
    if (refit) requests_[view_index(cx.app())] = ViewRequest::Fit;
    cx.notify();
}

void HistoryPane::run_band_command(BandCommand command, ui::Context<HistoryPane>& cx) {
    const float half = drawn_->bounds.size.width / 2;
    const size_t view = view_index(cx.app());
    switch (command) {
    case BandCommand::Now: {
        const DrawnCell drawn = drawn_;
        // Only the first current frame found takes the marker. With none, the marker stays put,
        // but the view is still centred and moved_ cleared.
        for (uint32_t t = 0; t < drawn->shared_tracks->size(); ++t) {
            const auto& frames = (*drawn->shared_tracks)[t].frames;
            const auto current = std::ranges::find_if(frames, &map::MapFrame::current);
            if (current == frames.end()) continue;
            place_marker({t, static_cast<uint32_t>(current - frames.begin())}, cx);
            break;
        }
        moved_ = false;
        requests_[view] = ViewRequest::Centre;
        cx.notify();
        return;
    }
    case BandCommand::Centre:
        requests_[view] = ViewRequest::Centre;
        cx.notify();
        return;
    case BandCommand::Fit:
        // Fit resets the zoom but leaves moved_ alone, so a view moved by hand still isn't
        // refitted by later history pushes.
        zoom_ = 1.0F;
        requests_[view] = ViewRequest::Fit;
        cx.notify();
        return;
    case BandCommand::ZoomIn:
        zoom_to(zoom_ * 1.25F, half, cx);
        return;
    case BandCommand::ZoomOut:
        zoom_to(zoom_ / 1.25F, half, cx);
        return;
    }
}

bool HistoryPane::zoom_to(float wanted, float keep, ui::Context<HistoryPane>& cx) {
    const float zoom = std::min(kMaxZoom, std::max(kMinZoom, wanted));
    if (!std::isfinite(zoom) || std::abs(zoom - zoom_) < kZoomEpsilon) return false;
    // Set only past the check above, so zooming against a limit doesn't count as moving the view.
    moved_ = true;
    // The map point at `keep` stays where it is.
    scroll_[0] = zoom / zoom_ * (scroll_[0] + keep) - keep;
    // Replaced last, because the scroll above needs the old zoom. Going from zoom 1 to 2 with keep
    // 100 and scroll 50 gives 2 * 150 - 100 = 200: the point at 150 is now at 300, still 100 into
    // the view.
    zoom_ = zoom;
    cx.notify();
    return true;
}

void HistoryPane::clear_marker(ui::Context<HistoryPane>& cx) {
    marker_.reset();
    cx.notify();
}

void HistoryPane::focus(ui::Window& window, ui::Context<HistoryPane>& cx) {
    focus_.focus(window.focus());
    cx.notify();
}

void HistoryPane::focus_and_follow(bool follow, ui::Window& window,
                                   ui::Context<HistoryPane>& cx) {
    if (follow) {
        requests_[view_index(cx.app())] = ViewRequest::Fit;
        cx.notify();
    }
    focus(window, cx);
}

void HistoryPane::on_wheel(const WheelInput& wheel, ui::Context<HistoryPane>& cx) {
    if (wheel.zoom) {
        // An amount of -50 zooms by 1.25 and 50 by 0.75; from 200 up the factor is zero or
        // negative, and zoom_to holds the result at kMinZoom.
        zoom_to((1 - wheel.amount / 200) * zoom_, wheel.x, cx);
        return;
    }
    if (wheel.scale_step) {
        if (wheel.gesture_start) wheel_rest_ = 0;
        // A wheel that reports lines steps once per event, however large its delta, and leaves no
        // remainder behind.
        if (wheel.in_lines) {
            wheel_rest_ = 0;
            if (wheel.delta_y != 0) step_scale(wheel.delta_y > 0, cx);
            return;
        }
        wheel_rest_ += wheel.delta_y;
        // One large delta can take several steps: 150 makes two and leaves 30. The remainder keeps
        // its sign, so turning back has to undo it first.
        while (std::abs(wheel_rest_) >= kWheelStep) {
            const bool finer = wheel_rest_ > 0;
            step_scale(finer, cx);
            wheel_rest_ += finer ? -kWheelStep : kWheelStep;
        }
        return;
    }
    moved_ = true;
    const size_t view = view_index(cx.app());
    float scroll = scroll_[view] + wheel.amount;
    // The Timeline stays within its content, while the Overview scrolls freely. The inner max
    // keeps the upper bound from falling below zero when the content is narrower than the view,
    // which std::clamp does not allow.
    if (layout_ == PaneLayout::Timeline) {
        scroll = std::clamp(scroll, 0.0F,
                            std::max(0.0F, wheel.content_width - wheel.bounds_width));
    }
    scroll_[view] = scroll;
    cx.notify();
}

void HistoryPane::step_scale(bool finer, ui::Context<HistoryPane>& cx) {
    const int now = selected_scale(cx.app()).value();
    const int next = std::clamp(now + (finer ? -1 : 1), 0, 4);
    // At Hour or Year a further step ends here, so it doesn't refit the view.
    if (next == now) return;
    choose_time_scale(map::kTimeScales[next], cx);
}

void HistoryPane::choose_time_scale(map::TimeScale scale, ui::Context<HistoryPane>& cx) {
    // The scale is selected first because view_index reads it: the Fit must land in the new
    // scale's slot.
    select_time_scale(scale, cx);
    requests_[view_index(cx.app())] = ViewRequest::Fit;
    cx.notify();
}

void HistoryPane::settle_view(float scroll, ui::Context<HistoryPane>& cx) {
    const size_t view = view_index(cx.app());
    // A scroll is accepted only while a request is pending, and accepting it clears the request.
    // Later layouts therefore can't overwrite the writer's own scrolling or keep notifying.
    if (requests_[view] == ViewRequest::None) return;
    requests_[view] = ViewRequest::None;
    scroll_[view] = scroll;
    cx.notify();
}

void HistoryPane::select_time_scale(map::TimeScale scale, ui::Context<HistoryPane>& cx) {
    scale_select_.update(cx.app(), [&](ui::SelectState& select, auto& scx) {
        select.set_selected(static_cast<size_t>(scale.value()), scx);
    });
}

void HistoryPane::toggle_layout(std::span<const bool> states, PaneLayout shown,
                                ui::Context<HistoryPane>& cx) {
    const bool showed[] = {shown == PaneLayout::Overview, shown == PaneLayout::Timeline};
    // The item whose state differs from what was shown is the one pressed. With the Overview
    // shown, {true, true} picks the Timeline; {false, false} picks the Overview again, which
    // set_layout ignores.
    for (size_t i = 0; i < std::min<size_t>(states.size(), 2); ++i) {
        if (states[i] == showed[i]) continue;
        set_layout(i == 0 ? PaneLayout::Overview : PaneLayout::Timeline, cx);
        return;
    }
}

void HistoryPane::set_layout(PaneLayout layout, ui::Context<HistoryPane>& cx) {
    if (layout_ == layout) return;
    // Assigned before view_index is called, so that the Fit goes to the layout being opened.
    layout_ = layout;
    requests_[view_index(cx.app())] = ViewRequest::Fit;
    cx.notify();
}

void HistoryPane::start_pan(float x, ui::Context<HistoryPane>& cx) {
    pan_from_ = x;
    cx.notify();
}

bool HistoryPane::pan_to(float x, float content_width, float view_width,
                         ui::Context<HistoryPane>& cx) {
    if (!pan_from_) return false;
    const float previous = *pan_from_;
    // Each move counts from the previous one, not from the start of the drag: going from 100 to
    // 130 lowers the scroll by 30. It advances even when the scroll is clamped, so dragging back
    // from an edge takes effect at once.
    pan_from_ = x;
    moved_ = true;
    const size_t view = view_index(cx.app());
    float scroll = previous - x + scroll_[view];
    if (layout_ == PaneLayout::Timeline) {
        scroll = std::clamp(scroll, 0.0F, std::max(0.0F, content_width - view_width));
    }
    scroll_[view] = scroll;
    cx.notify();
    return true;
}

void HistoryPane::end_pan(ui::Context<HistoryPane>& cx) {
    if (!pan_from_) return;
    pan_from_.reset();
    cx.notify();
}

// Needs no start_pan and leaves pan_from_ untouched.
void HistoryPane::pan_back(float by, float content_width, float view_width,
                           ui::Context<HistoryPane>& cx) {
    moved_ = true;
    const size_t view = view_index(cx.app());
    float scroll = scroll_[view] - by;
    if (layout_ == PaneLayout::Timeline) {
        scroll = std::clamp(scroll, 0.0F, std::max(0.0F, content_width - view_width));
    }
    scroll_[view] = scroll;
    cx.notify();
}

void HistoryPane::pinch_zoom(float delta, float x, ui::Context<HistoryPane>& cx) {
    zoom_to((delta + 1) * zoom_, x, cx);
}

void HistoryPane::set_hovered(std::optional<core::Ulid> step, ui::Context<HistoryPane>& cx) {
    if (hovered_ == step) return;
    hovered_ = step;
    cx.notify();
}

void HistoryPane::grab_on(std::string_view key, ui::Context<HistoryPane>& cx) {
    // Repeats of a key already held stop here without notifying.
    if (key != "space" || grab_) return;
    grab_ = true;
    cx.notify();
}

void HistoryPane::grab_off(std::string_view key, ui::Context<HistoryPane>& cx) {
    if (key != "space" || !grab_) return;
    // A pan under way goes on after the key is released; end_pan or focus_left finishes it.
    grab_ = false;
    cx.notify();
}

void HistoryPane::focus_left(ui::Context<HistoryPane>& cx) {
    if (!grab_ && !pan_from_) return;
    grab_ = false;
    pan_from_.reset();
    cx.notify();
}

vorn::Frontiers HistoryPane::current_version() const {
    if (history_ && history_->current_step) return history_->current_step->version;
    return {};
}

std::optional<std::string> HistoryPane::full_checkpoint_name(const core::Ulid& step) const {
    if (!history_) return std::nullopt;
    // Searches history_, since shown_history_ holds cut names. A listing of the step without a
    // checkpoint doesn't end the search.
    for (const auto& [path, steps] : history_->steps_by_path) {
        for (const core::Step& listed : steps) {
            if (listed.id == step && listed.checkpoint) return listed.checkpoint->name;
        }
    }
    return std::nullopt;
}

std::optional<std::string> HistoryPane::full_path_name(const core::Ulid& path) const {
    if (!history_) return std::nullopt;
    for (const core::Path& listed : history_->paths)
        if (listed.id == path) return listed.name;
    return std::nullopt;
}

}  // namespace penloft::app::history_pane
