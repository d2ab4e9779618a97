// FractionalIndex: the position keys that order a tree node's children. Between any two keys a
// new one can be made, and before the first or after the last, without touching the others.
// A key is an immutable byte string in a shared cell: copies share it, and keys may be read,
// copied and compared on any thread. A key moved from holds no cell and may only be assigned
// or dropped.
#pragma once

#include <algorithm>
#include <atomic>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "vorn/common/bytes.h"
#include "vorn/common/debug.h"
#include "vorn/common/key_hasher.h"
#include "vorn/common/shared_cell.h"

namespace vorn {

class ChaCha12Rng;

// Keys compare as plain byte strings (a proper prefix sorts first). Every key made here is
// plain, raw bytes followed by the terminator 128, or jittered, raw bytes, 128, then a fixed
// number of random bytes. Between two keys A < B some key always fits, unless B is A followed
// by zero bytes alone (no terminated string sorts between those).
class FractionalIndex {
public:
    static constexpr uint8_t kTerminator = 128;

    // The shared default key [128].
    FractionalIndex();

    // Byte rules: raw bytes which, terminated, sort before (after, between) the given keys.
    // They accept any byte string, not only keys made here. Nothing sorts before a string of
    // zero bytes alone (or the empty string); after, the whole string itself always serves.
    // `room` only reserves capacity for the bytes the caller appends.
    static std::optional<Bytes> new_before(ByteSpan upper, size_t room = 1);
    static Bytes new_after(ByteSpan lower, size_t room = 1);
    // None when lower >= upper, or when upper is lower followed by zero bytes alone.
    static std::optional<Bytes> new_between(ByteSpan lower, ByteSpan upper, size_t room = 1);

    // The raw bytes followed by the terminator, in a new cell.
    static FractionalIndex from_bytes(Bytes raw);
    // A whole key as stored, terminator and jitter included, in a new cell.
    static FractionalIndex from_key_bytes(Bytes key);

    // A key between the neighbours, after lower, before upper, or the shared default key when
    // neither is given; none when no key sorts between them.
    static std::optional<FractionalIndex> make(const std::optional<FractionalIndex>& lower,
                                               const std::optional<FractionalIndex>& upper);
    // n keys in ascending order between the neighbours, spread by bisection; none when they
    // cannot be made (neighbours out of order or without room). n = 0 gives no keys.
    static std::optional<std::vector<FractionalIndex>> generate_n_evenly(
        const std::optional<FractionalIndex>& lower, const std::optional<FractionalIndex>& upper,
        size_t n);

    // As make, with `jitter` random bytes after the terminator; always a new cell, also
    // without neighbours (then the raw bytes are empty).
    static std::optional<FractionalIndex> new_jitter(const std::optional<FractionalIndex>& lower,
                                                     const std::optional<FractionalIndex>& upper,
                                                     ChaCha12Rng& rng, uint8_t jitter);
    // The raw bytes, the terminator, then `jitter` bytes, each the low byte of the generator's
    // next 32-bit output.
    static FractionalIndex append_jitter(Bytes raw, ChaCha12Rng& rng, uint8_t jitter);
    // As generate_n_evenly, each key made by new_jitter; a middle key draws its bytes before the
    // keys to its left, which draw before those to its right.
    static std::optional<std::vector<FractionalIndex>> generate_n_evenly_jitter(
        const std::optional<FractionalIndex>& lower, const std::optional<FractionalIndex>& upper,
        size_t n, ChaCha12Rng& rng, uint8_t jitter);

    ByteSpan as_bytes() const { return {cell_->bytes(), cell_->size}; }
    size_t size() const { return cell_->size; }
    bool shares_cell_with(const FractionalIndex& other) const {
        return cell_.get() == other.cell_.get();
    }

    friend bool operator==(const FractionalIndex& a, const FractionalIndex& b) {
        return a.shares_cell_with(b) || std::ranges::equal(a.as_bytes(), b.as_bytes());
    }
    friend std::strong_ordering operator<=>(const FractionalIndex& a, const FractionalIndex& b) {
        const ByteSpan x = a.as_bytes();
        const ByteSpan y = b.as_bytes();
        return std::lexicographical_compare_three_way(x.begin(), x.end(), y.begin(), y.end());
    }

private:
    // The count and the bytes in one allocation, the bytes right after the count: a tree keeps
    // a key for every node, and a shared vector took two allocations and five words for it.
    struct Cell {
        std::atomic<uint32_t> holders;
        uint32_t size;
        const uint8_t* bytes() const { return reinterpret_cast<const uint8_t*>(this + 1); }
    };

    explicit FractionalIndex(SharedCell<Cell> cell) : cell_(std::move(cell)) {}
    // A new cell holding `bytes`, with one holder.
    static FractionalIndex in_new_cell(ByteSpan bytes);

    SharedCell<Cell> cell_;
};

// A key is a pointer to its cell.
static_assert(sizeof(FractionalIndex) == sizeof(void*));

// FractionalIndex([128, 3])
void debug_fmt(DebugOut& out, const FractionalIndex& key);
// The text form: each byte as two uppercase hexadecimal digits, "8003".
std::string to_string(const FractionalIndex& key);
// Byte-string rule: the length, then the compressed bytes.
inline void hash_key(KeyHasher& h, const FractionalIndex& key) {
    h.write_bytes(key.as_bytes());
}

}  // namespace vorn
