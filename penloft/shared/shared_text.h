// SharedText: an immutable text that an entry, a row and a pane can all keep without copying.
// Copies share one buffer; any thread may read it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace penloft::shared {

class SharedText {
public:
    // The empty text, without an allocation.
    SharedText() = default;
    // One allocation for the bytes and their count together: outlines make thousands of these.
    explicit SharedText(std::string_view text) : SharedText(text, {}) {}
    SharedText(std::string_view first, std::string_view second)
        : size_(first.size() + second.size()) {
        if (size_ == 0) return;
        auto bytes = std::make_shared_for_overwrite<char[]>(size_);
        // An empty view may hold no pointer at all, which memcpy must never be given.
        std::ranges::copy(second, std::ranges::copy(first, bytes.get()).out);
        bytes_ = std::move(bytes);
    }

    std::string_view view() const { return {bytes_.get(), size_}; }
    std::string str() const { return std::string(view()); }
    bool empty() const { return view().empty(); }

    friend bool operator==(const SharedText& a, const SharedText& b) {
        return a.view() == b.view();
    }
    friend bool operator==(const SharedText& a, std::string_view b) { return a.view() == b; }

private:
    std::shared_ptr<const char[]> bytes_;
    size_t size_ = 0;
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
