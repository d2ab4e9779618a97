// Where a stable cursor stands now in its text, list or movable list, also when the element it
// was anchored to has been deleted since. Any thread holding a document handle, holding none
// of the document's locks.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "vorn/common/container_idx.h"
#include "vorn/common/cursor.h"
#include "vorn/common/debug.h"
#include "vorn/common/display.h"
#include "vorn/common/ids.h"
#include "vorn/common/result.h"
#include "vorn/doc/vorn_doc.h"
#include "vorn/oplog/oplog.h"

namespace vorn {

enum class CursorError : uint8_t { ContainerDeleted = 0, HistoryCleared = 1, IdNotFound = 2 };

std::string to_string(CursorError error);
void debug_fmt(DebugOut& out, CursorError error);

struct ResolvedPosition {
    // In the container's unit: Unicode scalar values of a text, elements of a list, visible
    // elements of a movable list.
    uint64_t index = 0;
    Side side = Side::Middle;
    bool operator==(const ResolvedPosition&) const = default;
};

struct CursorResolution {
    // A cursor for the resolved position, when the old one no longer names it.
    std::optional<Cursor> refreshed;
    ResolvedPosition position;
};

// The cursor's current position. An anchor still present is read off the state without
// committing anything; otherwise the open transaction is committed and the anchor's latest
// delete located in the history, from where the container alone is replayed.
[[nodiscard]] Result<CursorResolution, CursorError> cursor_position(const VornDoc& doc,
                                                                    const Cursor& cursor);

// Where each of `ids`, characters of the text `text`, stands now: what cursor_position answers
// for a Middle cursor at it, none where it would fail. Present ones are read off the state in one
// walk of the text; for the deleted, the history is searched once and each replay of the text
// serves every id it can place.
[[nodiscard]] Result<std::vector<std::optional<ResolvedPosition>>, CursorError> text_positions(
    const VornDoc& doc, const ContainerID& text, std::span<const ID> ids);

struct DeleteOfAnchor {
    PeerID peer = 0;
    Counter counter = 0;
    // A move of the element on a movable-list item, not a delete.
    bool moved = false;
    bool operator==(const DeleteOfAnchor&) const = default;
};

// The op of the container that removed `anchor` last: a list delete over it or, on a movable
// list, a move of the element that sat on it; greatest lamport, then greatest peer. Searches
// every change that the anchor's own version does not include.
std::optional<DeleteOfAnchor> find_latest_delete(OpLog& oplog, ID anchor, ContainerIdx container);
// The same for each of `anchors`, characters of a text, in one search: deletes only, as a text
// has no moves of its elements.
std::vector<std::optional<DeleteOfAnchor>> find_latest_deletes(OpLog& oplog,
                                                               std::span<const ID> anchors,
                                                               ContainerIdx container);

}  // namespace vorn

template <>
struct fmt::formatter<vorn::CursorError> : vorn::DisplayFormatter<vorn::CursorError> {};
