// WordChecker: what the document view asks about spelling: the misspelled byte ranges of a text,
// at once or later through a one-shot channel, guesses for a word, learning and ignoring words,
// and a generation that changes whenever earlier answers may no longer hold. NoChecker, the one
// every view starts with, finds nothing. Shared by reference count; called on the main thread,
// though a checker may answer a pending text from another thread.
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

// Misspelled byte ranges of one text, one per word, in the checker's order.
using SpellRanges = std::vector<std::pair<uint64_t, uint64_t>>;
using SharedRanges = std::shared_ptr<const SpellRanges>;

// An answer that comes later; a dropped sender counts as no misspelled word.
using PendingAnswer = ui::OneshotReceiver<SpellRanges>;

class WordChecker {
public:
    virtual ~WordChecker() = default;

    // Always answers, waiting for the answer when it must.
    virtual SpellRanges check(std::string_view text) const = 0;
    virtual std::variant<SpellRanges, PendingAnswer> check_if_ready(std::string_view text) const = 0;
    virtual std::vector<std::string> guesses(std::string_view word) const = 0;
    virtual void learn(std::string_view word) = 0;
    virtual void ignore(std::string_view word) = 0;
    virtual uint64_t generation() const = 0;
};

class NoChecker final : public WordChecker {
public:
    SpellRanges check(std::string_view) const override { return {}; }
    std::variant<SpellRanges, PendingAnswer> check_if_ready(std::string_view) const override {
        return SpellRanges{};
    }
    std::vector<std::string> guesses(std::string_view) const override { return {}; }
    void learn(std::string_view) override {}
    void ignore(std::string_view) override {}
    uint64_t generation() const override { return 0; }
};

}  // namespace penloft::canvas
