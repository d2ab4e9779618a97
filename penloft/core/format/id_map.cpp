/*
 * Keeps two maps that ulid_for fills together. Carrying a text changes only the map from ULIDs to
 * texts, so several ULIDs can share a text that still leads back to the ULID first made for it.
 */
#include "penloft/core/format/id_map.h"

#include "penloft/core/model/clock.h"

namespace penloft::core::file {

Ulid IdMap::ulid_for(std::string_view text) {
    const std::string key(text);
    if (const auto found = ulids_.find(key); found != ulids_.end()) return found->second;
    const Ulid id = clock::new_ulid();
    ulids_.emplace(key, id);
    texts_[id] = key;
    return id;
}

std::string IdMap::text_for(const Ulid& id) const {
    if (const auto found = texts_.find(id); found != texts_.end()) return found->second;
    return id.to_string();
}

void IdMap::carry(const Ulid& to, const Ulid& from) {
    const auto found = texts_.find(from);
    if (found == texts_.end()) return;
    // Copied before the insertion, which may rehash the map and invalidate `found`.
    std::string text = found->second;
    texts_[to] = std::move(text);
}

}  // namespace penloft::core::file
