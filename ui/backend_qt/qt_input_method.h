// Answers Qt's input-method queries from what the framework tells of the element holding the
// keyboard. Main thread only.
#pragma once

#include <optional>

#include "ui/window/input_method_state.h"

class QInputMethodQueryEvent;

namespace ui::backend_qt {

// Sets every value `query` asks for that the state gives; with no state, input methods are
// told they are not wanted.
void answer_input_method_query(QInputMethodQueryEvent& query,
                               const std::optional<InputMethodState>& state);

}  // namespace ui::backend_qt
