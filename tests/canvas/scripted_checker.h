// A word checker for tests: every listed word is misspelt; texts named in `later` are answered
// through a channel the test fills or drops; learn and ignore take words off the list and raise
// the generation.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "penloft/canvas/spelling/word_checker.h"
#include "penloft/canvas/spelling/word_cuts.h"

namespace penloft::canvas::testing {

class ScriptedChecker final : public WordChecker {
public:
    explicit ScriptedChecker(std::set<std::string> misspelt) : misspelt_(std::move(misspelt)) {}

    SpellRanges check(std::string_view text) const override {
        return misspelt_words(text, [this](std::string_view word) {
            return !misspelt_.contains(std::string(word));
        });
    }
    ReadyOrPending check_if_ready(std::string_view text) const override {
        ++asked;
        if (!later.contains(std::string(text))) return check(text);
        auto [sender, receiver] = ui::oneshot<SpellRanges>();
        senders.emplace_back(std::string(text), std::move(sender));
        return std::move(receiver);
    }
    std::vector<std::string> guesses(std::string_view word) const override {
        if (!misspelt_.contains(std::string(word))) return {};
        return {"the", "then"};
    }
    void learn(std::string_view word) override {
        misspelt_.erase(std::string(word));
        ++generation_value;
    }
    void ignore(std::string_view word) override { learn(word); }
    uint64_t generation() const override { return generation_value; }

    // Answers every text held back so far with what `check` finds.
    void answer_all() {
        for (auto& [text, sender] : std::exchange(senders, {}))
            sender.send(check(text));
    }

    std::set<std::string> later;
    mutable std::vector<std::pair<std::string, ui::OneshotSender<SpellRanges>>> senders;
    mutable int asked = 0;
    uint64_t generation_value = 0;

private:
    std::set<std::string> misspelt_;
};

}  // namespace penloft::canvas::testing
