// NodeIndex: a peer's cache from node ULIDs to tree nodes, and from text containers to the
// nodes that hold them. Never stored; every answer it gives is confirmed on the live tree or
// given only while the index is current. Used on the peer's thread only.
#pragma once

#include <optional>
#include <unordered_map>

#include "penloft/core/model/ulid.h"
#include "vorn/common/container_id.h"
#include "vorn/common/ids.h"
#include "vorn/common/key_hasher.h"
#include "vorn/common/version.h"
#include "vorn/doc/vorn_doc.h"
#include "vorn/handler/tree_handler.h"

namespace penloft::core {

struct NodeIndex {
    // The state's version when last built; absent when never built or built while the open
    // transaction held operations.
    std::optional<vorn::Frontiers> built_at;
    std::unordered_map<Ulid, vorn::TreeID, UlidHash> by_ulid;
    vorn::HashMap<vorn::ContainerID, Ulid> by_container;
    // Whether two live nodes carried one accepted ULID.
    bool shares_ulids = false;

    // A new index of every live node of `tree` with an accepted "ulid"; the first node the
    // engine lists keeps a ULID two nodes carry.
    static NodeIndex build(const vorn::VornDoc& doc, const vorn::TreeHandler& tree);
    // Whether a miss may be taken to mean that no live node carries the ULID.
    bool is_current(const vorn::VornDoc& doc) const;
};

}  // namespace penloft::core
