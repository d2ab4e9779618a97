/*
 * Gives a run of siblings new position keys that keep its present order and fit between the
 * neighbours on either side. Every key is built and checked before the first child moves, so a run
 * that cannot be placed is left as it was and still counts as success.
 */
#include "penloft/core/model/respace.h"

#include "vorn/fractional_index/fractional_index.h"

namespace penloft::core {

using vorn::FractionalIndex;

std::optional<vorn::Bytes> node_position_key(const vorn::TreeHandler& tree, vorn::TreeID node) {
    const auto key = tree.get_position(node);
    if (!key) return std::nullopt;
    const vorn::ByteSpan bytes = key->as_bytes();
    return vorn::Bytes(bytes.begin(), bytes.end());
}

uint16_t place_of_cut(uint64_t at, uint64_t len) {
    // An offset inside the length always scales below UINT16_MAX, which is kept for the end and
    // for an empty length: 5 of 10 gives 32767, 10 of 10 gives 65535.
    if (len == 0 || at >= len) return UINT16_MAX;
    return static_cast<uint16_t>(at * UINT16_MAX / len);
}

Result<void> respace_siblings(const vorn::TreeHandler& tree, vorn::PeerID peer,
                              const vorn::TreeParent& parent, size_t start, size_t count,
                              std::optional<uint16_t> cut) {
    // A single node keeps its key, unless where it was cut must order it.
    if (count == 0 || (count < 2 && !cut)) return {};
    const size_t size = tree.children_num(parent).value_or(0);
    // Testing start first keeps size - start from wrapping.
    if (start > size || count > size - start) return {};
    const auto position_at = [&](size_t index) -> std::optional<FractionalIndex> {
        const auto child = tree.child_at(parent, index);
        return child ? tree.get_position(*child) : std::nullopt;
    };
    std::optional<FractionalIndex> lower;
    std::optional<FractionalIndex> upper;
    if (start > 0) lower = position_at(start - 1);
    if (start + count < size) upper = position_at(start + count);
    if (lower && upper && !(*lower < *upper)) return {};
    const auto base = FractionalIndex::make(lower, upper);
    if (!base) return {};

    // Ordinals share one width so that their bytes sort as numbers do: a count of 300 takes two
    // bytes, and ordinal 1 becomes 00 01.
    size_t width = 1;
    while (width < 8 && (count >> (8 * width)) != 0) ++width;
    std::vector<FractionalIndex> keys;
    keys.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        vorn::Bytes key(base->as_bytes().begin(), base->as_bytes().end());
        // On an equal base the cut orders first, then the peer, so runs of different peers do not
        // interleave.
        if (cut) {
            key.push_back(static_cast<uint8_t>(*cut >> 8));
            key.push_back(static_cast<uint8_t>(*cut));
        }
        for (int shift = 56; shift >= 0; shift -= 8) key.push_back(static_cast<uint8_t>(peer >> shift));
        const uint64_t ordinal = i + 1;
        for (size_t b = width; b-- > 0;) key.push_back(static_cast<uint8_t>(ordinal >> (8 * b)));
        key.push_back(FractionalIndex::kTerminator);
        keys.push_back(FractionalIndex::from_key_bytes(std::move(key)));
    }
    // The suffix may carry a key past a neighbour. Ordinals rise, so checking both ends covers the
    // run.
    if ((lower && !(*lower < keys.front())) || (upper && !(keys.back() < *upper))) return {};
    // Taken before any moves: a moved child may pass others of the run until all are moved.
    std::vector<vorn::TreeID> run;
    run.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        const auto child = tree.child_at(parent, start + i);
        if (!child) return {};
        run.push_back(*child);
    }
    for (size_t i = 0; i < count; ++i) {
        TRY(tree.move_at_position(run[i], parent, keys[i]));
    }
    return {};
}

}  // namespace penloft::core
