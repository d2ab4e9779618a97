// Whether the state at a version holds a style's start without its end. A style's end is the op
// right after its start, so only a peer's last op of a version can leave a style open: a version
// that a partial import, a checkout or an export stops there.
#pragma once

#include <optional>

#include "vorn/common/version.h"
#include "vorn/oplog/oplog.h"

namespace vorn {

// The op at `id` is a style's start (whose end is the op at the next counter).
bool is_style_start(OpLog& oplog, ID id);

// The style start that is some peer's last op in `vv`, if any.
std::optional<ID> open_style_start(OpLog& oplog, const VersionVector& vv);

// True when some peer's last op in `vv` is a style's start. Stored text states carry no start
// anchor without its end, so a snapshot at such a version leaves its state section out and the
// loader computes the state from the history. Runs under the op log's lock, held by the caller.
bool ends_inside_a_style(OpLog& oplog, const VersionVector& vv);

}  // namespace vorn
