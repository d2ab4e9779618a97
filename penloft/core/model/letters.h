// A text's characters one by one, with their ids and styles, for moving words between texts
// by hand. Used on the peer's thread only.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "penloft/core/model/result.h"
#include "vorn/common/ids.h"
#include "vorn/handler/handler.h"

namespace penloft::core {

struct Letter {
    vorn::ID id;
    std::string utf8;
    vorn::StyleMap styles;
};

// Every character of the text in order; none when the ids and the characters disagree.
std::vector<Letter> letters_of(const vorn::TextHandler& text);

// Inserts the letters at `at`, each run of them with exactly its styles.
[[nodiscard]] Result<void> insert_letters(const vorn::TextHandler& text, uint64_t at,
                                          std::span<const Letter> letters);

}  // namespace penloft::core
