// Which movable list holds an element, for the list's diffs. Element ids do not name their list,
// and a forged move or set may name an element of another list or one that no insert made: the
// element belongs to the list whose insert made it, or to the list that holds it at the shallow
// root. Used with the op log held; takes the history mutex and the root store's itself.
#pragma once

#include "vorn/common/container_idx.h"
#include "vorn/common/ids.h"
#include "vorn/common/version.h"
#include "vorn/oplog/oplog.h"

namespace vorn {

// Whether an insert of `list` in the version, or `list` at the shallow root, made the element.
bool list_has_element(OpLog& oplog, ContainerIdx list, IdLp elem, const VersionVector& vv);

}  // namespace vorn
