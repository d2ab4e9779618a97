// SortedLookup: a read-only map from keys to entry indices, kept as one sorted array of keys
// beside one of narrow indices. An outline of many short paragraphs has hundreds of thousands
// of keys, which a node-based hash map holds in about twice the room. Plain value; any thread
// once built.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "penloft/core/fatal.h"
#include "penloft/core/model/ulid.h"
#include "penloft/shared/shared_text.h"

namespace penloft::shared::outline {

namespace detail {

inline const core::Ulid& sort_key(const core::Ulid& id) { return id; }
inline std::string_view sort_key(const SharedText& text) { return text.view(); }
inline std::string_view sort_key(std::string_view text) { return text; }

}  // namespace detail

template <class Key>
class SortedLookup {
public:
    using value_type = std::pair<Key, size_t>;

    SortedLookup() = default;
    // Of the pairs with one key, the one with the highest index stays.
    explicit SortedLookup(std::vector<value_type> pairs) {
        std::ranges::sort(pairs, [](const value_type& a, const value_type& b) {
            const auto order = detail::sort_key(a.first) <=> detail::sort_key(b.first);
            return order != 0 ? order < 0 : a.second > b.second;
        });
        const auto repeated = std::ranges::unique(pairs, [](const value_type& a,
                                                            const value_type& b) {
            return detail::sort_key(a.first) == detail::sort_key(b.first);
        });
        pairs.erase(repeated.begin(), repeated.end());
        keys_.reserve(pairs.size());
        indices_.reserve(pairs.size());
        for (auto& [key, index] : pairs) {
            if (index > std::numeric_limits<uint32_t>::max())
                penloft::fatal("an outline's entries are counted in 32 bits");
            keys_.push_back(std::move(key));
            indices_.push_back(static_cast<uint32_t>(index));
        }
    }

    // The index of `key`, else none.
    template <class Query>
    std::optional<size_t> find(const Query& key) const {
        const auto wanted = detail::sort_key(key);
        const auto at = std::ranges::lower_bound(
            keys_, wanted, {}, [](const Key& held) { return detail::sort_key(held); });
        if (at == keys_.end() || detail::sort_key(*at) != wanted) return std::nullopt;
        return indices_[static_cast<size_t>(at - keys_.begin())];
    }
    template <class Query>
    bool contains(const Query& key) const {
        return find(key).has_value();
    }
    bool empty() const { return keys_.empty(); }
    size_t size() const { return keys_.size(); }

private:
    std::vector<Key> keys_;
    // By key, in step with `keys_`.
    std::vector<uint32_t> indices_;
};

}  // namespace penloft::shared::outline
