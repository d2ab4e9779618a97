// A word checker with fixed answers: every listed word is misspelt, and texts it is told to hold
// back wait for the sweep. The cache keeps answers by text as the view's does.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "penloft/canvas/document/element/column_spelling.h"

namespace penloft::canvas::testing {

// The element asks the checker only for its generation; the answers come from FixedAnswers.
class FixedChecker final : public WordChecker {
public:
    // An empty answer for whatever text is given, so marks can't come from here even if the
    // element did ask.
    SpellRanges check(std::string_view) const override { return {}; }
    ReadyOrPending check_if_ready(std::string_view) const override { return SpellRanges{}; }
    std::vector<std::string> guesses(std::string_view) const override { return {}; }
    void learn(std::string_view) override {}
    void ignore(std::string_view) override {}
    uint64_t generation() const override { return generation_value; }
    // Raising this makes earlier answers miss, since FixedAnswers keys its cache by text and
    // generation together.
    uint64_t generation_value = 0;
};

class FixedAnswers final : public SpellingAnswers {
public:
    explicit FixedAnswers(std::set<std::string> misspelt) : misspelt_(std::move(misspelt)) {}

    // Gives one entry per text, in order and null where the cache has none, then shrinks the cache
    // to the entries just hit. Answers for texts left out of the call, or stored under another
    // generation, are forgotten.
    std::vector<std::optional<SharedRanges>> retain(std::span<const shared::SharedText> texts,
                                                    uint64_t generation) override {
        std::vector<std::optional<SharedRanges>> found;
        std::map<std::pair<std::string, uint64_t>, SharedRanges> kept;
        for (const auto& text : texts) {
            const auto key = std::make_pair(text.str(), generation);
            auto hit = cache_.find(key);
            found.push_back(hit == cache_.end() ? std::nullopt : std::optional(hit->second));
            // A text listed twice is found twice but kept once, as inserting an existing key
            // changes nothing.
            if (hit != cache_.end()) kept.insert(*hit);
        }
        // Replaced only after the loop, because each lookup above reads the old cache.
        cache_ = std::move(kept);
        ++retains;
        return found;
    }
    std::optional<SharedRanges> lookup(std::string_view text, uint64_t generation) const override {
        ++lookups;
        const auto hit = cache_.find({std::string(text), generation});
        return hit == cache_.end() ? std::nullopt : std::optional(hit->second);
    }
    // Works out each text afresh without consulting the cache, then stores the result for lookup
    // and retain. A held back text is not stored, so it goes on missing.
    std::vector<std::optional<SharedRanges>> answers(std::span<const shared::SharedText> texts,
                                                     const WordChecker& checker, bool) override {
        ++calls;
        std::vector<std::optional<SharedRanges>> found;
        for (const auto& text : texts) {
            if (held_back.contains(text.str())) {
                // The sender dies at the end of this pass, so no answer is sent from here. The
                // null entry keeps the results lined up with the texts.
                auto [sender, receiver] = ui::oneshot<SpellRanges>();
                queue_.emplace_back(std::move(receiver), text_key(text.view(), checker.generation()));
                found.push_back(std::nullopt);
                continue;
            }
            auto ranges = std::make_shared<const SpellRanges>(check(text.view()));
            cache_[{text.str(), checker.generation()}] = ranges;
            found.push_back(ranges);
        }
        return found;
    }
    AnswerQueue take_queue() override { return std::exchange(queue_, {}); }

    // Splits at single spaces and gives half-open byte ranges: with "teh" listed, "see teh cat"
    // gives {4, 7}. Punctuation counts as part of a word, so "teh." does not match.
    SpellRanges check(std::string_view text) const {
        SpellRanges ranges;
        size_t at = 0;
        while (at < text.size()) {
            size_t end = text.find(' ', at);
            if (end == std::string_view::npos) end = text.size();
            if (misspelt_.contains(std::string(text.substr(at, end - at)))) ranges.emplace_back(at, end);
            at = end + 1;
        }
        return ranges;
    }

    std::set<std::string> held_back;
    // Counts calls to answers, not the texts in them.
    int calls = 0;
    int retains = 0;
    mutable int lookups = 0;

private:
    std::set<std::string> misspelt_;
    std::map<std::pair<std::string, uint64_t>, SharedRanges> cache_;
    AnswerQueue queue_;
};

}  // namespace penloft::canvas::testing
