/*
 * Fetches the last op of each peer in a version vector from the op log and tests whether its
 * content is a style's start.
 */
#include "vorn/encoding/half_style.h"

#include "vorn/common/list_op.h"

namespace vorn {

bool is_style_start(OpLog& oplog, ID id) {
    const std::optional<BlockOpRef> found = oplog.change_store().find_change_index(id);
    if (!found) return false;
    const ListOpContent* content = found->op().content.get<ListOpContent>();
    return content && content->get<ListOpContent::StyleStart>();
}

std::optional<ID> open_style_start(OpLog& oplog, const VersionVector& vv) {
    // `end` is exclusive: 5 means the last op is 4, and 0 means the peer has none.
    for (const auto& [peer, end] : vv)
        if (end > 0 && is_style_start(oplog, ID{peer, end - 1})) return ID{peer, end - 1};
    return std::nullopt;
}

bool ends_inside_a_style(OpLog& oplog, const VersionVector& vv) {
    return open_style_start(oplog, vv).has_value();
}

}  // namespace vorn
