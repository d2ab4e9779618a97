// Helpers shared by the key-value store tests: byte strings from text, tables built from a
// plain map, and a model of what a store should hold.
#pragma once

#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vorn/kv_store/iter.h"
#include "vorn/kv_store/shared_bytes.h"
#include "vorn/kv_store/sstable.h"
#include "vorn/kv_store/sstable_builder.h"

namespace vorn::kv::testing {

inline SharedBytes sb(std::string_view text) {
    return SharedBytes::copy_of(as_bytes(text));
}
inline std::string str(ByteSpan bytes) {
    return std::string(as_text(bytes));
}

using Model = std::map<std::string, std::string>;

// A table holding the model's entries, in the given block size and compression.
inline SsTable build_table(const Model& entries, uint64_t block_size = 4096,
                           CompressionType type = CompressionType::LZ4,
                           bool should_encode_none = false) {
    SsTableBuilder builder(block_size, type, should_encode_none);
    for (const auto& [k, v] : entries)
        builder.add(sb(k), sb(v));
    return finish_sstable(std::move(builder));
}

inline std::vector<std::pair<std::string, std::string>> drain(KvIterator& it,
                                                              bool backward = false) {
    std::vector<std::pair<std::string, std::string>> out;
    while (auto pair = backward ? it.next_back() : it.next()) {
        out.emplace_back(str(pair->first), str(pair->second));
    }
    return out;
}

inline std::vector<std::pair<std::string, std::string>> drain(SsTableIter& it,
                                                              bool backward = false) {
    std::vector<std::pair<std::string, std::string>> out;
    while (auto pair = backward ? it.next_back() : it.next()) {
        out.emplace_back(str(pair->first), str(pair->second));
    }
    return out;
}

// Keys drawn from a small alphabet so that ranges, prefixes and collisions are common.
inline std::string random_key(std::mt19937_64& rng, size_t max_len = 12) {
    std::uniform_int_distribution<size_t> len(1, max_len);
    std::uniform_int_distribution<int> ch('a', 'f');
    std::string key(len(rng), 'a');
    for (char& c : key)
        c = char(ch(rng));
    return key;
}

// Mostly short values, sometimes empty (a tombstone when written), sometimes larger than a block.
inline std::string random_value(std::mt19937_64& rng) {
    std::uniform_int_distribution<int> kind(0, 19);
    std::uniform_int_distribution<int> byte(0, 255);
    const int k = kind(rng);
    size_t len = k == 0 ? 0 : k == 1 ? 5000 + rng() % 70'000 : k < 5 ? rng() % 600 : rng() % 40;
    std::string value(len, '\0');
    // Half of the values compress well.
    const bool repetitive = rng() % 2 == 0;
    for (size_t i = 0; i < len; ++i)
        value[i] = char(repetitive ? 'x' + i % 3 : byte(rng));
    return value;
}

}  // namespace vorn::kv::testing
