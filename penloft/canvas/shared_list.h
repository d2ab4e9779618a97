// SharedList: an immutable list whose copies share one buffer. A column is prepared and placed
// afresh for every frame, taking over each unchanged block's parts; shared, those parts cost a
// count per block rather than a copy of their items. Any thread may read one.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "penloft/core/fatal.h"
#include "vorn/common/shared_cell.h"

namespace penloft::canvas {

template <class T>
class SharedList {
public:
    using value_type = T;
    using const_iterator = const T*;
    using iterator = const_iterator;

    SharedList() = default;
    // Implicit, so that a list is made where a vector was.
    SharedList(std::vector<T> items) {
        if (items.empty()) return;
        if (items.size() > std::numeric_limits<uint32_t>::max()) fatal("a shared list fits 2^32 items");
        block_ = vorn::SharedCell<Block>::made(items.size() * sizeof(T), uint32_t{0});
        std::uninitialized_move(items.begin(), items.end(), block_->items());
        block_->size = static_cast<uint32_t>(items.size());
    }
    SharedList(std::initializer_list<T> items) : SharedList(std::vector<T>(items)) {}
    void swap(SharedList& other) noexcept { std::swap(block_, other.block_); }

    size_t size() const { return block_ ? block_->size : 0; }
    bool empty() const { return size() == 0; }
    const T* begin() const { return block_ ? block_->items() : nullptr; }
    const T* end() const { return begin() + size(); }
    const T& operator[](size_t i) const { return begin()[i]; }
    const T& front() const { return *begin(); }
    const T& back() const { return end()[-1]; }
    // Lets go of the items; other copies keep them.
    void clear() { block_ = {}; }

    friend bool operator==(const SharedList& a, const SharedList& b) {
        return a.block_.get() == b.block_.get() || std::ranges::equal(a, b);
    }
    friend bool operator==(const SharedList& a, const std::vector<T>& b) {
        return std::ranges::equal(a, b);
    }

private:
    // The holders' count and the length head the items in one allocation: a column holds a
    // list per block and per placed block, each in one pointer.
    struct alignas(std::max(alignof(T), alignof(uint32_t))) Block {
        std::atomic<uint32_t> holders;
        uint32_t size;
        T* items() { return std::launder(reinterpret_cast<T*>(reinterpret_cast<std::byte*>(this) + sizeof(Block))); }
        ~Block() { std::destroy_n(items(), size); }
    };
    static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);

    vorn::SharedCell<Block> block_;
};

}  // namespace penloft::canvas
