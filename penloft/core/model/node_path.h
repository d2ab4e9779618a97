// NodePath: the ULIDs from a document's root down to one of its nodes, the node last, as a
// projection's text keeps them. Immutable; copies share one block; any thread may read it.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <new>
#include <span>
#include <utility>

#include "penloft/core/fatal.h"
#include "penloft/core/model/ulid.h"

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
        block_ = new (::operator new(sizeof(Block) + ids.size() * sizeof(Ulid)))
            Block{{1}, static_cast<uint32_t>(ids.size())};
        std::ranges::uninitialized_copy(ids, std::span(block_->ids(), ids.size()));
    }
    NodePath(const NodePath& other) noexcept : block_(other.block_) {
        if (block_) block_->holders.fetch_add(1, std::memory_order_relaxed);
    }
    NodePath(NodePath&& other) noexcept : block_(std::exchange(other.block_, nullptr)) {}
    NodePath& operator=(const NodePath& other) noexcept {
        NodePath(other).swap(*this);
        return *this;
    }
    NodePath& operator=(NodePath&& other) noexcept {
        NodePath(std::move(other)).swap(*this);
        return *this;
    }
    ~NodePath() {
        if (block_ && block_->holders.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            block_->~Block();
            ::operator delete(block_);
        }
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

    Block* block_ = nullptr;
};

}  // namespace penloft::core
