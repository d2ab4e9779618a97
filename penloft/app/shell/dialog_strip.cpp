/*
 * Builds a full-width strip whose mouse handlers share the flag `pressed` with a window-wide
 * listener that a child canvas installs. The canvas fills the strip, so the bounds passed from its
 * first callback to its second are the strip's own. The listener only clears the flag, on a press
 * outside those bounds; the strip's handlers set it on a press and turn the next move into a
 * window move.
 */
#include "penloft/app/shell/dialog_strip.h"

#include <any>
#include <variant>

#include "ui/element/canvas.h"
#include "ui/element/div.h"
#include "ui/window/window.h"

namespace penloft::app::shell {

ui::AnyElement dialog_strip(const std::shared_ptr<bool>& pressed) {
    // A press anywhere but on the strip ends the gesture, before anything else hears it.
    auto press_elsewhere = ui::canvas(
        [](ui::Bounds bounds, ui::Window&, ui::App&) { return std::any(bounds); },
        [pressed](ui::Bounds, std::any& drawn, ui::Window& window, ui::App&) {
            const ui::Bounds strip = std::any_cast<ui::Bounds>(drawn);
            window.on_mouse_event([pressed, strip](const ui::InputEvent& event,
                                                   ui::DispatchPhase phase, ui::Window&,
                                                   ui::App&) {
                const auto* down = std::get_if<ui::MouseDown>(&event);
                // The test of `down` must come before its position is read, since get_if gives
                // null for every other kind of event.
                if (phase == ui::DispatchPhase::Capture && down &&
                    !strip.contains(down->position)) {
                    *pressed = false;
                }
            });
        });
    return ui::AnyElement(
        ui::div()
            .id("dialog-title-bar")
            .absolute(ui::Pixels{0}, ui::Pixels{0})
            .w(ui::Fraction{1})
            .h(ui::Pixels{34})
            .occlude()
            .on_mouse_down(ui::MouseButton::left,
                           [pressed](const ui::MouseDown&, ui::Window&, ui::App&) {
                               *pressed = true;
                           })
            .on_mouse_up(ui::MouseButton::left,
                         [pressed](const ui::MouseUp&, ui::Window&, ui::App&) {
                             *pressed = false;
                         })
            .on_mouse_move([pressed](const ui::MouseMove&, ui::Window& window, ui::App&) {
                // Clearing the flag before the move starts makes one press start at most one
                // window move; later moves return here.
                if (!*pressed) return;
                *pressed = false;
                window.start_move();
            })
            .on_click([](const ui::ClickEvent&, ui::Window&, ui::App&) {})
            .child(ui::AnyElement(
                std::move(press_elsewhere).absolute(ui::Pixels{0}, ui::Pixels{0}).size_full())));
}

}  // namespace penloft::app::shell
