// Creating and placing nodes in a peer's tree. Each call records into the open transaction and
// commits nothing; the edit that calls it commits. A new node gets its "ulid" and "kind" first,
// then the attributes of its kind.
#pragma once

#include <cstddef>
#include <optional>
#include <span>

#include "penloft/core/model/document.h"
#include "penloft/core/model/marker_kind.h"
#include "penloft/core/model/result.h"
#include "penloft/core/model/ulid.h"
#include "vorn/handler/handler.h"

namespace penloft::core {

struct IndexedNode;

// Makes `node` a text node holding `delta`: a new ULID, "kind" "text", a new text container.
[[nodiscard]] Result<Ulid> fill_text_node(const vorn::TreeHandler& tree, vorn::TreeID node,
                                          std::span<const vorn::TextDelta> delta);
// Applies the delta only when it holds text.
[[nodiscard]] Result<void> apply_delta_if_any(std::span<const vorn::TextDelta> delta,
                                              const vorn::TextHandler& text);
[[nodiscard]] Result<Ulid> create_marker_node(const vorn::TreeHandler& tree,
                                              const vorn::TreeParent& parent, size_t index,
                                              MarkerKind kind);
[[nodiscard]] Result<Ulid> create_text_node_at(const vorn::TreeHandler& tree,
                                               const vorn::TreeParent& parent, size_t index,
                                               std::span<const vorn::TextDelta> delta);
[[nodiscard]] Result<Ulid> create_text_node_last(const vorn::TreeHandler& tree,
                                                 const vorn::TreeParent& parent,
                                                 std::span<const vorn::TextDelta> delta);
// A new seq node with a new ULID at `index`.
[[nodiscard]] Result<std::pair<vorn::TreeID, Ulid>> create_seq_node(const vorn::TreeHandler& tree,
                                                                    const vorn::TreeParent& parent,
                                                                    size_t index);

// Writes `node` and its subtree at `index` of `parent`, keeping the node's own ULIDs, with
// the alts' takes in use, the texts' comment anchors and marks (clipped to each text). When
// given, `written` gets every node written, as a read of the document indexes it.
[[nodiscard]] Result<vorn::TreeID> write_doc_node(const vorn::TreeHandler& tree,
                                                  const vorn::TreeParent& parent, size_t index,
                                                  const DocNode& node,
                                                  const AltConfiguration& configuration,
                                                  const AnchorsMap& anchors, const MarksMap& marks,
                                                  std::vector<IndexedNode>* written = nullptr);

// The node's index among the parent's children: Malformed "siblings" when they cannot be
// listed, "sibling order" when the node is not among them.
[[nodiscard]] Result<size_t> sibling_index(const vorn::TreeHandler& tree,
                                           const vorn::TreeParent& parent, vorn::TreeID node);
// The sequence that holds `node`; a take of an alt or a node directly under the tree's root is
// first wrapped in a new seq standing in its place (which takes over "active" and "label").
[[nodiscard]] Result<vorn::TreeID> seq_parent_of(const vorn::TreeHandler& tree, vorn::TreeID node);
// The take leaves the alt without its label and stands where the alt stood; the alt goes.
[[nodiscard]] Result<void> replace_alt_by_take(const vorn::TreeHandler& tree, vorn::TreeID take,
                                               vorn::TreeID alt);

}  // namespace penloft::core
