/*
 * Makes position keys that carry random bytes after the terminator, so two keys made for the same
 * gap seldom come out equal. The raw bytes follow the plain keys' rules; the generator is advanced
 * only once they exist.
 */
#include "vorn/fractional_index/chacha12_rng.h"
#include "vorn/fractional_index/fractional_index.h"
#include "vorn/fractional_index/spread.h"

namespace vorn {

std::optional<FractionalIndex> FractionalIndex::new_jitter(
    const std::optional<FractionalIndex>& lower, const std::optional<FractionalIndex>& upper,
    ChaCha12Rng& rng, uint8_t jitter) {
    // With jitter 3 this is 4, one terminator and three random bytes, so append_jitter need not
    // grow the buffer.
    const size_t room = size_t{jitter} + 1;
    Bytes raw;
    if (lower && upper) {
        auto between = new_between(lower->as_bytes(), upper->as_bytes(), room);
        if (!between) return std::nullopt;
        raw = std::move(*between);
    } else if (lower) {
        raw = new_after(lower->as_bytes(), room);
    } else if (upper) {
        auto before = new_before(upper->as_bytes(), room);
        if (!before) return std::nullopt;
        raw = std::move(*before);
    }
    return append_jitter(std::move(raw), rng, jitter);
}

FractionalIndex FractionalIndex::append_jitter(Bytes raw, ChaCha12Rng& rng, uint8_t jitter) {
    raw.reserve(raw.size() + 1 + jitter);
    raw.push_back(kTerminator);
    // Raw [5] with jitter 2 and outputs 0x1234 and 0x00FF gives [5, 128, 0x34, 0xFF].
    for (size_t i = 0; i < jitter; ++i)
        raw.push_back(uint8_t(rng.next_u32()));
    return in_new_cell(raw);
}

std::optional<std::vector<FractionalIndex>> FractionalIndex::generate_n_evenly_jitter(
    const std::optional<FractionalIndex>& lower, const std::optional<FractionalIndex>& upper,
    size_t n, ChaCha12Rng& rng, uint8_t jitter) {
    std::vector<FractionalIndex> out;
    out.reserve(n);
    auto middle = [&rng, jitter](const std::optional<FractionalIndex>& l,
                                 const std::optional<FractionalIndex>& u) {
        return new_jitter(l, u, rng, jitter);
    };
    // Neighbours out of order fail at the first middle key, in new_between.
    if (!detail::spread_keys(lower, upper, n, middle, out)) return std::nullopt;
    return out;
}

}  // namespace vorn
