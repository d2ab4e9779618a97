// Readers of the checkpoint history of a JSON document file, its ids still texts and its states
// not yet parsed. Pure functions; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "penloft/core/format/checkpoint_state.h"
#include "penloft/core/format/json_value.h"
#include "penloft/core/format/record_reader.h"

namespace penloft::core::format {

struct WireCheckpoint {
    std::string id;
    std::optional<std::string> parent_id;
    // Milliseconds since 1970-01-01T00:00:00Z.
    int64_t timestamp = 0;
    std::optional<std::string> name;
    std::string excerpt;
    bool auto_made = false;
    std::optional<std::string> state;
    std::optional<file::StateDelta> delta;
};

struct WireHistory {
    std::vector<WireCheckpoint> checkpoints;
    std::optional<std::string> current_id;
};

// None for null.
Read<std::optional<WireHistory>> read_history(const JsonValue& value);

}  // namespace penloft::core::format
