// How a stretch of shaped text is painted: its colour and the marks drawn with it. Runs cover the
// text in order; lengths are UTF-8 bytes.
#pragma once

#include <cstddef>
#include <optional>

#include "ui/layout/style.h"
#include "ui/paint/color.h"

namespace ui {

struct DecorationRun {
    size_t len = 0;
    Hsla color;
    std::optional<Hsla> background;
    std::optional<UnderlineStyle> underline;
    std::optional<StrikethroughStyle> strikethrough;
};

}  // namespace ui
