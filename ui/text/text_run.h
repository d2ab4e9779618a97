// A stretch of a text in one font and one set of decorations. Runs cover a text exactly, in
// order; their lengths are UTF-8 bytes.
#pragma once

#include <cstddef>
#include <optional>

#include "ui/paint/color.h"
#include "ui/text/font.h"

namespace ui {

struct TextRun {
    size_t len = 0;
    Font font;
    Hsla color;
    std::optional<Hsla> background;
    std::optional<UnderlineStyle> underline;
    std::optional<StrikethroughStyle> strikethrough;
    friend bool operator==(const TextRun&, const TextRun&) = default;
};

}  // namespace ui
