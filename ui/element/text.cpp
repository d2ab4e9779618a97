#include "ui/element/text.h"

#include <algorithm>

#include "ui/text/text_system.h"

namespace ui {
namespace {

// The start of the character that holds `offset`.
size_t char_boundary(std::string_view text, size_t offset) {
    offset = std::min(offset, text.size());
    while (offset > 0 && offset < text.size() &&
           (static_cast<unsigned char>(text[offset]) & 0xC0) == 0x80) {
        --offset;
    }
    return offset;
}

// Cuts the text where a highlight starts or ends, and styles each piece by the highlights over
// it, in the order they were given.
std::vector<TextRun> styled_runs(
    std::string_view text, const TextStyle& base,
    const std::vector<std::pair<ByteRange, TextStyleRefinement>>& highlights) {
    if (highlights.empty()) return {base.run(text.size())};
    std::vector<size_t> cuts{0, text.size()};
    for (const auto& [range, refinement] : highlights) {
        cuts.push_back(char_boundary(text, range.start));
        cuts.push_back(char_boundary(text, range.end));
    }
    std::ranges::sort(cuts);
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
    std::vector<TextRun> runs;
    for (size_t i = 0; i + 1 < cuts.size(); ++i) {
        TextStyle style = base;
        for (const auto& [range, refinement] : highlights) {
            if (char_boundary(text, range.start) <= cuts[i] &&
                cuts[i + 1] <= char_boundary(text, range.end)) {
                style.refine(refinement);
            }
        }
        runs.push_back(style.run(cuts[i + 1] - cuts[i]));
    }
    return runs;
}

}  // namespace

struct Text::Shaping {
    TextSystem* text_system = nullptr;
    TextMeasureKey key;
    TextAlign align = TextAlign::Left;
    // Shared with the frames before and after that draw the same text.
    std::shared_ptr<TextSizes> measured;

    std::vector<WrappedLine> shape(std::optional<float> wrap_width) const {
        if (!key.wraps) wrap_width.reset();
        auto shaped = text_system->shape_text(key.text, key.font_size, key.runs, wrap_width);
        return shaped ? std::move(*shaped) : std::vector<WrappedLine>{};
    }
    // No width to wrap at where the whole text fits: Qt counts the ink of a line's last glyph
    // past its advance, so at the very width it measured a text would lose its last word.
    std::optional<float> wrap_at(std::optional<float> width) {
        if (!key.wraps || !width) return std::nullopt;
        if (*width > 0 && measure(std::nullopt).width <= *width) return std::nullopt;
        return width;
    }
    Size measure(std::optional<float> wrap_width) {
        if (wrap_width) wrap_width = wrap_at(wrap_width);
        for (const auto& [width, size] : *measured) {
            if (width == wrap_width) return size;
        }
        Size size;
        for (const auto& line : shape(wrap_width)) {
            const Size paragraph = line.size(key.line_height);
            size.width = std::max(size.width, paragraph.width);
            size.height += paragraph.height;
        }
        measured->emplace_back(wrap_width, size);
        return size;
    }
};

std::pair<LayoutId, Text::RequestLayoutState> Text::request_layout(Window& window, App&) {
    auto shaping = std::make_shared<Shaping>();
    const TextStyle& base = window.text_style();
    const float rem = window.rem_size();
    shaping->text_system = &window.text_system();
    shaping->key.text = text_;
    shaping->key.font_size = base.font_size_pixels(rem);
    shaping->key.line_height = base.line_height_pixels(rem);
    shaping->key.wraps = base.white_space == WhiteSpace::Normal;
    shaping->align = base.text_align;

    shaping->key.runs = styled_runs(text_, base, highlights_);
    shaping->measured = window.text_measure_cache().sizes_for(shaping->key);

    const LayoutId layout = window.request_measured_layout(
        Style{}, [shaping](KnownDimensions known, AvailableSpace width, AvailableSpace) {
            std::optional<float> wrap_width = known.width;
            if (!wrap_width && width.kind == AvailableSpace::Kind::Definite) {
                wrap_width = width.pixels;
            } else if (!wrap_width && width.kind == AvailableSpace::Kind::MinContent) {
                wrap_width = 0;
            }
            const Size size = shaping->measure(wrap_width);
            return Size{known.width.value_or(size.width), known.height.value_or(size.height)};
        });
    return {layout, shaping};
}

Text::PrepaintState Text::prepaint(Bounds bounds, RequestLayoutState& shaping, Window& window,
                                   App&) {
    // Text scrolled or clipped out of sight is neither shaped again nor painted.
    if (bounds.intersect(window.content_mask().bounds).is_empty()) return {};
    // Rounding in layout must not push the last word of a line onto one of its own.
    return shaping->shape(shaping->wrap_at(bounds.size.width + 0.5f));
}

void Text::paint(Bounds bounds, RequestLayoutState& shaping, PrepaintState& lines, Window& window,
                 App&) {
    Point origin = bounds.origin;
    for (const auto& line : lines) {
        line.paint(origin, shaping->key.line_height, shaping->align, bounds.size.width,
                   window.scene_builder());
        origin.y += line.line_count() * shaping->key.line_height;
    }
}

}  // namespace ui
