/*
 * Draws scenes into QImages in two ways. render_scene makes a new image with a painter of its own
 * for each call, and the pixel and PNG functions build on it, reading its null image as the sign
 * that nothing could be drawn. OffscreenSurface instead keeps one image, one painter and the last
 * presented scene in Impl. Its present compares the new scene with the kept one and repaints the
 * areas that differ, while paint draws over the whole image and leaves the kept scene alone.
 */
#include "ui/backend_qt/qt_scene_render.h"

#include <QImage>
#include <QPainter>
#include <cmath>

#include "ui/backend_qt/qt_text_system.h"
#include "ui/paint/scene_damage.h"

namespace ui::backend_qt {
namespace {

constexpr float kLargestSide = 16384;

}  // namespace

QImage render_scene(const Scene& scene, Size size, float scale, const GlyphFontSource* fonts) {
    const float width = std::ceil(size.width * scale);
    const float height = std::ceil(size.height * scale);
    // A NaN fails these comparisons too, and the upper bound keeps the casts to int in range. The
    // scale is tested by itself because a negative size times a negative scale would give a
    // positive side.
    const bool drawable =
        scale > 0 && width >= 1 && height >= 1 && width <= kLargestSide && height <= kLargestSide;
    if (!drawable) return {};
    QImage image(static_cast<int>(width), static_cast<int>(height),
                 QImage::Format_ARGB32_Premultiplied);
    // Set before the QPainter starts, which takes its logical-to-device scale from the image.
    image.setDevicePixelRatio(scale);
    // A new QImage holds uninitialised memory, and the scene is blended over what is there.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    QtScenePainter(fonts).paint(scene, painter);
    return image;
}

const GlyphFontSource* glyph_fonts_of(Platform& platform) {
    return dynamic_cast<const QtTextSystem*>(&platform.text_system());
}

std::optional<ImageData> render_scene_pixels(const Scene& scene, Size size, float scale,
                                             const GlyphFontSource* fonts) {
    return rgba_pixels(render_scene(scene, size, scale, fonts));
}

std::optional<ImageData> rgba_pixels(const QImage& any) {
    const QImage image = any.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    // Catches a null input as well as a conversion that could not get its memory.
    if (image.isNull()) return std::nullopt;
    ImageData pixels{.width = image.width(), .height = image.height(), .pixels = {}};
    const auto row_bytes = static_cast<size_t>(image.width()) * 4;
    pixels.pixels.reserve(row_bytes * static_cast<size_t>(image.height()));
    // Copied row by row, so the result is packed whatever stride the image has: 3 by 2 pixels give
    // 24 bytes.
    for (int y = 0; y < image.height(); ++y) {
        const uchar* row = image.constScanLine(y);
        pixels.pixels.insert(pixels.pixels.end(), row, row + row_bytes);
    }
    return pixels;
}

struct OffscreenSurface::Impl {
    Impl(int width, int height) : image(width, height, QImage::Format_ARGB32_Premultiplied) {
        image.fill(Qt::white);
    }
    QImage image;
    QtScenePainter painter;
    Scene presented;
};

OffscreenSurface::OffscreenSurface(int width, int height)
    : impl_(std::make_unique<Impl>(width, height)) {}

OffscreenSurface::~OffscreenSurface() = default;

void OffscreenSurface::paint(const Scene& scene) {
    QPainter painter(&impl_->image);
    impl_->painter.paint(scene, painter);
}

void OffscreenSurface::present(Scene scene) {
    QPainter painter(&impl_->image);
    // An area from x 10.2 to 20.5 aligns to 10 to 21 and grows to 9 to 22.
    for (const Bounds& area : damaged_areas(impl_->presented, scene)) {
        // Whole pixels, with one more for antialiased edges.
        const QRect pixels = QRectF(area.left(), area.top(), area.size.width, area.size.height)
                                 .toAlignedRect()
                                 .adjusted(-1, -1, 1, 1);
        // Painting only adds to the image, so the old content must go first, or removed shapes
        // would stay and translucent ones build up.
        painter.fillRect(pixels, Qt::white);
        impl_->painter.paint(
            scene, painter,
            Bounds{{static_cast<float>(pixels.x()), static_cast<float>(pixels.y())},
                   {static_cast<float>(pixels.width()), static_cast<float>(pixels.height())}});
    }
    // Moved last, since the loop paints from `scene` on each pass.
    impl_->presented = std::move(scene);
}

const void* OffscreenSurface::pixels() const {
    return impl_->image.constBits();
}

std::string_view message(RenderError error) {
    switch (error) {
        case RenderError::empty_image:
            return "the scene's size gives no pixels to render";
        case RenderError::cannot_write:
            return "the PNG file cannot be written";
    }
    return "the scene cannot be rendered";
}

std::expected<void, RenderError> render_scene_png(const Scene& scene, Size size, float scale,
                                                  const std::string& path,
                                                  const GlyphFontSource* fonts) {
    const QImage image = render_scene(scene, size, scale, fonts);
    // Tested before saving, because saving a null image fails too and would be reported as
    // cannot_write.
    if (image.isNull()) return std::unexpected(RenderError::empty_image);
    if (!image.save(QString::fromStdString(path), "PNG")) {
        return std::unexpected(RenderError::cannot_write);
    }
    return {};
}

}  // namespace ui::backend_qt
