// The text ops of a stored history as the load's block check reads them, kept so that the load
// can replay its texts by ids alone, without decoding the blocks a second time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vorn/common/container_id.h"
#include "vorn/common/ids.h"
#include "vorn/common/version.h"

namespace vorn {

struct StoredTextOp {
    enum class Kind : uint8_t { Insert, Delete, StyleStart, StyleEnd };
    Kind kind = Kind::Insert;
    // Indexes the texts of the op's list.
    uint32_t text = 0;
    ID id;
    // Insert: its place and its characters, `chars` long, at [byte_start, byte_end) of the
    // list's characters. Delete: the place and signed length of its span and its first id.
    // StyleStart: the start of its range at `pos` and the end at `signed_len`.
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

// A change that writes to a text, in a history whose edits were not all made one after another.
struct StoredTextChange {
    PeerID peer = 0;
    // Of its first op, and the counter of its first op.
    Lamport lamport = 0;
    Counter counter = 0;
    // The version it was made at.
    VersionVector version;
    // Its text ops run from here to the next change's first, or the end of the ops.
    size_t first_op = 0;
};

// A stored history's text ops, each change's after those of every change it depends on. With
// the changes that hold them when some edits were concurrent; none when each change depends on
// the one before it alone.
struct StoredTextHistory {
    StoredTextOps ops;
    std::vector<StoredTextChange> changes;
};

}  // namespace vorn
