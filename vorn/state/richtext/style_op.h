// StyleOp: one style applied to a range of text, shared by reference count between its two
// anchors and the style sets of the style range map. Immutable once made; any thread may read.
#pragma once

#include <memory>

#include "vorn/common/debug.h"
#include "vorn/common/ids.h"
#include "vorn/common/internal_string.h"
#include "vorn/common/text_style_info.h"
#include "vorn/common/value.h"

namespace vorn::richtext {

struct StyleOp {
    Lamport lamport = 0;
    PeerID peer = 0;
    Counter cnt = 0;
    InternalString key;  // the full key, a ':' part included
    VornValue value;     // null removes the key from the range
    TextStyleInfo info;

    // Ops of one key are ordered, and told apart, by this pair alone.
    IdLp idlp() const { return {lamport, peer}; }
    ID id() const { return {peer, cnt}; }

    // Every field, the info byte whole.
    friend bool operator==(const StyleOp&, const StyleOp&) = default;
};

using StyleOpRef = std::shared_ptr<const StyleOp>;

// StyleOp { lamport: 1, peer: 2, cnt: 3, key: "bold", value: Bool(true), info: ... }
void debug_fmt(DebugOut& out, const StyleOp& op);
void debug_fmt(DebugOut& out, const StyleOpRef& op);

}  // namespace vorn::richtext
