// Which of a set of character ids a text shows now, asked of many ids at once: one walk of the
// text's runs, not of its characters. Any thread; takes the document's state lock for the call.
#pragma once

#include <span>
#include <vector>

#include "vorn/common/ids.h"
#include "vorn/handler/text_handler.h"

namespace vorn {

// Whether `text` shows the character of each of `ids` now (not deleted, not a style's id);
// all false on a detached text.
std::vector<bool> shows_each(const TextHandler& text, std::span<const ID> ids);

}  // namespace vorn
