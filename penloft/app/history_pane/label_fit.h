// Texts that come from the document (checkpoint and path names) cut to the room they are drawn
// in before they are shaped, so that a long name costs no more than the room it fills. Pure;
// any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace penloft::app::history_pane {

// The characters of `text` (malformed bytes each read as U+FFFD, line breaks as spaces); when
// there are more than `room`, the first `room` − 1 followed by "…". A room of 0 gives "".
std::string fit_label(std::string_view text, size_t room);

// How many characters (Unicode scalar values) `text` holds, malformed bytes counting one each.
size_t char_count(std::string_view text);

}  // namespace penloft::app::history_pane
