/*
 * Shapes at most a bounded prefix of the text, so the cost of a very long text depends on the room
 * and not on its length. When that line is too wide, the cut is chosen from the same shaped line
 * and the ellipsis is measured apart, so the shortened text is never shaped again.
 */
#include "penloft/app/outline/fit_text.h"

#include <algorithm>
#include <array>

#include "penloft/app/outline/rows.h"
#include "ui/kit/theme.h"
#include "ui/text/text_run.h"
#include "ui/text/text_system.h"
#include "ui/window/window.h"

namespace penloft::app::outline {

namespace {

std::optional<ui::ShapedLine> shaped(std::string_view text, float font_size, bool italic,
                                     ui::Window& window, ui::App& app) {
    ui::TextRun run;
    run.len = text.size();
    run.font.family = ui::theme(app).font_family;
    run.font.style = italic ? ui::FontStyle::Italic : ui::FontStyle::Normal;
    auto line = window.text_system().shape_line(text, font_size, std::array{run});
    if (!line) return std::nullopt;
    return std::move(*line);
}

}  // namespace

FittedText fit_text(std::string_view text, float width, float font_size, bool italic,
                    ui::Window& window, ui::App& app) {
    if (text.empty() || width <= 0) return {};
    // No character is narrower than a quarter of the type's size.
    const auto most = static_cast<size_t>(width / (font_size * 0.25f)) + 1;
    // With width 100 and size 16 the bound is 100 / 4 + 1 = 26.
    const std::string bounded = cut_to(text, most);
    const auto line = shaped(bounded, font_size, italic, window, app);
    // Without a shaped line nothing can be measured, so the bounded text is reported as filling
    // the whole width.
    if (!line) return {bounded, width};
    if (line->width() <= width) return {bounded, line->width()};
    const float ellipsis = shaped("…", font_size, italic, window, app)
                               .transform([](const ui::ShapedLine& l) { return l.width(); })
                               .value_or(font_size);
    // The closest index may lie just right of the target, so the loops below only move it left. An
    // index equal to the size is fine, as the string's closing null byte is no continuation byte.
    size_t cut = std::min(line->closest_index_for_x(std::max(width - ellipsis, 0.0f)),
                          bounded.size());
    while (cut > 0 && line->x_for_index(cut) > width - ellipsis) --cut;
    // Back to the start of a character.
    while (cut > 0 && (static_cast<unsigned char>(bounded[cut]) & 0xC0) == 0x80) --cut;
    // At cut 0 the ellipsis stands alone, and may then be wider than `width`.
    return {bounded.substr(0, cut) + "…", line->x_for_index(cut) + ellipsis};
}

}  // namespace penloft::app::outline
