// KeyHasher: the engine's one hasher for every hash table keyed by an engine type. Fixed and
// unseeded, so a table fed the same insertions in the same order walks its entries in the same
// order on every run and machine. A type takes part by declaring, next to itself,
//     void hash_key(KeyHasher& h, const T& value);
// which feeds the value's fields as 64-bit words (word step), texts (text rule) or byte
// strings (byte-string rule).
#pragma once

#include <bit>
#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "vorn/common/bytes.h"

namespace vorn {

// Compresses a byte string into one word (two-lane multiply-fold).
uint64_t compress_bytes(ByteSpan bytes);

class KeyHasher {
public:
    static constexpr uint64_t kMultiplier = 0xf1357aea2e62a9c5ULL;

    // Word step.
    void write_u64(uint64_t x) { state_ = (state_ + x) * kMultiplier; }
    // Text rule: the compressed bytes, then the terminator 0xFF.
    void write_text(std::string_view text) {
        write_u64(compress_bytes(as_bytes(text)));
        write_u64(0xFF);
    }
    // Byte-string rule: the length, then the compressed bytes; no terminator.
    void write_bytes(ByteSpan bytes) {
        write_u64(bytes.size());
        write_u64(compress_bytes(bytes));
    }
    uint64_t finish() const { return std::rotl(state_, 26); }

private:
    uint64_t state_ = 0;
};

// Integers of any width are fed as their bits zero-extended to 64 (a Counter of -1 is 0xFFFFFFFF).
template <std::integral T>
void hash_key(KeyHasher& h, T value) {
    h.write_u64(static_cast<uint64_t>(static_cast<std::make_unsigned_t<T>>(value)));
}
inline void hash_key(KeyHasher& h, std::string_view text) {
    h.write_text(text);
}
inline void hash_key(KeyHasher& h, const std::string& text) {
    h.write_text(text);
}

template <class T>
void hash_key(KeyHasher& h, const std::optional<T>& value) {
    if (!value) {
        h.write_u64(0);
        return;
    }
    h.write_u64(1);
    hash_key(h, *value);
}

template <class T>
uint64_t hash_of(const T& value) {
    KeyHasher h;
    hash_key(h, value);
    return h.finish();
}

// Hash functor for the standard containers; transparent so that text-keyed tables are searched
// with a borrowed text.
struct KeyHash {
    using is_transparent = void;
    template <class T>
    size_t operator()(const T& value) const {
        return hash_of(value);
    }
};

template <class K, class V>
using HashMap = std::unordered_map<K, V, KeyHash, std::equal_to<>>;
template <class K>
using HashSet = std::unordered_set<K, KeyHash, std::equal_to<>>;

}  // namespace vorn
