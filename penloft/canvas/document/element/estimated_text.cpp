/*
 * Estimates positions in unshaped text by treating each byte as one advance wide and each line as
 * per_line_ bytes long. Both hit tests go through find and differ only in rounding.
 */
#include "penloft/canvas/document/element/estimated_text.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "ui/text/text_system.h"

namespace penloft::canvas {

// The negated test also catches NaN; the bounds matter because converting an out-of-range float is
// undefined.
uint64_t saturating_count(float value) {
    if (!(value > 0)) return 0;
    if (value >= 18446744073709551615.0f) return std::numeric_limits<uint64_t>::max();
    return static_cast<uint64_t>(value);
}

std::vector<size_t> EstimatedText::wrap_offsets() const {
    std::vector<size_t> offsets;
    for (uint64_t at = per_line_; at < len_; at += per_line_)
        offsets.push_back(at);
    return offsets;
}

// Measured along the text as if it never wrapped, not within a visual line.
float EstimatedText::x_for_index(size_t index) const {
    return float(std::min<uint64_t>(index, len_)) * advance_;
}

// With 10 bytes, 4 per line, advance 8 and line height 20, point (20, 25) is on row 1, which
// starts at 4: index_at gives 6, and closest_index_at rounds 2.5 up and gives 7.
std::expected<size_t, size_t> EstimatedText::find(ui::Point point, float line_height,
                                                  float rounding) const {
    const uint64_t row = line_height > 0 ? saturating_count(std::max(point.y, 0.0f) / line_height) : 0;
    // Checking the row first keeps the product from overflowing.
    const uint64_t start = row > len_ / per_line_ ? len_ : std::min(len_, per_line_ * row);
    if (point.x < 0 || advance_ <= 0) return std::unexpected(start);
    const uint64_t column = saturating_count(std::floor(point.x / advance_ + rounding));
    const uint64_t i = column > len_ ? len_ : start + column;
    const uint64_t end = std::min(len_, start + per_line_);
    if (i < end) return i;
    return std::unexpected(end);
}

std::expected<size_t, size_t> EstimatedText::index_at(ui::Point point, float line_height) const {
    return find(point, line_height, 0);
}

std::expected<size_t, size_t> EstimatedText::closest_index_at(ui::Point point,
                                                              float line_height) const {
    return find(point, line_height, 0.5f);
}

float measure_advance(ui::TextSystem& text_system, const ui::Font& font, float size) {
    ui::TextRun run;
    run.len = kSampleSentence.size();
    run.font = font;
    run.color = ui::black();
    auto line = text_system.shape_line(kSampleSentence, size, {&run, 1});
    if (!line) return 0;
    return line->width() / float(kSampleSentence.size());
}

}  // namespace penloft::canvas
