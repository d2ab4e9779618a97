// Paints a frame's scene with QPainter, antialiased, each primitive clipped to its content mask.
// Main thread only. A painter keeps shadow masks, wave tiles and SVG documents between frames, so
// one painter serves one window or one offscreen target for its life.
#pragma once

#include <memory>

#include "ui/paint/scene.h"

class QPainter;
class QRawFont;

namespace ui::backend_qt {

namespace detail {
struct ScenePainterCaches;
}

// Gives glyph runs their fonts; the Qt text system implements it.
class GlyphFontSource {
public:
    virtual ~GlyphFontSource() = default;
    // The font at `size` logical pixels; an invalid QRawFont when `font` is unknown.
    virtual QRawFont raw_font(FontId font, float size) const = 0;
};

class QtScenePainter {
public:
    // `fonts`, when given, must outlive the painter; without it glyph runs are left out.
    explicit QtScenePainter(const GlyphFontSource* fonts = nullptr);
    ~QtScenePainter();
    QtScenePainter(const QtScenePainter&) = delete;
    QtScenePainter& operator=(const QtScenePainter&) = delete;

    void set_font_source(const GlyphFontSource* fonts) { fonts_ = fonts; }

    // Paints over what `painter` holds, in logical pixels; the painter's device pixel ratio maps
    // them to device pixels. Leaves the painter's state as it found it.
    void paint(const Scene& scene, QPainter& painter);
    // As above, leaving every pixel outside `area` (logical pixels) as it was.
    void paint(const Scene& scene, QPainter& painter, const Bounds& area);

private:
    void paint(const Scene& scene, QPainter& painter, const Bounds& area, bool skip_outside);

    const GlyphFontSource* fonts_;
    std::unique_ptr<detail::ScenePainterCaches> caches_;
};

}  // namespace ui::backend_qt
