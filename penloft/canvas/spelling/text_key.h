// TextKey: what an answer of the word checker is filed under: a hash of the text and the
// checker's generation when it was asked. Equal texts share a key; so, rarely, do different
// ones, which is why whoever files answers keeps the text too. Plain values; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "penloft/canvas/spelling/word_checker.h"

namespace penloft::canvas {

struct TextKey {
    uint64_t hash = 0;
    uint64_t generation = 0;
    bool operator==(const TextKey&) const = default;
};

struct TextKeyHash {
    size_t operator()(const TextKey& key) const noexcept {
        return size_t(key.hash ^ (key.generation * 0x9E3779B97F4A7C15ull));
    }
};

// SipHash-1-3 (keys zero) of the text's bytes followed by 0xFF, with `generation`.
TextKey text_key(std::string_view text, uint64_t generation);

// Texts the checker has not answered yet: each one's answer to come, and its key.
using AnswerQueue = std::vector<std::pair<PendingAnswer, TextKey>>;

// A late answer, ready to be filed.
struct Answer {
    TextKey key;
    SpellRanges ranges;
    // The checker dropped the question: filed as no misspelt word.
    bool failed = false;
};

// `ranges` without those that are empty or reversed, run past `text`, cut a character, or start
// before an earlier kept one ends: what a checker answers is not trusted to be sound.
SpellRanges sound_ranges(std::string_view text, const SpellRanges& ranges);

}  // namespace penloft::canvas
