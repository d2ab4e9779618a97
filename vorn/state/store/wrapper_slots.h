// WrapperSlots: the container store's wrappers by arena slot, each slot empty or holding one.
// The slots live in fixed chunks that never move, so that a store growing to hundreds of
// thousands of containers moves no wrapper and never holds the table twice while it grows.
// A plain value, used by the thread that holds the document state's lock.
#pragma once

#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

#include "vorn/state/store/container_wrapper.h"

namespace vorn {

// One slot, empty or holding a wrapper, used as a std::optional of one would be; the empty
// wrapper marks it empty, so that the slot takes no word for a flag.
class WrapperSlot {
public:
    explicit operator bool() const { return !wrapper_.is_vacant(); }
    // The slot must hold a wrapper.
    ContainerWrapper& operator*() { return wrapper_; }
    ContainerWrapper* operator->() { return &wrapper_; }
    WrapperSlot& operator=(ContainerWrapper wrapper) {
        wrapper_ = std::move(wrapper);
        return *this;
    }
    template <class... Args>
    void emplace(Args&&... args) {
        wrapper_ = ContainerWrapper(std::forward<Args>(args)...);
    }
    void reset() { wrapper_ = ContainerWrapper(); }

private:
    ContainerWrapper wrapper_;
};

// Every container of a document takes a slot this long, decoded or not.
static_assert(sizeof(WrapperSlot) <= 72);

class WrapperSlots {
public:
    size_t size() const { return size_; }
    // `slot` must be below size().
    WrapperSlot& operator[](size_t slot) {
        return chunks_[slot / kChunkSlots][slot % kChunkSlots];
    }
    // At least `count` slots; the new ones empty.
    void grow_to(size_t count) {
        while (chunks_.size() * kChunkSlots < count)
            chunks_.push_back(std::make_unique<WrapperSlot[]>(kChunkSlots));
        if (count > size_) size_ = count;
    }
    void clear() {
        chunks_.clear();
        size_ = 0;
    }

private:
    // Small, as most documents hold few containers.
    static constexpr size_t kChunkSlots = 64;

    std::vector<std::unique_ptr<WrapperSlot[]>> chunks_;
    size_t size_ = 0;
};

}  // namespace vorn
