// The HTML another program puts on the clipboard, as text: browsers give UTF-16 with a byte
// order mark, most programs UTF-8. Pure function; any thread.
#pragma once

#include <string>
#include <string_view>

namespace penloft::app::clipboard {

// UTF-16 little- or big-endian by its byte order mark, else UTF-8 (a UTF-8 mark dropped); cut
// at the first 0 unit; an unpaired surrogate, an odd last byte and every byte that is not
// well-formed UTF-8 become U+FFFD. The answer is always well-formed UTF-8.
std::string html_text(std::string_view bytes);

}  // namespace penloft::app::clipboard
