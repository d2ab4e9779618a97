/*
 * Carries a saved cursor forward in steps: the container id is followed through its replacements,
 * the index goes through the remote diff of that final container, and its handler is asked for a
 * new stable cursor at the moved index.
 */
#include "vorn/undo/undo_cursor.h"

#include <optional>

#include "vorn/doc/apply_diff.h"

namespace vorn {

namespace {

// With A replaced by B and B by C, A gives C; an id without replacement comes back unchanged. The
// map must have no loop, or the walk would not end.
ContainerID follow_replacements(ContainerID id, const ContainerRemap& replaced) {
    for (auto found = replaced.find(id); found != replaced.end(); found = replaced.find(id))
        id = found->second;
    return id;
}

uint64_t moved_position(const ResolvedDiff* diff, uint64_t pos) {
    if (!diff) return pos;
    if (const auto* list = std::get_if<ListDeltaRope<VornValue>>(diff))
        return list->transform_position(pos);
    if (const auto* text = std::get_if<TextDeltaRope>(diff)) return text->transform_position(pos);
    // Other kinds of diff have no positions to shift.
    return pos;
}

}  // namespace

void transform_undo_cursor(PositionedCursor& cursor, const ContainerDiffBatch& remote,
                           const VornDoc& doc, const ContainerRemap& replaced) {
    const ContainerID id = follow_replacements(cursor.cursor.container, replaced);
    if (!cursor.cursor.id) {
        cursor.cursor.container = id;
        return;
    }
    const uint64_t pos = moved_position(remote.get(id), cursor.position.index);
    cursor.position.index = pos;
    const Side side = cursor.position.side;

    const std::optional<Handler> handler = get_handler(doc, id);
    // The index has already been moved here, while the stable cursor still names its old
    // container.
    if (!handler) return;
    std::optional<Cursor> fresh;
    if (const auto* text = handler->as_text()) {
        fresh = text->get_cursor(pos, side, false);
    } else if (const auto* list = handler->as_list()) {
        fresh = list->get_cursor(pos, side);
    } else if (const auto* movable = handler->as_movable_list()) {
        fresh = movable->get_cursor(pos, side);
    }
    if (fresh) cursor.cursor = std::move(*fresh);
}

}  // namespace vorn
