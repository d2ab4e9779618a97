// Stable cursors: a position in a text, list or movable list named by the element at it and the
// side of that element it lies on, so that it survives edits before it. Plain values; encoding
// and decoding touch no shared data.
#pragma once

#include <cstdint>
#include <optional>

#include "vorn/common/bytes.h"
#include "vorn/common/container_id.h"
#include "vorn/common/debug.h"
#include "vorn/common/ids.h"

namespace vorn {

enum class Side : int8_t { Left = -1, Middle = 0, Right = 1 };

void debug_fmt(DebugOut& out, Side side);

struct Cursor {
    // The element at the position when the cursor was made; none at the end of the container
    // or in an empty one.
    std::optional<ID> id;
    ContainerID container;
    Side side;
    // The index the cursor was made at; the container's length for a cursor without anchor.
    uint64_t origin_pos;

    // Byte form (varints are LEB128, counters zigzag):
    //   anchor: 0, or 1 then peer varint and counter varint
    //   container: 0 then name length and UTF-8 name, or 1 then peer varint and counter varint
    //   container kind byte: Text 0, Map 1, List 2, MovableList 3, Tree 4, Counter 5, an
    //     unknown kind its own number
    //   side + 1 as a varint, then origin_pos as a varint
    Bytes encode() const;
    // Fails on truncated input, an anchor tag other than 0 or 1 (BadOption), overlong varints
    // (BadVarint), a name that is not UTF-8 (BadUtf8), and a container form above 1, a side
    // above 2 or a container of a kind that has no cursors (map, tree, counter)
    // (DeserializeCustom). Bytes after the record are ignored.
    [[nodiscard]] static SerialResult<Cursor> decode(ByteSpan bytes);

    bool operator==(const Cursor&) const = default;
};

void debug_fmt(DebugOut& out, const Cursor& cursor);

// The cursor for `pos` in `container`, once the caller has looked up the container's length
// `len` (elements, or Unicode scalar values of a text) and the ID of the element at `pos`, if
// any. An empty container gives an anchorless cursor at 0 (Middle becomes Left); a position at
// or past the end gives an anchorless Right cursor at the length; otherwise the cursor is
// anchored at `element`, and there is none without it.
std::optional<Cursor> cursor_at(const ContainerID& container, uint64_t pos, Side side, uint64_t len,
                                std::optional<ID> element);

}  // namespace vorn
