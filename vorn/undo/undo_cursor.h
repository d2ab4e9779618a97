// Bringing a cursor saved with an undo step up to date before it is handed back: its container
// followed to the one that replaced it, its position carried past the remote changes since,
// and a fresh stable cursor made there. Any thread holding a document handle and none of its
// locks.
#pragma once

#include "vorn/doc/vorn_doc.h"
#include "vorn/handler/movable_list_handler.h"
#include "vorn/undo/container_diff_batch.h"
#include "vorn/undo/undo_stack.h"

namespace vorn {

// A cursor without anchor only follows its container. A container the document no longer
// holds, or a position no cursor can be made at, keeps the old stable cursor beside the moved
// position.
void transform_undo_cursor(PositionedCursor& cursor, const ContainerDiffBatch& remote,
                           const VornDoc& doc, const ContainerRemap& replaced);

}  // namespace vorn
