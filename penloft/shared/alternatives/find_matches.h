// Find in the document view's text: where a query stands, character by character, optionally
// ignoring case by full Unicode lower-case mapping and optionally as a whole word; and the same
// comparison for two whole texts. Pure functions; any thread.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "penloft/core/model/words.h"
#include "penloft/shared/spans/apply.h"
#include "penloft/shared/text/document_text.h"

namespace penloft::shared {

using CharRange = core::words::CharRange;

struct FindOptions {
    bool case_sensitive = false;
    bool whole_word = false;
};

// The places of `query` in `text`, in characters, in text order and never overlapping: the scan
// goes on after each match. None for an empty query. Any bytes are accepted; those that are not
// UTF-8 read as U+FFFD.
std::vector<CharRange> find_matches(std::string_view text, std::string_view query,
                                    FindOptions options);

// A change of a text in characters: [position, position + removed) became `inserted`
// characters.
struct TextChange {
    uint64_t position = 0;
    uint64_t removed = 0;
    uint64_t inserted = 0;
    bool operator==(const TextChange&) const = default;
};

// The one change that covers the shown splices, in the order they happened; none when none is
// shown.
std::optional<TextChange> change_of(std::span<const spans::TextSplice> splices);

// The matches of `text` when `before` were those of the same query in the text that `change`
// turned into `text`; only the neighbourhood of the change is searched again.
std::vector<CharRange> refind_matches(const DocumentText& text, std::string_view query,
                                      FindOptions options, std::span<const CharRange> before,
                                      const TextChange& change);

namespace alternatives {

// Equal in length, and equal character by character as find compares them.
bool same_text(std::string_view a, std::string_view b, bool case_sensitive);

}  // namespace alternatives

}  // namespace penloft::shared
