// What a history view shows of one committed change: who made it, where it stands in the
// history, when, and with which message.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "vorn/common/ids.h"
#include "vorn/common/version.h"

namespace vorn {

struct ChangeMeta {
    ID id;                  // of its first op
    Lamport lamport = 0;    // of its first op
    uint32_t len = 0;       // ops, counted in atoms
    int64_t timestamp = 0;  // seconds since the epoch; 0 when times were not recorded
    std::optional<std::string> message;
    Frontiers deps;

    bool operator==(const ChangeMeta&) const = default;
};

}  // namespace vorn
