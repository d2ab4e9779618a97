// ValueRegister: a table that an encoder builds while it writes records. Each distinct value
// is written once into the table and records refer to it by index. Owned by one encoder call.
#pragma once

#include <cstddef>
#include <vector>

#include "vorn/common/ids.h"
#include "vorn/common/internal_string.h"
#include "vorn/common/key_hasher.h"
#include "vorn/fractional_index/fractional_index.h"

namespace vorn {

template <class T>
class ValueRegister {
public:
    // The value's index: its old one, or the next free one for a value not seen before.
    size_t register_value(const T& value) {
        const auto [it, inserted] = index_.try_emplace(value, values_.size());
        if (inserted) values_.push_back(value);
        return it->second;
    }
    // Every registered value once, in order of first registration: index i holds value i.
    const std::vector<T>& values() const { return values_; }
    size_t size() const { return values_.size(); }

private:
    std::vector<T> values_;
    HashMap<T, size_t> index_;
};

using PeerRegister = ValueRegister<PeerID>;
using KeyRegister = ValueRegister<InternalString>;
// Positions match when they share a cell or hold the same bytes.
using PositionRegister = ValueRegister<FractionalIndex>;

inline size_t register_peer_index(PeerRegister& peers, PeerID peer) {
    return peers.register_value(peer);
}
inline size_t register_key_index(KeyRegister& keys, const InternalString& key) {
    return keys.register_value(key);
}
inline size_t register_position_index(PositionRegister& positions,
                                      const FractionalIndex& position) {
    return positions.register_value(position);
}

}  // namespace vorn
