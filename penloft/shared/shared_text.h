// SharedText: an immutable text that an entry, a row and a pane can all keep without copying.
// Copies share one buffer; any thread may read it.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <string_view>
#include <utility>

#include "penloft/core/fatal.h"
#include "vorn/common/shared_cell.h"

namespace penloft::shared {

class SharedText {
public:
    // The empty text, without an allocation.
    SharedText() = default;
    // One allocation for the bytes, their count and the holders' count together: outlines make
    // hundreds of thousands of these, each held in one pointer.
    explicit SharedText(std::string_view text) : SharedText(text, {}) {}
    SharedText(std::string_view first, std::string_view second) {
        const size_t size = first.size() + second.size();
        if (size == 0) return;
        if (size > std::numeric_limits<uint32_t>::max()) penloft::fatal("a shared text fits 4 GiB");
        block_ = vorn::SharedCell<Block>::made(size, static_cast<uint32_t>(size));
        // An empty view may hold no pointer at all, which memcpy must never be given.
        std::ranges::copy(second, std::ranges::copy(first, block_->bytes()).out);
    }
    void swap(SharedText& other) noexcept { std::swap(block_, other.block_); }

    std::string_view view() const {
        return block_ ? std::string_view(block_->bytes(), block_->size) : std::string_view();
    }
    std::string str() const { return std::string(view()); }
    bool empty() const { return view().empty(); }

    friend bool operator==(const SharedText& a, const SharedText& b) {
        return a.view() == b.view();
    }
    friend bool operator==(const SharedText& a, std::string_view b) { return a.view() == b; }

private:
    // The bytes follow the block in its allocation.
    struct Block {
        std::atomic<uint32_t> holders;
        uint32_t size;
        char* bytes() { return reinterpret_cast<char*>(this + 1); }
    };

    vorn::SharedCell<Block> block_;
};

// For tables keyed by shared texts that are looked up by plain text.
struct SharedTextHash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const noexcept {
        return std::hash<std::string_view>{}(text);
    }
    size_t operator()(const SharedText& text) const noexcept { return (*this)(text.view()); }
};

struct SharedTextEqual {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const noexcept { return a == b; }
    bool operator()(const SharedText& a, const SharedText& b) const noexcept { return a == b; }
    bool operator()(const SharedText& a, std::string_view b) const noexcept { return a == b; }
    bool operator()(std::string_view a, const SharedText& b) const noexcept { return b == a; }
};

}  // namespace penloft::shared
