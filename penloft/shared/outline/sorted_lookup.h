// SortedLookup: a read-only map from keys to entry indices, kept as one sorted array. An
// outline of many short paragraphs has hundreds of thousands of keys, which a node-based hash
// map holds in about twice the room. Plain value; any thread once built.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string_view>
#include <utility>
#include <vector>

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
    using const_iterator = typename std::vector<value_type>::const_iterator;

    SortedLookup() = default;
    // Of the pairs with one key, the one with the highest index stays.
    explicit SortedLookup(std::vector<value_type> pairs) : pairs_(std::move(pairs)) {
        std::ranges::sort(pairs_, [](const value_type& a, const value_type& b) {
            const auto order = detail::sort_key(a.first) <=> detail::sort_key(b.first);
            return order != 0 ? order < 0 : a.second > b.second;
        });
        const auto repeated = std::ranges::unique(pairs_, [](const value_type& a,
                                                             const value_type& b) {
            return detail::sort_key(a.first) == detail::sort_key(b.first);
        });
        pairs_.erase(repeated.begin(), repeated.end());
        pairs_.shrink_to_fit();
    }

    // The pair of `key`, else end().
    template <class Query>
    const_iterator find(const Query& key) const {
        const auto wanted = detail::sort_key(key);
        const auto at = std::ranges::lower_bound(
            pairs_, wanted, {}, [](const value_type& pair) { return detail::sort_key(pair.first); });
        return at != pairs_.end() && detail::sort_key(at->first) == wanted ? at : pairs_.end();
    }
    template <class Query>
    bool contains(const Query& key) const {
        return find(key) != end();
    }
    const_iterator end() const { return pairs_.end(); }
    bool empty() const { return pairs_.empty(); }
    size_t size() const { return pairs_.size(); }

private:
    std::vector<value_type> pairs_;
};

}  // namespace penloft::shared::outline
