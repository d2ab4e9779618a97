// text: a string in the text style its ancestors set, with optional refinements over byte
// ranges (a bold word, a coloured phrase), wrapped at the width its box gets unless the style
// says nowrap. Its box asks the text system for its size, so its height follows its width.
// Main thread only.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ui/element/element.h"
#include "ui/element/input_handler.h"
#include "ui/element/text_measure_cache.h"
#include "ui/text/wrapped_line.h"

namespace ui {

class Text {
public:
    struct Shaping;
    using RequestLayoutState = std::shared_ptr<Shaping>;
    using PrepaintState = std::vector<WrappedLine>;

    explicit Text(std::string text) : text_(std::move(text)) {}

    // Refines the style over `range` (UTF-8 bytes; clamped to the text, and to a character
    // boundary). Ranges given later win where they overlap earlier ones.
    Text&& highlight(ByteRange range, TextStyleRefinement refinement) && {
        highlights_.emplace_back(range, std::move(refinement));
        return std::move(*this);
    }

    std::pair<LayoutId, RequestLayoutState> request_layout(Window& window, App& app);
    PrepaintState prepaint(Bounds bounds, RequestLayoutState& shaping, Window& window, App& app);
    void paint(Bounds bounds, RequestLayoutState& shaping, PrepaintState& lines, Window& window,
               App& app);

private:
    std::string text_;
    std::vector<std::pair<ByteRange, TextStyleRefinement>> highlights_;
};

inline Text text(std::string text) {
    return Text(std::move(text));
}

}  // namespace ui
