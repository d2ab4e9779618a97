// UpdateState: the content of "updates.json": the installation's random identifier, the local
// day of the last successful check, and any further keys, carried over unchanged. Plain value;
// read and saved on the main thread.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "penloft/app/updates/uuid.h"
#include "penloft/core/format/json_value.h"

namespace penloft::app::updates {

struct UpdateState {
    // Absent when there is no data folder: then nothing is ever written.
    std::optional<std::filesystem::path> path;
    std::optional<std::string> last_check;
    // Every other top-level key with its value, in the file's order.
    std::vector<std::pair<std::string, core::format::JsonValue>> extra;
    Uuid install_id;
};

// The file's text as a state, or nothing when it breaks a reading rule: "install_id" missing or
// not a UUID, "last_check" not a string or null, either key twice, anything after the object.
std::optional<UpdateState> read_state(std::string_view text);

// The pretty JSON text that save_state writes.
std::string state_text(const UpdateState& state);

// Replaces the file with state_text; does nothing without a path; failures are silent.
void save_state(const UpdateState& state);

// The state at `path` as read, or a fresh one (a new identifier, no last check) saved at once
// when the file is missing or unreadable.
UpdateState load_state(std::optional<std::filesystem::path> path);

}  // namespace penloft::app::updates
