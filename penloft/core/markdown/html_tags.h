// The little HTML that Markdown text may carry inline: the tags of the four marks, and the text
// of anything else. Pure functions; any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "penloft/core/model/marks.h"

namespace penloft::core::markdown {

struct HtmlMark {
    Mark mark = Mark::Emphasis;
    bool closing = false;
    bool operator==(const HtmlMark&) const = default;
};

// "<em>", "<strong>", "<u>", "<del>" (any case, attributes allowed, not self-closing) and
// their closing tags; none for any other HTML.
std::optional<HtmlMark> html_mark(std::string_view html);

// The text without its tags (an unclosed "<" drops the rest), with &amp; &lt; &gt; &quot; and
// &#39; decoded and every other "&" kept.
std::string html_to_text(std::string_view html);

}  // namespace penloft::core::markdown
