#include "ui/kit/alert.h"

#include <array>
#include <memory>
#include <string_view>
#include <vector>

#include "ui/element/svg.h"
#include "ui/element/text.h"
#include "ui/kit/theme.h"

namespace ui {
namespace {

// On the kit icons' 24-unit grid, in their stroke, one per level in the order of AlertLevel.
constexpr std::array<std::string_view, 4> kLevelGlyphs{
    R"(<circle cx="12" cy="12" r="9"/><path d="M12 16v-5M12 8h.01"/>)",
    R"(<circle cx="12" cy="12" r="9"/><path d="M8 12.5l2.5 2.5L16 9.5"/>)",
    R"(<path d="M10.3 4.2L2.6 17.5A2 2 0 0 0 4.3 20.5h15.4a2 2 0 0 0 1.7-3L13.7 4.2a2 2 0 0 0-3.4 0z"/>)"
    R"(<path d="M12 9.5v4M12 17h.01"/>)",
    R"(<circle cx="12" cy="12" r="9"/><path d="M15 9l-6 6M9 9l6 6"/>)",
};

// Made once, so that frames hand the same bytes to the painter and its cache.
const std::shared_ptr<const std::vector<uint8_t>>& glyph(AlertLevel level) {
    static const auto made = [] {
        std::array<std::shared_ptr<const std::vector<uint8_t>>, kLevelGlyphs.size()> all;
        for (size_t i = 0; i < all.size(); ++i) {
            std::string svg =
                R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24" fill="none" )"
                R"(stroke="black" stroke-width="2" stroke-linecap="round" )"
                R"(stroke-linejoin="round">)";
            svg += kLevelGlyphs[i];
            svg += "</svg>";
            all[i] = std::make_shared<const std::vector<uint8_t>>(svg.begin(), svg.end());
        }
        return all;
    }();
    return made[static_cast<size_t>(level)];
}

Hsla level_colour(AlertLevel level, const ThemeColors& colors) {
    switch (level) {
        case AlertLevel::info:
            return colors.accent;
        case AlertLevel::success:
            return colors.success;
        case AlertLevel::warning:
            return colors.warning;
        case AlertLevel::error:
            return colors.danger;
    }
    return colors.foreground;
}

}  // namespace

Div Alert::render(Window&, App& app) && {
    const ThemeColors& colors = theme(app).colors;
    const Hsla colour = level_colour(level_, colors);
    Div words = div().flex_col().gap(px(2)).flex_grow(1).min_w(px(0));
    if (title_) {
        std::move(words).child(div()
                                   .font_weight(600)
                                   .text_color(colors.foreground)
                                   .child(ui::text(std::move(*title_))));
    }
    if (!text_.empty()) {
        std::move(words).child(
            div().text_color(colors.foreground).child(ui::text(std::move(text_))));
    }
    return div()
        .id(std::move(id_))
        .flex_row()
        .items(AlignItems::Start)
        .gap(px(10))
        .padding(padding_xy(10, 12))
        .rounded(px(6))
        .border(px(1))
        .border_color(colour.opacity(0.5f))
        .bg(colour.opacity(0.08f))
        .child(svg().source(glyph(level_)).size(px(16)).color(colour).flex_shrink(0))
        .child(std::move(words));
}

}  // namespace ui
