// SpellingCache: the view's answers of the word checker by text and generation, shared with the
// document element, and the texts the checker has not answered yet. Each distinct text is asked
// once per generation; an answer is filed with its text, so two texts whose hashes meet never
// share one. Main thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "penloft/canvas/document/element/column_spelling.h"
#include "penloft/canvas/spelling/text_key.h"
#include "penloft/canvas/spelling/word_checker.h"

namespace penloft::canvas {

class SpellingCache final : public SpellingAnswers {
public:
    // Per text, the cached answer or the checker's immediate one (kept from then on); none while
    // the text waits, queued once, for a later answer. `background` asks for a text not on screen.
    std::vector<std::optional<SharedRanges>> answers(std::span<const shared::SharedText> texts,
                                                     const WordChecker& checker,
                                                     bool background) override;
    // Per text, its answer at `generation`; afterwards only these texts' answers are kept.
    std::vector<std::optional<SharedRanges>> retain(std::span<const shared::SharedText> texts,
                                                    uint64_t generation) override;
    // The answer to `text` at `generation`, without asking the checker.
    std::optional<SharedRanges> lookup(std::string_view text, uint64_t generation) const override;
    // The answer filed under `key`, when it was given for `text`.
    std::optional<SharedRanges> lookup(const TextKey& key, std::string_view text) const;
    // Files a late answer with the text it was asked for; answers whether a frame on screen
    // asked for it. An answer nobody waits for any more is dropped.
    bool apply_answer(Answer answer);
    // The texts queued since the last call, leaving none.
    AnswerQueue take_queue() override;

    // Whether `key` was queued since the queue was last taken.
    bool is_queued(const TextKey& key) const;
    // Whether `key` waits for its answer.
    bool is_waiting(const TextKey& key) const { return waiting_.contains(key); }
    // Calls made to the checker through the cache.
    uint64_t checks() const { return checks_; }
    // Texts whose key was computed from their bytes: for tests and benchmarks.
    uint64_t texts_hashed() const { return hashed_; }

private:
    struct Filed {
        shared::SharedText text;
        SharedRanges ranges;
        // The last retain that kept it.
        uint64_t retained = 0;
    };
    const Filed* find(const TextKey& key, std::string_view text) const;

    AnswerQueue queue_;
    std::unordered_map<TextKey, Filed, TextKeyHash> results_;
    struct Waiting {
        shared::SharedText text;
        // Whether a frame on screen asked for it, not only the sweep.
        bool shown = false;
    };
    // Keys asked for and not answered yet.
    std::unordered_map<TextKey, Waiting, TextKeyHash> waiting_;
    uint64_t checks_ = 0;
    uint64_t retained_ = 0;
    uint64_t hashed_ = 0;
    // The last retain's texts and the hashes of their keys, in its order: a block an edit left
    // alone arrives as the same buffer at the same place, and keeps its key without hashing the
    // document again. One generation for all: a pair per block of a long column.
    struct RetainedText {
        shared::SharedText text;
        uint64_t hash = 0;
    };
    static_assert(sizeof(RetainedText) == 16);
    std::vector<RetainedText> retained_texts_;
    uint64_t retained_generation_ = 0;
};

}  // namespace penloft::canvas
