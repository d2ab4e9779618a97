// What opens a popover or a dropdown menu when clicked, and what the two tell their owner when they
// open or close. Main thread only.
#pragma once

#include <functional>
#include <variant>

#include "ui/element/element.h"
#include "ui/kit/button.h"

namespace ui {

// Any element, or a button, which is drawn selected while what it opens is open.
using PopupTrigger = std::variant<AnyElement, Button>;

// Told `true` once the popup has opened and `false` once it has closed, however that came about
// (the trigger, Escape, a press outside, a chosen entry or the owner's open flag), after the update
// that did it has ended, so that the owner may update the view being drawn.
using OpenChangeHandler = std::function<void(bool open, Window&, App&)>;

namespace detail {

AnyElement trigger_element(PopupTrigger trigger, bool open);

// Queues `handler` (when set) with `open`, to run in `window` after the current update.
void report_open_change(const OpenChangeHandler& handler, bool open, Window& window, App& app);

}  // namespace detail
}  // namespace ui
