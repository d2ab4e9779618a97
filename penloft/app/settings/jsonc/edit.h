// Setting one member of a JSON-with-comments text's top-level object while every other byte,
// comments and layout included, stays as it was. Any thread.
#pragma once

#include <string>
#include <string_view>

#include "penloft/app/settings/jsonc/tree.h"

namespace penloft::app::settings::jsonc {

// `text` read as `tree`, with the member `key` holding `value_json` (a JSON value's text). A
// member of that name has its value replaced (the last, when the name repeats); otherwise the
// member is appended after the last one, on a line of its own at the last member's indentation
// when the object spans lines. A text with no value, or with null, gets an object holding just
// that member. Requires that the tree's value, if any, is null or an object.
std::string set_member(std::string_view text, const Tree& tree, std::string_view key,
                       std::string_view value_json);

}  // namespace penloft::app::settings::jsonc
