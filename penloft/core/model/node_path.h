// NodePath: the ULIDs from a document's root down to one of its nodes, the node last, as a
// projection's text keeps them. Immutable; copies share one block; any thread may read it.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <utility>

#include "penloft/core/fatal.h"
#include "penloft/core/model/ulid.h"
#include "vorn/common/shared_cell.h"

namespace penloft::core {

class NodePath {
public:
    // The empty path, without an allocation.
    NodePath() = default;
    // One allocation for the holders' count, the length and the ULIDs together: a projection of
    // many short paragraphs keeps as many paths.
    explicit NodePath(std::span<const Ulid> ids) {
        if (ids.empty()) return;
        if (ids.size() > std::numeric_limits<uint32_t>::max()) fatal("a node path fits 2^32 nodes");
        block_ = vorn::SharedCell<Block>::made(ids.size() * sizeof(Ulid), static_cast<uint32_t>(ids.size()));
        std::ranges::uninitialized_copy(ids, std::span(block_->ids(), ids.size()));
    }
    void swap(NodePath& other) noexcept { std::swap(block_, other.block_); }

    std::span<const Ulid> ids() const {
        return block_ ? std::span<const Ulid>(block_->ids(), block_->size) : std::span<const Ulid>();
    }
    const Ulid* begin() const { return ids().data(); }
    const Ulid* end() const { return begin() + size(); }
    size_t size() const { return block_ ? block_->size : 0; }
    bool empty() const { return size() == 0; }

private:
    // The ULIDs follow the block in its allocation; a ULID needs no more alignment than it has.
    struct Block {
        std::atomic<uint32_t> holders;
        uint32_t size;
        Ulid* ids() { return reinterpret_cast<Ulid*>(this + 1); }
    };
    static_assert(sizeof(Block) % alignof(Ulid) == 0);

    vorn::SharedCell<Block> block_;
};

}  // namespace penloft::core
