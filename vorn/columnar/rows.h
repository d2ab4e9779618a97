// Row types of the engine's columnar records, one field per column. What the rows mean beyond
// their widths belongs to the states and change blocks that write them. Plain values.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "vorn/common/bytes.h"
#include "vorn/common/internal_string.h"
#include "vorn/common/value.h"

namespace vorn::columnar {

// A list state's item ids.
struct ListIdRow {
    uint64_t peer_index;
    int32_t counter;
    int32_t lamport_offset;  // lamport minus counter
    bool operator==(const ListIdRow&) const = default;
};

// A position key stored as the length it shares with the previous key and the bytes after.
// `rest` is borrowed: from the caller's key when writing, from the input when reading.
struct PositionRow {
    uint64_t common_prefix;
    ByteSpan rest;
    friend bool operator==(const PositionRow& a, const PositionRow& b) {
        return a.common_prefix == b.common_prefix &&
               std::equal(a.rest.begin(), a.rest.end(), b.rest.begin(), b.rest.end());
    }
};

// One element of a rich-text state: length > 0 is text, 0 a style start, -1 a style end.
struct TextSpanRow {
    uint64_t peer_index;
    int32_t counter;
    int32_t lamport_offset;
    int32_t length;
    bool operator==(const TextSpanRow&) const = default;
};

// The style of one style start: its key (an index into the record's keys), value and info.
struct StyleMarkEntry {
    uint64_t key_index;
    VornValue value;
    uint8_t info;
    bool operator==(const StyleMarkEntry&) const = default;
};

// An operation of a change block; the change-block format gives the fields their meaning.
struct OpRow {
    uint32_t container;
    int32_t property;
    uint8_t value_kind;
    uint32_t length;
    bool operator==(const OpRow&) const = default;
};

struct DeleteStartRow {
    uint64_t peer_index;
    int32_t counter;
    int64_t length;
    bool operator==(const DeleteStartRow&) const = default;
};

struct TreeNodeIdRow {
    uint64_t peer_index;
    int32_t counter;
    bool operator==(const TreeNodeIdRow&) const = default;
};

struct TreeNodeRow {
    uint64_t parent;  // 0 top level, 1 deleted, n + 2 the node of row n
    uint64_t peer_index;
    int32_t counter;
    int32_t lamport_offset;
    uint64_t position;  // index into the record's positions
    bool operator==(const TreeNodeRow&) const = default;
};

// A movable-list item that has an element, and how many element-less items follow it.
struct MovableItemRow {
    uint64_t invisible_after;
    bool item_is_element;
    bool element_is_last_set;
    bool operator==(const MovableItemRow&) const = default;
};

struct MovableItemIdRow {
    uint64_t peer_index;
    int32_t counter;
    int32_t lamport_offset;
    bool operator==(const MovableItemIdRow&) const = default;
};

// An id by peer and lamport.
struct MovableIdRow {
    uint64_t peer_index;
    uint32_t lamport;
    bool operator==(const MovableIdRow&) const = default;
};

}  // namespace vorn::columnar
