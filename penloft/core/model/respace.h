// Fresh, distinct position keys for a run of siblings, squeezed between the run's neighbours.
// Each key ends in the document's peer and the node's ordinal, so two peers respacing at once
// never make the same key. Records into the open transaction; commits nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "penloft/core/model/result.h"
#include "vorn/common/bytes.h"
#include "vorn/handler/tree_handler.h"

namespace penloft::core {

// The node's current position key.
std::optional<vorn::Bytes> node_position_key(const vorn::TreeHandler& tree, vorn::TreeID node);
// Where a cut at `at` of a text of `len` characters lies in it, as a share of 65535.
uint16_t place_of_cut(uint64_t at, uint64_t len);

// Gives children [start, start + count) of `parent` new keys in their present order; a run
// that is out of range or has no room between its neighbours is left as it is. `cut`: the run
// holds what a cut at that place (place_of_cut) took from the text before it, and its keys
// come before the peer's, so that runs two peers cut at once from one text keep the text's
// order whatever their peers.
[[nodiscard]] Result<void> respace_siblings(const vorn::TreeHandler& tree, vorn::PeerID peer,
                                            const vorn::TreeParent& parent, size_t start,
                                            size_t count, std::optional<uint16_t> cut = std::nullopt);

}  // namespace penloft::core
