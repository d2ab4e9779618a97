// ShapeKey: what shaped text is cached under. Two shapings with equal keys are interchangeable.
// Plain value; any thread.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "ui/text/text_run.h"

namespace penloft::canvas {

struct ShapeKey {
    uint64_t text_digest = 0;
    uint64_t runs_digest = 0;
    float wrap_width = 0;
    float font_size = 0;
    // Sizes compare bit for bit, so that a NaN width still finds its own entry.
    friend bool operator==(const ShapeKey& a, const ShapeKey& b);
};

struct ShapeKeyHash {
    size_t operator()(const ShapeKey& key) const noexcept;
};

// SipHash-1-3 with both keys zero.
uint64_t siphash13(std::span<const uint8_t> bytes);
// The same over `head` followed by `tail`, without joining them.
uint64_t siphash13(std::span<const uint8_t> head, std::span<const uint8_t> tail);

ShapeKey shape_key(std::string_view text, float wrap_width, float font_size,
                   std::span<const ui::TextRun> runs);

}  // namespace penloft::canvas
