// Renders a scene offscreen, for tests and for pictures of the framework's examples; callers need
// not see Qt. Main thread only; glyph runs need the Qt platform running for their fonts.
#pragma once

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "ui/backend_qt/qt_scene_painter.h"
#include "ui/core/geometry.h"
#include "ui/window/platform.h"

class QImage;

namespace ui::backend_qt {

// The fonts a Qt platform's text system shaped glyph runs with, so that they are drawn in them;
// none for another platform.
const GlyphFontSource* glyph_fonts_of(Platform& platform);

// `size` logical pixels at `scale` device pixels each, over transparency; the image's device
// pixel ratio is `scale`. A null image when the size or scale gives no pixels, or more than a
// window could show.
QImage render_scene(const Scene& scene, Size size, float scale,
                    const GlyphFontSource* fonts = nullptr);

// The same pixels as plain RGBA rows (premultiplied), for callers that must not see Qt; none
// when the scene gives no pixels.
std::optional<ImageData> render_scene_pixels(const Scene& scene, Size size, float scale,
                                             const GlyphFontSource* fonts = nullptr);

// The pixels of `image` as plain RGBA rows (premultiplied); none for a null image.
std::optional<ImageData> rgba_pixels(const QImage& image);

// A white offscreen picture that scenes are painted onto again and again, with one painter whose
// caches live as long as it does; for measuring painting without a window.
class OffscreenSurface {
public:
    OffscreenSurface(int width, int height);
    ~OffscreenSurface();
    OffscreenSurface(const OffscreenSurface&) = delete;
    OffscreenSurface& operator=(const OffscreenSurface&) = delete;

    void paint(const Scene& scene);
    // Repaints only what `scene` changes of the scene presented before it, as a window does.
    void present(Scene scene);
    // The first byte of the pixels, so that a benchmark can keep the painting from being dropped.
    const void* pixels() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

enum class RenderError { empty_image, cannot_write };

std::string_view message(RenderError error);

[[nodiscard]] std::expected<void, RenderError> render_scene_png(
    const Scene& scene, Size size, float scale, const std::string& path,
    const GlyphFontSource* fonts = nullptr);

}  // namespace ui::backend_qt
