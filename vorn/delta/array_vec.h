// ArrayVec: up to N values held inline, so that a list delta item never allocates for its
// values. A plain value; one thread at a time.
#pragma once

#include <algorithm>
#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <utility>

#include "vorn/common/debug.h"
#include "vorn/common/fatal.h"

namespace vorn {

// Slots past size() hold default values, so T must be default-constructible.
template <std::default_initializable T, size_t N>
class ArrayVec {
public:
    static constexpr size_t kCapacity = N;

    ArrayVec() = default;
    ArrayVec(std::initializer_list<T> values) {
        for (const T& value : values)
            push_back(value);
    }

    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    size_t room() const { return N - size_; }
    const T* begin() const { return items_.data(); }
    const T* end() const { return items_.data() + size_; }
    const T& operator[](size_t i) const { return items_[i]; }
    std::span<const T> as_span() const { return {items_.data(), size_}; }

    // Past the capacity is a fatal error.
    void push_back(T value) {
        if (size_ == N) fatal("a fixed-capacity array is full");
        items_[size_++] = std::move(value);
    }
    // Puts `values` at `at`, moving the later ones up; past the capacity is a fatal error.
    void insert(size_t at, const ArrayVec& values) {
        if (values.size_ > room() || at > size_) fatal("a fixed-capacity array is full");
        std::move_backward(items_.begin() + at, items_.begin() + size_,
                           items_.begin() + size_ + values.size_);
        std::copy(values.begin(), values.end(), items_.begin() + at);
        size_ += static_cast<uint8_t>(values.size_);
    }
    // Keeps [0, at) and returns the rest.
    ArrayVec split_off(size_t at) {
        if (at > size_) fatal("a fixed-capacity array is cut past its end");
        ArrayVec tail;
        for (size_t i = at; i < size_; ++i)
            tail.items_[i - at] = std::exchange(items_[i], T{});
        tail.size_ = static_cast<uint8_t>(size_ - at);
        size_ = static_cast<uint8_t>(at);
        return tail;
    }

    friend bool operator==(const ArrayVec& a, const ArrayVec& b) {
        return std::ranges::equal(a.as_span(), b.as_span());
    }

private:
    static_assert(N < 256);
    std::array<T, N> items_{};
    uint8_t size_ = 0;
};

// ArrayVec { vec: [1, 2] }
template <class T, size_t N>
void debug_fmt(DebugOut& out, const ArrayVec<T, N>& values) {
    DebugStruct(out, "ArrayVec").field("vec", values.as_span()).finish();
}

}  // namespace vorn
