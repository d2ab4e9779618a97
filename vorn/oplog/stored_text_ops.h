// The text ops of a stored history as the load's block check reads them, kept so that the load
// can replay its texts by ids alone, without decoding the blocks a second time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vorn/common/container_id.h"
#include "vorn/common/ids.h"

namespace vorn {

struct StoredTextOp {
    enum class Kind : uint8_t { Insert, Delete, Style };
    Kind kind = Kind::Insert;
    // Indexes the texts of the op's list.
    uint32_t text = 0;
    ID id;
    // Insert: its place and its characters, `chars` long, at [byte_start, byte_end) of the
    // list's characters. Delete: the place and signed length of its span and its first id.
    int64_t pos = 0;
    int64_t signed_len = 0;
    ID deleted_start;
    uint32_t chars = 0;
    size_t byte_start = 0;
    size_t byte_end = 0;
};

// Text ops with the texts they name and the characters they insert.
struct StoredTextOps {
    std::vector<ContainerID> texts;
    std::vector<StoredTextOp> ops;
    std::string characters;
};

}  // namespace vorn
