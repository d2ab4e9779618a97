// The history pane's checkpoint commands: what the pane asks the window to do to its history at
// the marker. The pane emits them; the window's Shell carries them out. Plain values.
#pragma once

#include <optional>
#include <string>
#include <variant>

#include "penloft/core/model/ulid.h"

namespace penloft::app::shell {

struct HistoryPaneCommand {
    // Continue writing from the step, on a path of its own. `label` is what the notice names;
    // none lets the window make it from the step.
    struct Continue {
        core::Ulid step;
        std::optional<std::string> label;
    };
    struct NameCheckpoint {
        core::Ulid step;
        std::optional<std::string> name;
    };
    // A checkpoint where the marker stands: at a step, or at the present for none.
    struct AddCheckpoint {
        std::optional<core::Ulid> step;
        std::optional<std::string> name;
    };
    struct NamePath {
        core::Ulid path;
        std::string name;
    };
    std::variant<Continue, NameCheckpoint, AddCheckpoint, NamePath> value;
};

}  // namespace penloft::app::shell
