// HunspellChecker: the word checker over a hunspell dictionary. A worker thread owns the
// dictionary and answers every question; the view's questions come back through one-shot
// channels, the waiting ones (check, guesses) block the caller until the worker gets to them.
// Learned and ignored words are kept in two files of a folder the caller names, each written
// whole to a temporary sibling and renamed over the old one. Main thread only (the worker is
// internal).
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "penloft/canvas/spelling/dictionary.h"
#include "penloft/canvas/spelling/word_checker.h"

namespace penloft::canvas {

class HunspellChecker final : public WordChecker {
public:
    // Loads the dictionary and the words learned and ignored earlier in `words_folder`.
    HunspellChecker(const DictionaryFiles& dictionary, std::filesystem::path words_folder);
    // Stops the worker; answers it had not given count as failed.
    ~HunspellChecker() override;
    HunspellChecker(const HunspellChecker&) = delete;
    HunspellChecker& operator=(const HunspellChecker&) = delete;

    SpellRanges check(std::string_view text) const override;
    // Always answers later, from the worker.
    ReadyOrPending check_if_ready(std::string_view text) const override;
    std::vector<std::string> guesses(std::string_view word) const override;
    // A word holding a line break or nothing is not taken. A word list that cannot be saved
    // writes one "spelling: " line; the word still counts for as long as the checker lives.
    void learn(std::string_view word) override;
    void ignore(std::string_view word) override;
    uint64_t generation() const override { return generation_; }

    static constexpr std::string_view kLearnedFile = "learned-words.txt";
    static constexpr std::string_view kIgnoredFile = "ignored-words.txt";

private:
    class Worker;

    void keep(std::set<std::string>& words, std::string_view file, std::string_view word,
              bool learned);

    std::filesystem::path words_folder_;
    std::set<std::string> learned_;
    std::set<std::string> ignored_;
    uint64_t generation_ = 0;
    std::unique_ptr<Worker> worker_;
};

// The checker for the environment's language (its dictionary found through DICPATH, then
// /usr/share/hunspell), keeping its words in `words_folder`; without a dictionary, one
// "spelling: " line naming the one missing and none.
std::shared_ptr<WordChecker> open_word_checker(const std::filesystem::path& words_folder);

}  // namespace penloft::canvas
