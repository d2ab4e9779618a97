// SharedBytes: the store's keys, values and blobs. An immutable byte string shared by reference
// count; copying or slicing one shares the buffer. Immutable, so any thread may read it.
#pragma once

#include <compare>
#include <cstdint>
#include <cstring>
#include <memory>

#include "vorn/common/bytes.h"
#include "vorn/common/debug.h"

namespace vorn::kv {

// Bytewise order: the first differing byte decides; a proper prefix comes first.
inline std::strong_ordering compare_keys(ByteSpan a, ByteSpan b) {
    const size_t n = std::min(a.size(), b.size());
    const int c = n == 0 ? 0 : std::memcmp(a.data(), b.data(), n);
    if (c != 0) return c < 0 ? std::strong_ordering::less : std::strong_ordering::greater;
    return a.size() <=> b.size();
}

class SharedBytes {
public:
    SharedBytes() = default;
    explicit SharedBytes(Bytes bytes);
    static SharedBytes copy_of(ByteSpan bytes) {
        return SharedBytes(Bytes(bytes.begin(), bytes.end()));
    }

    const uint8_t* data() const { return buf_ ? buf_->data() + start_ : nullptr; }
    size_t size() const { return len_; }
    bool empty() const { return len_ == 0; }
    ByteSpan span() const { return {data(), len_}; }
    operator ByteSpan() const { return span(); }
    uint8_t operator[](size_t i) const { return data()[i]; }

    // The bytes [start, end) of this string, sharing its buffer; out of range is fatal.
    SharedBytes slice(size_t start, size_t end) const;

    friend bool operator==(const SharedBytes& a, const SharedBytes& b) {
        return compare_keys(a, b) == 0;
    }
    friend std::strong_ordering operator<=>(const SharedBytes& a, const SharedBytes& b) {
        return compare_keys(a, b);
    }

private:
    std::shared_ptr<const Bytes> buf_;
    size_t start_ = 0;
    size_t len_ = 0;
};

// Transparent bytewise order for maps keyed by SharedBytes and searched with a ByteSpan.
struct KeyLess {
    using is_transparent = void;
    bool operator()(ByteSpan a, ByteSpan b) const { return compare_keys(a, b) < 0; }
    bool operator()(const SharedBytes& a, const SharedBytes& b) const {
        return compare_keys(a, b) < 0;
    }
    bool operator()(const SharedBytes& a, ByteSpan b) const { return compare_keys(a, b) < 0; }
    bool operator()(ByteSpan a, const SharedBytes& b) const { return compare_keys(a, b) < 0; }
};

// b"..." as a byte buffer.
inline void debug_fmt(DebugOut& out, const SharedBytes& bytes) {
    debug_bytes(out, bytes.span());
}

}  // namespace vorn::kv

namespace vorn::kv {
// One entry of the store: a key and its value (empty for a tombstone).
using KvPair = std::pair<SharedBytes, SharedBytes>;
}  // namespace vorn::kv
