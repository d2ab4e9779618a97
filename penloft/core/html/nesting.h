// How deep markup nests, judged from its tags before any parser sees it: the HTML parser's
// memory grows with the square of the depth and its tree is freed recursively, so markup
// nested deeper than a writer's page ever is must not reach it. Pure function; any thread.
#pragma once

#include <cstddef>
#include <string_view>

namespace penloft::core::html {

inline constexpr size_t deepest_markup = 400;

// The most start tags open at once, counting neither void elements nor elements that the next
// of their kind closes (p, li, td...); comments and the text of script,
// style, title and textarea elements are passed over. Never less than the parser's own depth
// for ordinary markup; may be more for markup that leaves elements unclosed.
size_t nesting_depth(std::string_view markup);

}  // namespace penloft::core::html
