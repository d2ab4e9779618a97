// Cutting a row's text to the width it has, with "…" at the end, before the row is drawn:
// texts come from the document and may be of any length. Main thread only.
#pragma once

#include <string>
#include <string_view>

namespace ui {
class App;
class Window;
}  // namespace ui

namespace penloft::app::outline {

struct FittedText {
    std::string text;
    float width = 0;
};

// `text` as it fits in `width` at `font_size` in the theme's font: whole when it fits, else cut
// between characters and ended with "…". Only the characters that could fit are shaped.
FittedText fit_text(std::string_view text, float width, float font_size, bool italic,
                    ui::Window& window, ui::App& app);

}  // namespace penloft::app::outline
