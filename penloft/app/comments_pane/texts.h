// The texts the comments pane shows and sends: names and bodies cut to what an entry can show
// before they are shaped, and typed text trimmed of white space. Pure functions; any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace penloft::app::comments_pane {

// Longest name and body an entry shows, in characters; a body of a megabyte would otherwise be
// shaped and laid out whole on every frame.
inline constexpr size_t kNameChars = 40;
inline constexpr size_t kBodyChars = 600;

// `text` as well-formed UTF-8 (malformed bytes become U+FFFD), cut after `max_chars` characters
// with "…" in place of the rest.
std::string cut_text(std::string_view text, size_t max_chars);

// `text` without Unicode White_Space at either end.
std::string_view trim_white_space(std::string_view text);

}  // namespace penloft::app::comments_pane
