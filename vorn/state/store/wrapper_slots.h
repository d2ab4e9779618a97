// WrapperSlots: the container store's wrappers by arena slot, each slot empty or holding one.
// The slots live in fixed chunks that never move, so that a store growing to hundreds of
// thousands of containers moves no wrapper and never holds the table twice while it grows.
// A plain value, used by the thread that holds the document state's lock.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

#include "vorn/state/store/container_wrapper.h"

namespace vorn {

class WrapperSlots {
public:
    size_t size() const { return size_; }
    // `slot` must be below size().
    std::optional<ContainerWrapper>& operator[](size_t slot) {
        return chunks_[slot / kChunkSlots][slot % kChunkSlots];
    }
    // At least `count` slots; the new ones empty.
    void grow_to(size_t count) {
        while (chunks_.size() * kChunkSlots < count)
            chunks_.push_back(std::make_unique<std::optional<ContainerWrapper>[]>(kChunkSlots));
        if (count > size_) size_ = count;
    }
    void clear() {
        chunks_.clear();
        size_ = 0;
    }

private:
    // Small, as most documents hold few containers.
    static constexpr size_t kChunkSlots = 64;

    std::vector<std::unique_ptr<std::optional<ContainerWrapper>[]>> chunks_;
    size_t size_ = 0;
};

}  // namespace vorn
