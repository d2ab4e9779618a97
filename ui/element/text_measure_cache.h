// What texts measured at each width, kept from frame to frame, so that a text drawn again asks
// the text system nothing while the layout sizes it. A text not drawn in a frame is forgotten
// when the frame ends. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "ui/core/geometry.h"
#include "ui/text/text_run.h"

namespace ui {

struct TextMeasureKey {
    std::string text;
    std::vector<TextRun> runs;
    float font_size = 0;
    float line_height = 0;
    bool wraps = true;
    friend bool operator==(const TextMeasureKey&, const TextMeasureKey&) = default;
};

// The sizes one text took at the widths it was wrapped at (none: unwrapped).
using TextSizes = std::vector<std::pair<std::optional<float>, Size>>;

class TextMeasureCache {
public:
    // The sizes measured for `key` so far; the caller adds those it measures.
    std::shared_ptr<TextSizes> sizes_for(const TextMeasureKey& key);
    void end_frame();

private:
    struct KeyHash {
        size_t operator()(const TextMeasureKey& key) const noexcept;
    };
    using Map = std::unordered_map<TextMeasureKey, std::shared_ptr<TextSizes>, KeyHash>;
    Map current_;
    Map previous_;
};

}  // namespace ui
