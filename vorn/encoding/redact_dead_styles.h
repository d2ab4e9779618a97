// Before a state store goes into a trimmed snapshot, the values of its dead styles (anchors
// that enclose no text and do not grow on both sides) are replaced by null: nothing can show
// them any more. Only the bodies of rich-text entries are rewritten; anchors, text and peer
// tables stay byte for byte. Works on a store the caller owns (a clone); takes the store's own
// mutex for each scan and each rewrite, never across decoding. Any thread.
#pragma once

#include <optional>

#include "vorn/common/errors.h"
#include "vorn/common/ids.h"
#include "vorn/common/key_hasher.h"
#include "vorn/common/result.h"
#include "vorn/kv_store/kv_store.h"

namespace vorn {

// Styles by the ID of their start op.
using StyleIdSet = HashSet<ID>;

// Redacts `root`, then the styles it redacted also in `second`, where they are dead as well.
// Whether anything was redacted in `root`; `second` is not read when nothing was.
[[nodiscard]] Result<bool, VornEncodeError> redact_dead_style_values(
    const kv::SharedKvStore& root, const std::optional<kv::SharedKvStore>& second);

// One store, only the styles of `filter` when given. The redacted styles, none when nothing
// was. A malformed entry fails the pass there ("Redact dead style values failed: ..."), leaving
// entries rewritten before it as they are.
[[nodiscard]] Result<std::optional<StyleIdSet>, VornEncodeError> redact_dead_style_values_in(
    const kv::SharedKvStore& store, const std::optional<StyleIdSet>& filter);

}  // namespace vorn
