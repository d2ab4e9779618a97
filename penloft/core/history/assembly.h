// The assembly of a history from its stored parts (the binary file's chunks or a legacy
// bundle's history file): dangling and repeated paths are dropped, a trunk is made when none is
// left, stray steps move onto it. Plain functions.
#pragma once

#include <expected>
#include <optional>
#include <string_view>
#include <vector>

#include "penloft/core/history/history.h"

namespace penloft::core {

struct StoredHistory {
    std::optional<Ulid> current_path;
    std::optional<vorn::Frontiers> saved_version;
    std::vector<Step> steps;
    std::vector<Path> paths;
    // The stored history carries a list of checkpoints (legacy bundles only).
    bool legacy = false;
};

// A legacy history from before histories held steps: it cannot be converted.
struct LegacyCheckpoints {
    static constexpr std::string_view text =
        "these checkpoints were written before a history held steps, and cannot be read";
    std::string_view message() const { return text; }
    bool operator==(const LegacyCheckpoints&) const = default;
};

namespace checkpoint {
// Refuses only a legacy list of checkpoints without steps; repairs everything else silently.
std::expected<History, LegacyCheckpoints> read_legacy(StoredHistory parts);
}  // namespace checkpoint

}  // namespace penloft::core
