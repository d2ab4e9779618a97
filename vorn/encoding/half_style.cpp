#include "vorn/encoding/half_style.h"

#include "vorn/encoding/shallow_root.h"

namespace vorn {

bool ends_inside_a_style(OpLog& oplog, const VersionVector& vv) {
    for (const auto& [peer, end] : vv)
        if (end > 0 && is_style_start(oplog, ID{peer, end - 1})) return true;
    return false;
}

}  // namespace vorn
