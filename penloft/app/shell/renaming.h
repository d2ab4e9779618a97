// The title bar's name field: a one-line input that stands in for the title while the writer
// renames the document, with the Shell's subscription to it. The Shell owns it; the title bar
// draws it. Main thread only.
#pragma once

#include "ui/core/app.h"
#include "ui/kit/input_state.h"

namespace penloft::app::shell {

struct NameField {
    ui::Entity<ui::InputState> input;
    // Enter commits; dropping the field ends it.
    ui::Subscription entered;
};

}  // namespace penloft::app::shell
