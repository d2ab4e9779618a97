// canvas: a box styled like a div whose content is drawn by callbacks over its bounds: one at
// prepaint (hitboxes, measurements) whose answer the other receives at paint. Main thread only.
#pragma once

#include <any>
#include <functional>
#include <utility>

#include "ui/element/element.h"
#include "ui/element/styled.h"

namespace ui {

class Canvas : public Styled<Canvas> {
public:
    using RequestLayoutState = bool;
    using PrepaintState = std::any;
    using PrepaintFn = std::function<std::any(Bounds, Window&, App&)>;
    using PaintFn = std::function<void(Bounds, std::any&, Window&, App&)>;

    Canvas(PrepaintFn prepaint, PaintFn paint)
        : prepaint_(std::move(prepaint)), paint_(std::move(paint)) {}

    Style& style() { return style_; }

    std::pair<LayoutId, RequestLayoutState> request_layout(Window& window, App&) {
        return {window.request_layout(style_, {}), true};
    }
    PrepaintState prepaint(Bounds bounds, RequestLayoutState&, Window& window, App& app) {
        return prepaint_ ? prepaint_(bounds, window, app) : std::any();
    }
    void paint(Bounds bounds, RequestLayoutState&, PrepaintState& state, Window& window, App& app) {
        if (paint_) paint_(bounds, state, window, app);
    }

private:
    Style style_;
    PrepaintFn prepaint_;
    PaintFn paint_;
};

// `prepaint(Bounds, Window&, App&)` answers what `paint(Bounds, std::any&, Window&, App&)` gets.
inline Canvas canvas(Canvas::PrepaintFn prepaint, Canvas::PaintFn paint) {
    return Canvas(std::move(prepaint), std::move(paint));
}

}  // namespace ui
