// What a typed prefix at a block's start asks the block to become: "- " or "* " a bulleted
// item, digits then ". " a numbered one. Pure function.
#pragma once

#include <string_view>

#include "penloft/core/model/blocks.h"

namespace penloft::core {

// Unordered for a bullet, Ordered for digits and a full stop, each followed by a space; None
// for anything else.
ListKind list_prefix(std::u32string_view chars);

}  // namespace penloft::core
