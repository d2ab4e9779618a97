// The reader of the JSON document file: its text into a Loaded, every id text through one new
// id map, checkpoint states rebuilt from their deltas. Draws ULIDs from the clock; any thread.
#pragma once

#include <cstdint>
#include <expected>
#include <string_view>

#include "penloft/core/format/errors.h"
#include "penloft/core/format/loaded.h"

namespace penloft::core::file {

// What a read may build beyond the text it was given.
struct ReadLimits {
    // The checkpoint states rebuilt from deltas, in bytes, may add up to this plus so many
    // bytes for each byte of the file. A file our writer made never nears it: its deltas stop
    // a chain after 19, so only states made from one parent by the dozen could.
    uint64_t rebuilt_state_bytes = uint64_t{64} << 20;
    uint64_t rebuilt_state_bytes_per_file_byte = 32;
};

std::expected<Loaded, JsonFileError> read_json(std::string_view text, ReadLimits limits = {});

}  // namespace penloft::core::file
