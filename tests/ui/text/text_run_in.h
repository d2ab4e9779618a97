// A run of text in one family, for the text system's tests.
#pragma once

#include <cstddef>
#include <string>
#include <utility>

#include "ui/paint/color.h"
#include "ui/text/font.h"
#include "ui/text/text_run.h"

namespace ui::testing {

inline TextRun run_in(std::string family, size_t len, Hsla color = black()) {
    TextRun run;
    run.len = len;
    run.font = font(std::move(family));
    run.color = color;
    return run;
}

}  // namespace ui::testing
