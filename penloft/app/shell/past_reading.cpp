/*
 * Builds the reading pane from a canvas that lays out and paints the text, inside a container that
 * listens to the wheel. Layout and paint share one ReadingState, which their captured pointers
 * keep alive. The scroll offset is only handed in; the wheel handler asks the caller to change it.
 */
#include "penloft/app/shell/past_reading.h"

#include <any>
#include <utility>

#include "ui/element/canvas.h"
#include "ui/element/div.h"
#include "ui/element/wheel_scroll.h"

namespace penloft::app::shell {

ui::AnyElement past_reading_pane(std::shared_ptr<const canvas::reading::Reading> reading,
                                 std::shared_ptr<canvas::reading::ReadingState> state,
                                 const canvas::ElementStyle& style, float scroll,
                                 std::function<void(float, ui::App&)> scroll_by) {
    // Another face or version drops what was shaped for the last one.
    if (!(state->style == style) || state->reading != reading) {
        state->style = style;
        state->cache = {};
    }
    // Replaced only after the comparison above, which needs the reading from the previous call.
    state->reading = std::move(reading);
    state->scroll = scroll;
    auto element =
        ui::canvas(
            [state](ui::Bounds bounds, ui::Window& window, ui::App&) {
                return std::any(canvas::reading::layout(*state, bounds, window.text_system()));
            },
            [state](ui::Bounds bounds, std::any& laid, ui::Window& window, ui::App&) {
                canvas::reading::paint(
                    *state, std::any_cast<canvas::reading::ReadingLayout&>(laid), bounds, window);
            })
            .size_full();
    return ui::AnyElement(ui::div().id("reading-pane").size_full().min_w(ui::Pixels{0}).on_scroll_wheel(
        [scroll_by = std::move(scroll_by)](const ui::Wheel& wheel, ui::Window&, ui::App& app) {
            // The sign is flipped so that positive means down the text: a delta of -3 lines asks
            // for 3 * kPixelsPerLine pixels, while pixel deltas are not scaled.
            scroll_by(-wheel.delta.y * (wheel.delta.in_pixels ? 1 : ui::kPixelsPerLine), app);
        }).child(
        ui::AnyElement(ui::div().id(canvas::reading::kElementId).size_full().child(
            ui::AnyElement(std::move(element))))));
}

}  // namespace penloft::app::shell
