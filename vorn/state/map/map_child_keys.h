// MapChildKeys: for every child container a map holds as a value, the key that holds it, so
// that a child's path can name its place in the map. Up to four pairs live in an unordered
// array; a fifth turns it into a hash table, and a removal that leaves four turns it back. A
// plain value, used by the thread that holds the document state's lock.
#pragma once

#include <cstddef>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "vorn/common/container_id.h"
#include "vorn/common/internal_string.h"
#include "vorn/common/key_hasher.h"

namespace vorn {

class MapChildKeys {
public:
    static constexpr size_t kMaxArrayLen = 4;

    // The key that holds the child, or nullptr. Valid until the index changes.
    const InternalString* get(const ContainerID& child) const;
    // Records the child under the key, replacing the key it had.
    void set(const ContainerID& child, const InternalString& key);
    // Forgets the child; returns the key it had, or none when it was not indexed.
    std::optional<InternalString> remove(const ContainerID& child);

    size_t size() const;
    bool empty() const { return size() == 0; }
    bool is_hash_map() const { return std::holds_alternative<Table>(form_); }

private:
    using Array = std::vector<std::pair<ContainerID, InternalString>>;
    using Table = HashMap<ContainerID, InternalString>;

    std::variant<Array, Table> form_;
};

}  // namespace vorn
