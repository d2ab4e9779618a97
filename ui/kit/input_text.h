// The line of an Input: shapes the text (or the placeholder), scrolls it to keep the caret in
// sight, paints the selection, the composed text's underline, the text and the caret, and hands
// the input method the state's handler while the input holds the keyboard. Main thread only.
#pragma once

#include "ui/element/canvas.h"
#include "ui/kit/input_state.h"

namespace ui::detail {

Canvas input_text(Entity<InputState> state);

}  // namespace ui::detail
