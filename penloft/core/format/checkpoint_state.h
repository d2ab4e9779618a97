// Checkpoint state texts and the deltas that store one against its parent's: the compact
// {"structure","configuration"} text of a checkpoint's document, and prefix, replacement and
// suffix counted in UTF-16 code units. Pure functions; any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "penloft/core/format/id_map.h"
#include "penloft/core/model/document.h"

namespace penloft::core::file {

struct StateDelta {
    // Code units kept from the start and from the end of the parent's text.
    uint64_t p = 0;
    uint64_t s = 0;
    // What stands between them.
    std::string r;
    bool operator==(const StateDelta&) const = default;
};

// The state text of `state`: its tree without comments or marks and its configuration.
std::string state_text(const Document& state, const IdMap& ids);

// A delta that gives `next` back from `parent` exactly; it never splits a surrogate pair.
StateDelta state_delta(std::string_view parent, std::string_view next);

// The text `delta` makes of `parent`: p and s clamped to the parent, an unpaired surrogate
// left by the cut read as U+FFFD.
std::string apply_delta(std::string_view parent, const StateDelta& delta);

// Code units of `utf8` in UTF-16.
uint64_t utf16_length(std::string_view utf8);

}  // namespace penloft::core::file
