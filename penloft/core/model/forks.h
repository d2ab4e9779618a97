// The pieces forks and takes are made of: reading a text's delta with its styles, and copying
// a subtree under fresh ULIDs. Record into the open transaction; commit nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "penloft/core/model/result.h"
#include "penloft/core/model/ulid.h"
#include "vorn/handler/handler.h"

namespace penloft::core {

// The styled delta of characters [start, end).
[[nodiscard]] Result<std::vector<vorn::TextDelta>> text_delta(const vorn::TextHandler& text,
                                                              uint64_t start, uint64_t end);
// The same without comment anchors.
[[nodiscard]] Result<std::vector<vorn::TextDelta>> text_delta_without_comments(
    const vorn::TextHandler& text, uint64_t start, uint64_t end);
// Copies `source` and its subtree to `index` of `parent` with new ULIDs and no comment
// anchors; a copied alt's "active" names the copy of its take in use. The copy's ULID.
[[nodiscard]] Result<Ulid> copy_subtree(const vorn::TreeHandler& tree, vorn::TreeID source,
                                        const vorn::TreeParent& parent, size_t index,
                                        bool skip_label);

}  // namespace penloft::core
