// Which movable list holds an element, and where, for the list's diffs. Element ids do not name
// their list, and a forged move or set may name an element of another list, one that no insert
// made, or one its author had not seen: the element belongs to the list whose insert made it, or
// to the list that holds it at the shallow root, and only a move made after its insert places
// it. Used with the op log held.
#pragma once

#include <optional>

#include "vorn/common/container_idx.h"
#include "vorn/common/ids.h"
#include "vorn/common/version.h"
#include "vorn/oplog/oplog.h"

namespace vorn {

// Whether an insert of `list` in the version, or `list` at the shallow root, made the element.
// Takes the history mutex and the root store's itself.
bool list_has_element(OpLog& oplog, ContainerIdx list, IdLp elem, const VersionVector& vv);

// The op that last placed the element at the version, as the history cache reads it, but
// counting only moves whose author had seen the element's insert; none when the element does
// not exist there. The caller holds the history mutex.
std::optional<ElementPositionOp> placing_op_at(OpLog& oplog, IdLp elem, const VersionVector& vv);

}  // namespace vorn
