// A text cut to its first words, for labelling choice points and takes in the Export All list.
// Pure function; any thread.
#pragma once

#include <cstddef>
#include <string_view>

#include "penloft/shared/shared_text.h"

namespace penloft::shared::export_ {

// The first `max_words` words (split at Unicode White_Space) joined by one space, with "…"
// after them when words were left out and the last kept word does not already end in one.
SharedText shorten_words(std::string_view text, size_t max_words);

}  // namespace penloft::shared::export_
