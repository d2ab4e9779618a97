// WordChecker: what the document view asks about spelling: the misspelt words of a text, guesses
// for one word, and learning or ignoring a word. One shared object per view, used on the main
// thread; an answer that is not ready at once arrives later through a one-shot channel, which
// another thread may fill. Asking changes no word list, so the questions are const.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "ui/core/oneshot.h"

namespace penloft::canvas {

// Misspelt words as [start, end) byte ranges of a text, in the checker's order.
using SpellRanges = std::vector<std::pair<uint64_t, uint64_t>>;
// An answer, never changed once made.
using SharedRanges = std::shared_ptr<const SpellRanges>;

// A later answer. A sender dropped without sending means the checker failed to answer.
using PendingAnswer = ui::OneshotReceiver<SpellRanges>;
using ReadyOrPending = std::variant<SpellRanges, PendingAnswer>;

class WordChecker {
public:
    virtual ~WordChecker() = default;

    // The misspelt words of `text`, waiting for them when needed.
    virtual SpellRanges check(std::string_view text) const = 0;
    // The misspelt words of `text` when known at once, else a receiver of them.
    virtual ReadyOrPending check_if_ready(std::string_view text) const = 0;
    // Replacements for `word`, best first.
    virtual std::vector<std::string> guesses(std::string_view word) const = 0;
    // From now on `word` counts as spelt right: learned, it is also offered among guesses;
    // ignored, it is only let pass. Either raises the generation.
    virtual void learn(std::string_view word) = 0;
    virtual void ignore(std::string_view word) = 0;
    // Names the state of the word lists: answers given under another generation may not hold.
    virtual uint64_t generation() const = 0;
};

// Finds nothing, at once; its generation stays 0.
class NoChecker final : public WordChecker {
public:
    SpellRanges check(std::string_view) const override { return {}; }
    ReadyOrPending check_if_ready(std::string_view) const override { return SpellRanges{}; }
    std::vector<std::string> guesses(std::string_view) const override { return {}; }
    void learn(std::string_view) override {}
    void ignore(std::string_view) override {}
    uint64_t generation() const override { return 0; }
};

}  // namespace penloft::canvas
