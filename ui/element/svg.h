// svg: an icon drawn from SVG source in one colour, scaled to its box. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "ui/element/element.h"
#include "ui/element/styled.h"

namespace ui {

class Svg : public Styled<Svg> {
public:
    using RequestLayoutState = bool;
    using PrepaintState = bool;

    Style& style() { return style_; }

    // The icon's source, shared by every frame that draws it.
    Svg&& source(std::shared_ptr<const std::vector<uint8_t>> bytes) && {
        source_ = std::move(bytes);
        return std::move(*this);
    }
    Svg&& color(Hsla color) && {
        color_ = color;
        return std::move(*this);
    }

    std::pair<LayoutId, RequestLayoutState> request_layout(Window& window, App&) {
        return {window.request_layout(style_, {}), true};
    }
    PrepaintState prepaint(Bounds, RequestLayoutState&, Window&, App&) { return true; }
    void paint(Bounds bounds, RequestLayoutState&, PrepaintState&, Window& window, App&) {
        if (!source_) return;
        window.scene_builder().paint_svg(
            SvgPrimitive{.bounds = bounds, .mask = {}, .source = source_, .color = color_});
    }

private:
    Style style_;
    std::shared_ptr<const std::vector<uint8_t>> source_;
    Hsla color_ = black();
};

inline Svg svg() {
    return Svg();
}

}  // namespace ui
