// SpellingCache: the document view's answers of its word checker, filed once per distinct text
// and checker generation, and the texts the checker did not answer at once. Shared with the
// document element; main thread, borrowed by one synchronous step at a time.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "penloft/canvas/document/element/column_spelling.h"
#include "penloft/canvas/spelling/word_checker.h"

namespace penloft::canvas {

struct TextKey {
    uint64_t hash = 0;
    uint64_t generation = 0;
    bool operator==(const TextKey&) const = default;
};

struct TextKeyHash {
    size_t operator()(const TextKey& key) const noexcept {
        return static_cast<size_t>(key.hash ^ (key.generation * 0x9e3779b97f4a7c15ULL));
    }
};

// SipHash-1-3 with zero keys over the text's bytes and one byte 0xFF, with the generation.
TextKey text_key(std::string_view text, uint64_t generation);

// A late answer of the checker.
struct Answer {
    TextKey key;
    SpellRanges ranges;
};

class SpellingCache final : public SpellingAnswers {
public:
    std::vector<std::optional<SharedRanges>> answers(std::span<const shared::SharedText> texts,
                                                     const WordChecker& checker,
                                                     bool background) override;
    std::vector<std::optional<SharedRanges>> retain(std::span<const shared::SharedText> texts,
                                                    uint64_t generation) override;
    std::vector<shared::SharedText> take_queue() override;

    std::optional<SharedRanges> lookup(std::string_view text, uint64_t generation) const;
    // Whether the text was asked for on screen.
    bool apply_answer(Answer answer);
    // The pending answers with their keys, leaving none.
    std::vector<std::pair<PendingAnswer, TextKey>> take_pending();

    uint64_t checks() const { return checks_; }

private:
    std::vector<std::pair<PendingAnswer, TextKey>> queue_;
    std::unordered_map<TextKey, SharedRanges, TextKeyHash> results_;
    // Whether the on-screen check asked for the key, rather than only the sweep.
    std::unordered_map<TextKey, bool, TextKeyHash> waiting_;
    uint64_t checks_ = 0;
};

}  // namespace penloft::canvas
