// EstimatedText: a block's shape guessed before its text is shaped, from the average advance of
// its font and a fixed number of bytes per visual line; costs no shaping. Immutable; any thread.
#pragma once

#include <cstdint>
#include <string_view>

#include "penloft/canvas/text_shape.h"
#include "ui/text/font.h"

namespace ui {
class TextSystem;
}

namespace penloft::canvas {

class EstimatedText final : public TextShape {
public:
    EstimatedText(uint64_t len, uint64_t per_line, float advance, float width)
        : len_(len), per_line_(per_line < 1 ? 1 : per_line), advance_(advance), width_(width) {}

    uint64_t per_line() const { return per_line_; }

    size_t len() const override { return len_; }
    std::vector<size_t> wrap_offsets() const override;
    float width() const override { return width_ > 0 ? width_ : 0; }
    float x_for_index(size_t index) const override;
    std::expected<size_t, size_t> index_at(ui::Point point, float line_height) const override;
    std::expected<size_t, size_t> closest_index_at(ui::Point point,
                                                   float line_height) const override;

private:
    std::expected<size_t, size_t> find(ui::Point point, float line_height, float rounding) const;

    uint64_t len_;
    uint64_t per_line_;
    float advance_;
    float width_;
};

// The sentence whose shaped width, over its 146 bytes, gives a font's average advance.
inline constexpr std::string_view kSampleSentence =
    "The orchard had been her grandfather's, and then nobody's, and the trees went on bearing "
    "fruit that nobody came to pick in the long summers after.";

// The average advance of `font` at `size`; 0 when the text system cannot shape it.
float measure_advance(ui::TextSystem& text_system, const ui::Font& font, float size);

// A float count as an unsigned one: negative or NaN gives 0, too large the largest.
uint64_t saturating_count(float value);

}  // namespace penloft::canvas
