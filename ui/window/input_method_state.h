// What the input method is told of the element holding the keyboard, so that its candidate
// window sits at the caret and it can read the text it composes into. Plain values.
#pragma once

#include <cstddef>
#include <string>

#include "ui/core/geometry.h"
#include "ui/element/input_handler.h"

namespace ui {

struct InputMethodState {
    // The text around the caret, without any text being composed.
    std::string surrounding_text;
    // The caret and the selection's other end, in UTF-16 units of `surrounding_text`, as input
    // methods count.
    size_t cursor = 0;
    size_t anchor = 0;
    // The caret, in window coordinates.
    Bounds cursor_rectangle;
    InputHints hints;
    friend bool operator==(const InputMethodState&, const InputMethodState&) = default;
};

}  // namespace ui
