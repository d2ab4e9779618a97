/*
 * Paints a scene's primitives in their order with a QPainter, limited to an area where one is
 * given. The paint methods end in one loop, which hands a primitive through std::visit to the
 * overload for its kind. That overload sets its own clip, then fills directly or copies a picture
 * from caches that live as long as the scene painter. Cached pictures are made in device pixels,
 * so the device ratio enters their size. References into the caches hold until a later cache call
 * clears the map, so a picture is drawn before another is asked for.
 */
#include "ui/backend_qt/qt_scene_painter.h"

#include <QGlyphRun>
#include <QPainter>
#include <QPainterPath>
#include <QRawFont>
#include <QSvgRenderer>
#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>
#include <unordered_map>

#include "ui/paint/box_blur.h"
#include "ui/paint/dash_pattern.h"
#include "ui/paint/quad_shape.h"
#include "ui/paint/scene_damage.h"
#include "ui/paint/wavy_underline.h"

namespace ui::backend_qt {
namespace {

// Masks past this many device pixels on a side would cost more memory than any window shows.
constexpr int kLargestRaster = 8192;
// Caches forget everything past these sizes; a frame rarely shows more distinct entries.
constexpr size_t kRasterBudget = size_t{64} << 20;
constexpr size_t kSvgCacheLimit = 256;
constexpr size_t kWaveCacheLimit = 64;

// NaN would pass through std::clamp unchanged, so a channel that is not finite becomes 0 before
// the clamp. QColor wants its alpha within 0 to 1.
QColor to_qcolor(const Hsla& colour) {
    const Rgba rgba = colour.to_rgba();
    const auto unit = [](float value) {
        return std::clamp(std::isfinite(value) ? value : 0, 0.0f, 1.0f);
    };
    return QColor::fromRgbF(unit(rgba.r), unit(rgba.g), unit(rgba.b), unit(rgba.a));
}

QRectF to_qrect(const Bounds& bounds) {
    return {bounds.origin.x, bounds.origin.y, bounds.size.width, bounds.size.height};
}

// Touching edges count as inside, so a primitive that exactly fills its mask needs no clip.
bool inside(const Bounds& inner, const Bounds& outer) {
    return inner.left() >= outer.left() && inner.top() >= outer.top() &&
           inner.right() <= outer.right() && inner.bottom() <= outer.bottom();
}

bool has_radius(const Corners<float>& radii) {
    return radii.top_left > 0 || radii.top_right > 0 || radii.bottom_right > 0 ||
           radii.bottom_left > 0;
}

// Clips to the mask (and the area being repainted) only when the primitive reaches past it;
// most lie well inside theirs. Returns false when nothing of the mask can be painted.
bool clip_to(QPainter& painter, const Bounds& area, const ContentMask& mask, const Bounds& reach) {
    const Bounds clip = mask.bounds.intersect(area);
    if (clip.is_empty()) return false;
    if (inside(reach, clip)) {
        // The painter carries its clip from one primitive to the next, so the last one's must be
        // switched off here or it would cut this primitive too.
        painter.setClipping(false);
    } else {
        painter.setClipRect(to_qrect(clip));
    }
    return true;
}

// For primitives whose reach is not worked out: sets the clip even where nothing sticks out of it.
bool clip_to(QPainter& painter, const Bounds& area, const ContentMask& mask) {
    const Bounds clip = mask.bounds.intersect(area);
    if (clip.is_empty()) return false;
    painter.setClipRect(to_qrect(clip));
    return true;
}

// Runs clockwise from the end of the top left corner. The radii must already fit the box, or
// neighbouring arcs would overlap. Qt measures angles counter-clockwise from three o'clock, so the
// sweeps of -90 turn clockwise. A corner of radius 0 has an empty arc, and its two sides meet in a
// point.
QPainterPath rounded_path(const Bounds& bounds, const Corners<float>& fitted) {
    QPainterPath path;
    if (!has_radius(fitted)) {
        path.addRect(to_qrect(bounds));
        return path;
    }
    const qreal l = bounds.left();
    const qreal t = bounds.top();
    const qreal r = bounds.right();
    const qreal b = bounds.bottom();
    const qreal tl = fitted.top_left;
    const qreal tr = fitted.top_right;
    const qreal br = fitted.bottom_right;
    const qreal bl = fitted.bottom_left;
    path.moveTo(l + tl, t);
    path.lineTo(r - tr, t);
    path.arcTo(QRectF(r - 2 * tr, t, 2 * tr, 2 * tr), 90, -90);
    path.lineTo(r, b - br);
    path.arcTo(QRectF(r - 2 * br, b - 2 * br, 2 * br, 2 * br), 0, -90);
    path.lineTo(l + bl, b);
    path.arcTo(QRectF(l, b - 2 * bl, 2 * bl, 2 * bl), 270, -90);
    path.lineTo(l, t + tl);
    path.arcTo(QRectF(l, t, 2 * tl, 2 * tl), 180, -90);
    path.closeSubpath();
    return path;
}

// An image of `colour` wherever `mask` is opaque.
QImage tinted(const QImage& mask, const QColor& colour) {
    QImage image(mask.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(colour);
    QPainter painter(&image);
    // DestinationIn keeps the fill and multiplies it by the mask's alpha; the mask's own colours
    // do not matter. A colour of alpha 0.5 under a half-opaque mask pixel comes out at 0.25.
    painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    painter.drawImage(0, 0, mask);
    return image;
}

// Device pixels per logical pixel, taken from the paint device. A scale set on the painter itself
// does not show here.
float device_ratio(const QPainter& painter) {
    return static_cast<float>(painter.device()->devicePixelRatioF());
}

bool finite(const Bounds& bounds) {
    return std::isfinite(bounds.origin.x) && std::isfinite(bounds.origin.y) &&
           std::isfinite(bounds.size.width) && std::isfinite(bounds.size.height);
}

}  // namespace

namespace detail {

// Pictures kept between paints. The maps do not move their entries when others are added, so a
// returned reference stays good until its map is cleared; callers draw with it at once.
struct ScenePainterCaches {
    // Device width and height, the four radii in device pixels, the box radius and the colour.
    using ShadowKey = std::tuple<int, int, int, int, int, int, int, QRgb>;
    std::map<ShadowKey, QImage> shadows;

    struct Svg {
        // Held so that no other source can reuse the address that keys it.
        std::shared_ptr<const std::vector<uint8_t>> source;
        std::unique_ptr<QSvgRenderer> renderer;
        // Tinted pictures by device width, height and colour.
        std::map<std::tuple<int, int, QRgb>, QImage> pictures;
    };
    std::unordered_map<const std::vector<uint8_t>*, Svg> svgs;

    // One period of a wave at device resolution, tiled along every wavy underline of the same
    // thickness and colour: stroking each wave costs far more than filling with it.
    struct WaveTile {
        QImage image;
        // Device pixels from the tile's top to the underline's origin.
        int above = 0;
    };
    // Thickness and scale in 1/64 pixels, and the colour.
    using WaveKey = std::tuple<int, int, QRgb>;
    // Not counted in raster_bytes: the number of tiles is bounded instead, by kWaveCacheLimit.
    std::map<WaveKey, WaveTile> wave_tiles;

    // Small rounded boxes drawn once and copied after: filling their curved outline at each
    // paint costs far more. Device width and height, the four radii and four border widths in
    // quarter device pixels, and the two colours.
    using BoxKey = std::tuple<int, int, int, int, int, int, int, int, int, int, QRgb, QRgb>;
    std::map<BoxKey, QImage> boxes;

    // Bytes held by shadows, SVG pictures and boxes together.
    size_t raster_bytes = 0;

    void make_room(size_t bytes);
    const QImage& shadow(const ShadowKey& key);
    // None when the source does not parse.
    const QImage* svg(const std::shared_ptr<const std::vector<uint8_t>>& source, int width,
                      int height, const QColor& colour);
    const WaveTile& wave_tile(float thickness, float scale, const QColor& colour);
};

}  // namespace detail

// Must run before the new picture is put in its map, as it may empty that map. There is no
// eviction of single entries: with 60 MiB counted and 8 MiB asked for, the old pictures go and the
// count restarts at 8 MiB. A picture is accepted whatever its own size.
void detail::ScenePainterCaches::make_room(size_t bytes) {
    if (raster_bytes + bytes > kRasterBudget) {
        shadows.clear();
        boxes.clear();
        // The parsed renderers stay, and so do the map's entries, because svg() still holds a
        // reference to one of them while it calls this.
        for (auto& [source, entry] : svgs)
            entry.pictures.clear();
        raster_bytes = 0;
    }
    raster_bytes += bytes;
}

// The blurred shape in its colour, with room around it for the blur to spread into.
const QImage& detail::ScenePainterCaches::shadow(const ShadowKey& key) {
    if (auto found = shadows.find(key); found != shadows.end()) return found->second;
    const auto [width, height, tl, tr, br, bl, radius, colour] = key;
    // Must match the reach that the Shadow overload works out as 3 * radius, or the picture would
    // be drawn out of place.
    const int pad = 3 * radius;
    QImage mask(width + 2 * pad, height + 2 * pad, QImage::Format_Alpha8);
    mask.fill(0);
    {
        // The inner scope ends this painter before the blur works on the mask's bytes.
        QPainter painter(&mask);
        painter.setRenderHint(QPainter::Antialiasing);
        const Bounds shape{{static_cast<float>(pad), static_cast<float>(pad)},
                           {static_cast<float>(width), static_cast<float>(height)}};
        const Corners<float> radii{static_cast<float>(tl), static_cast<float>(tr),
                                   static_cast<float>(br), static_cast<float>(bl)};
        // Rounding to whole device pixels can make radii too long for their side, so they are
        // fitted again: on a box 5 pixels wide, two radii of 2.5 both round to 3 and need 6.
        painter.fillPath(rounded_path(shape, fitted_radii(shape, radii)), Qt::black);
    }
    // The stride is passed apart from the width because QImage pads its rows to 4 bytes: a mask 30
    // pixels wide has rows of 32 bytes.
    box_blur({mask.bits(), static_cast<size_t>(mask.sizeInBytes())}, mask.width(), mask.height(),
             static_cast<int>(mask.bytesPerLine()), radius);
    QImage image = tinted(mask, QColor::fromRgba(colour));
    // Making room after the emplace could wipe the new picture and leave the returned reference
    // dangling.
    make_room(static_cast<size_t>(image.sizeInBytes()));
    return shadows.emplace(key, std::move(image)).first->second;
}

// Works in two stages: the source is found or parsed by its address, then the picture is found or
// drawn by size and colour. One parsed renderer thus serves many sizes and tints. The returned
// pointer is into the cache and belongs to it.
const QImage* detail::ScenePainterCaches::svg(
    const std::shared_ptr<const std::vector<uint8_t>>& source, int width, int height,
    const QColor& colour) {
    auto found = svgs.find(source.get());
    if (found == svgs.end()) {
        // A full cache is emptied before the new source goes in. Pointers to earlier pictures end
        // here.
        if (svgs.size() >= kSvgCacheLimit) {
            shadows.clear();
            svgs.clear();
            raster_bytes = 0;
        }
        const QByteArray bytes(reinterpret_cast<const char*>(source->data()),
                               static_cast<qsizetype>(source->size()));
        auto renderer = std::make_unique<QSvgRenderer>(bytes);
        // A source that does not parse is remembered as such, so that it is parsed only once.
        if (!renderer->isValid()) renderer.reset();
        found = svgs.emplace(source.get(), Svg{source, std::move(renderer), {}}).first;
    }
    Svg& entry = found->second;
    if (!entry.renderer) return nullptr;
    // The colour is compared at 8 bits a channel, so shades that round alike share a picture.
    const std::tuple<int, int, QRgb> key{width, height, colour.rgba()};
    if (auto picture = entry.pictures.find(key); picture != entry.pictures.end()) {
        return &picture->second;
    }
    // Drawn alone first, so that the tint covers the icon's own shape and nothing under it.
    QImage mask(width, height, QImage::Format_ARGB32_Premultiplied);
    mask.fill(Qt::transparent);
    {
        QPainter icon(&mask);
        icon.setRenderHint(QPainter::Antialiasing);
        entry.renderer->render(&icon, QRectF(0, 0, width, height));
    }
    QImage picture = tinted(mask, colour);
    // May clear this entry's pictures, but the entry itself stays in the map, so the reference to
    // it is still good below.
    make_room(static_cast<size_t>(picture.sizeInBytes()));
    return &entry.pictures.emplace(key, std::move(picture)).first->second;
}

// Finds or draws one period of the wave. Thickness and scale are rounded to 1/64 for the key, so
// 1.5 at scale 2 is looked up as 96 and 128, and values closer than that share a tile.
const detail::ScenePainterCaches::WaveTile& detail::ScenePainterCaches::wave_tile(
    float thickness, float scale, const QColor& colour) {
    const WaveKey key{static_cast<int>(std::lround(thickness * 64)),
                      static_cast<int>(std::lround(scale * 64)), colour.rgba()};
    if (auto found = wave_tiles.find(key); found != wave_tiles.end()) return found->second;
    if (wave_tiles.size() >= kWaveCacheLimit) wave_tiles.clear();
    // Passed to the wave functions just to learn the amplitude and period for this thickness; it
    // is not painted.
    const Underline period{
        .origin = {}, .width = 1, .thickness = thickness, .color = {}, .wavy = true, .mask = {}};
    const float amplitude = wave_amplitude(period) * scale;
    const float length = wave_period(period) * scale;
    // A whole number of device pixels per period, so that tiles meet without a seam.
    const int width = std::max(1, static_cast<int>(std::lround(length)));
    // Rounded up with a spare pixel above and below, so that antialiased edges are not cut off. An
    // amplitude of 1.5 and a stroke of 2 device pixels give 3 above and a height of 3 + 4 + 1 = 8.
    const int above = static_cast<int>(std::ceil(amplitude)) + 1;
    const int height = above + static_cast<int>(std::ceil(thickness * scale + amplitude)) + 1;
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.translate(0, above);
        // Stretches the wave sideways to fit the rounded width: a period of 12.4 device pixels is
        // squeezed into 12. The height keeps the true scale.
        painter.scale(static_cast<float>(width) / length * scale, scale);
        // A period before and after, so that the stroke's ends lie outside the tile.
        const Underline wave{.origin = {-wave_period(period), 0},
                             .width = 3 * wave_period(period),
                             .thickness = thickness,
                             .color = {},
                             .wavy = true,
                             .mask = {}};
        QPolygonF polygon;
        for (const Point& point : wave_points(wave))
            polygon.append(QPointF(point.x, point.y));
        // The width is in logical pixels, as the painter's scale turns it into device pixels. Flat
        // caps add nothing past the ends of the line.
        painter.setPen(QPen(colour, thickness, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin));
        painter.drawPolyline(polygon);
    }
    return wave_tiles.emplace(key, WaveTile{std::move(image), above}).first->second;
}

// The font source is kept as a plain pointer and not owned, so it must outlive the painter. With
// null, glyph runs are skipped and the rest still paints.
QtScenePainter::QtScenePainter(const GlyphFontSource* fonts)
    : fonts_(fonts), caches_(std::make_unique<detail::ScenePainterCaches>()) {}

// Defined here because the cache type is complete only in this file, and unique_ptr needs the
// complete type to delete it.
QtScenePainter::~QtScenePainter() = default;

namespace {

// The visitor for one paint call, holding references to the painter and the caches. The overloads
// count on antialiasing being on and opacity being 1 when they start, so one that changes either
// must put it back. The clip is not put back; the next overload sets its own.
class PrimitivePainter {
public:
    PrimitivePainter(QPainter& painter, const Bounds& area, const GlyphFontSource* fonts,
                     detail::ScenePainterCaches& caches)
        : painter_(painter), area_(area), fonts_(fonts), caches_(caches) {}

    void operator()(const Quad& quad);
    void operator()(const Shadow& shadow);
    void operator()(const PathPrimitive& path);
    void operator()(const Underline& underline);
    void operator()(const GlyphRun& run);
    void operator()(const ImagePrimitive& image);
    void operator()(const SvgPrimitive& svg);

private:
    // Fills without antialiasing where the rectangle lies on whole device pixels, which is far
    // quicker and paints the same.
    void fill_rect(const QRectF& rect, const QColor& colour);
    // Paints a small rounded box lying on whole device pixels from its cached picture; false
    // when the box does not allow that.
    bool blit_rounded(const Quad& quad, const Corners<float>& radii);
    // A box with round corners, or a dashed border, filled along its outline.
    void paint_rounded(const Quad& quad, const Corners<float>& radii);

    QPainter& painter_;
    // Nothing is painted outside it.
    Bounds area_;
    const GlyphFontSource* fonts_;
    detail::ScenePainterCaches& caches_;
};

namespace {

// Boxes up to this many device pixels on a side are drawn once and copied.
constexpr int kLargestCachedBox = 256;

// The tolerance absorbs float error in the scaling. A length of 1.5 is whole at ratio 2, where it
// makes 3, but not at 1.25, where it makes 1.875.
bool whole(double device_length) {
    return std::abs(device_length - std::round(device_length)) < 1e-3;
}

// A radius of 6 at scale 1.25 is 7.5 device pixels and gives 30. Lengths that round to the same
// quarter share a cached box.
int quarters(float length, float scale) {
    return static_cast<int>(std::lround(length * scale * 4));
}

}  // namespace

void PrimitivePainter::fill_rect(const QRectF& rect, const QColor& colour) {
    const double scale = device_ratio(painter_);
    const bool aligned = whole(rect.left() * scale) && whole(rect.top() * scale) &&
                         whole(rect.width() * scale) && whole(rect.height() * scale);
    if (!aligned) {
        painter_.fillRect(rect, colour);
        return;
    }
    painter_.setRenderHint(QPainter::Antialiasing, false);
    painter_.fillRect(rect, colour);
    // Later primitives rely on antialiasing and do not switch it on themselves.
    painter_.setRenderHint(QPainter::Antialiasing, true);
}

// False means that nothing was painted and the caller must draw the outline itself. The clip must
// already be set.
bool PrimitivePainter::blit_rounded(const Quad& quad, const Corners<float>& radii) {
    // The key holds no border style, so a dashed box would be mistaken for a solid one of the same
    // measures.
    if (quad.border_style != BorderStyle::Solid) return false;
    const float scale = device_ratio(painter_);
    const Bounds& box = quad.bounds;
    // Off the pixel grid the copy would be resampled and blurred, and the key has no place for a
    // fractional offset.
    if (!whole(box.left() * scale) || !whole(box.top() * scale) ||
        !whole(box.size.width * scale) || !whole(box.size.height * scale)) {
        return false;
    }
    const int width = static_cast<int>(std::lround(box.size.width * scale));
    const int height = static_cast<int>(std::lround(box.size.height * scale));
    if (width <= 0 || height <= 0 || width > kLargestCachedBox || height > kLargestCachedBox) {
        return false;
    }
    const Edges<float>& widths = quad.border_widths;
    const detail::ScenePainterCaches::BoxKey key{
        width,
        height,
        quarters(radii.top_left, scale),
        quarters(radii.top_right, scale),
        quarters(radii.bottom_right, scale),
        quarters(radii.bottom_left, scale),
        quarters(widths.top, scale),
        quarters(widths.right, scale),
        quarters(widths.bottom, scale),
        quarters(widths.left, scale),
        to_qcolor(quad.background).rgba(),
        to_qcolor(quad.border_color).rgba()};
    auto found = caches_.boxes.find(key);
    if (found == caches_.boxes.end()) {
        QImage picture(width, height, QImage::Format_ARGB32_Premultiplied);
        picture.fill(Qt::transparent);
        {
            QPainter painter(&picture);
            painter.setRenderHint(QPainter::Antialiasing);
            // The picture's own device ratio is 1, so the painter is scaled instead and the box
            // keeps its logical measures. A box of 20 by 10 at ratio 2 fills a picture of 40 by
            // 20.
            painter.scale(scale, scale);
            Quad at_origin = quad;
            at_origin.bounds.origin = {};
            at_origin.mask = ContentMask{at_origin.bounds};
            detail::ScenePainterCaches unused;
            // Goes straight to paint_rounded, which uses neither fonts nor caches. The Quad
            // overload would try for a cached picture again.
            PrimitivePainter(painter, at_origin.bounds, nullptr, unused).paint_rounded(at_origin, radii);
        }
        caches_.make_room(static_cast<size_t>(picture.sizeInBytes()));
        // Looked up anew through the emplace, since make_room may have cleared the map after the
        // first search.
        found = caches_.boxes.emplace(key, std::move(picture)).first;
    }
    painter_.drawImage(QRectF(box.left(), box.top(), box.size.width, box.size.height),
                       found->second);
    return true;
}

// Takes the cheapest way that fits: a plain fill without border or radius, bands for a solid
// border on square corners, a cached picture for small boxes on the pixel grid, and the full
// outline for the rest.
void PrimitivePainter::operator()(const Quad& quad) {
    if (!clip_to(painter_, area_, quad.mask, quad.bounds)) return;
    const Corners<float> radii = fitted_radii(quad.bounds, quad.corner_radii);
    const Edges<float>& widths = quad.border_widths;
    const bool bordered =
        !quad.border_color.is_transparent() &&
        (widths.top > 0 || widths.right > 0 || widths.bottom > 0 || widths.left > 0);
    if (!has_radius(radii) && !bordered) {
        fill_rect(to_qrect(quad.bounds), to_qcolor(quad.background));
        return;
    }
    if (!has_radius(radii) && quad.border_style == BorderStyle::Solid) {
        // Square corners need no path: four bands around the inside cost far less to fill.
        if (!quad.background.is_transparent()) {
            fill_rect(to_qrect(quad.bounds), to_qcolor(quad.background));
        }
        const QColor border = to_qcolor(quad.border_color);
        const Bounds inner = inner_bounds(quad.bounds, widths);
        const Bounds& outer = quad.bounds;
        // The side bands cover just the inner height, so a translucent border is not painted twice
        // at the corners. For a box of 100 by 50 with an inner part from 2 to 98 and 2 to 48, the
        // top and bottom are 100 by 2 and the sides 2 by 46.
        const QRectF bands[] = {
            {outer.left(), outer.top(), outer.size.width, inner.top() - outer.top()},
            {outer.left(), inner.bottom(), outer.size.width, outer.bottom() - inner.bottom()},
            {outer.left(), inner.top(), inner.left() - outer.left(), inner.size.height},
            {inner.right(), inner.top(), outer.right() - inner.right(), inner.size.height},
        };
        for (const QRectF& band : bands) {
            // Borders wider than the box fill the box and no more.
            const QRectF inside_box = band.intersected(to_qrect(outer));
            if (!inside_box.isEmpty()) fill_rect(inside_box, border);
        }
        return;
    }
    if (blit_rounded(quad, radii)) return;
    paint_rounded(quad, radii);
}

// Sets no clip, and expects radii that already fit the box. The background fills the box out to
// its outer edge, so it shows through a translucent border and between dashes.
void PrimitivePainter::paint_rounded(const Quad& quad, const Corners<float>& radii) {
    const Edges<float>& widths = quad.border_widths;
    const bool bordered =
        !quad.border_color.is_transparent() &&
        (widths.top > 0 || widths.right > 0 || widths.bottom > 0 || widths.left > 0);
    const QPainterPath outer = rounded_path(quad.bounds, radii);
    if (!quad.background.is_transparent()) painter_.fillPath(outer, to_qcolor(quad.background));
    if (!bordered) return;
    const Bounds inner = inner_bounds(quad.bounds, widths);
    QPainterPath ring = outer;
    // Without an inner part the ring stays the whole outer shape, and the border covers the box.
    if (!inner.is_empty())
        ring.addPath(rounded_path(inner, fitted_radii(inner, inner_radii(radii, widths))));
    // Both outlines run the same way round, so a winding fill would fill the hole as well.
    ring.setFillRule(Qt::OddEvenFill);
    const QColor border = to_qcolor(quad.border_color);
    if (quad.border_style == BorderStyle::Solid) {
        painter_.fillPath(ring, border);
        return;
    }
    // The dashes are laid along straight sides and cut to the ring, so round corners stay round.
    QPainterPath dashes;
    // Dashes of neighbouring sides overlap at the corners, which must stay filled.
    dashes.setFillRule(Qt::WindingFill);
    for (const BorderDash& dash : border_dashes(quad.bounds, widths))
        dashes.addRect(to_qrect(dash.bounds));
    painter_.fillPath(ring.intersected(dashes), border);
}

// Works out the blur and its reach in device pixels, then draws a cached blurred picture, or a
// plain shape where there is no blur or too much area.
void PrimitivePainter::operator()(const Shadow& shadow) {
    if (!finite(shadow.bounds) || shadow.bounds.is_empty()) return;
    const float scale = device_ratio(painter_);
    const float blur = std::isfinite(shadow.blur_radius) ? std::max(shadow.blur_radius, 0.0f) : 0;
    // Capped before the conversion, so that a huge blur radius cannot give a huge box radius.
    const int radius = box_radius_for(std::min(blur * scale, static_cast<float>(kLargestRaster)));
    // Back in logical pixels: a radius of 4 at ratio 2 spreads 12 device pixels, which is 6 here.
    const float reach = static_cast<float>(3 * radius) / scale;
    const Bounds spread{
        {shadow.bounds.left() - reach, shadow.bounds.top() - reach},
        {shadow.bounds.size.width + 2 * reach, shadow.bounds.size.height + 2 * reach}};
    if (!clip_to(painter_, area_, shadow.mask, spread)) return;
    const Corners<float> radii = fitted_radii(shadow.bounds, shadow.corner_radii);
    const float width = std::ceil(shadow.bounds.size.width * scale);
    const float height = std::ceil(shadow.bounds.size.height * scale);
    // The padding on both sides, 3 * radius each. With a radius of 10 it is 60, so a shape of up
    // to 8132 device pixels is blurred. The sizes stay floats until this test has passed, as a
    // huge one would not fit an int.
    const float padded = 6.0f * static_cast<float>(radius);
    if (radius == 0 || width + padded > kLargestRaster || height + padded > kLargestRaster) {
        // Unblurred, or too large to blur: a hard shadow keeps the shape at least.
        painter_.fillPath(rounded_path(shadow.bounds, radii), to_qcolor(shadow.color));
        return;
    }
    const auto device = [scale](float length) {
        return static_cast<int>(std::lround(length * scale));
    };
    const QImage& image =
        caches_.shadow({static_cast<int>(width), static_cast<int>(height), device(radii.top_left),
                        device(radii.top_right), device(radii.bottom_right),
                        device(radii.bottom_left), radius, to_qcolor(shadow.color).rgba()});
    // Sized from the picture and not from the bounds, so that it is drawn at one picture pixel per
    // device pixel. A width of 10.3 device pixels was rounded up to 11, and drawing it into 10.3
    // would squeeze it.
    const QRectF target(shadow.bounds.left() - reach, shadow.bounds.top() - reach,
                        image.width() / scale, image.height() / scale);
    painter_.drawImage(target, image);
}

void PrimitivePainter::operator()(const PathPrimitive& path) {
    if (path.vertices.empty()) return;
    // Paths are few and small; clipping each to its mask costs less than measuring it.
    if (!clip_to(painter_, area_, path.mask)) return;
    if (path.filled) {
        QPainterPath shape;
        shape.setFillRule(Qt::WindingFill);
        for (const auto& vertex : path.vertices) {
            // The first vertex starts the shape even when it is not marked as a move. Open
            // outlines are closed by the fill.
            if (vertex.move_to || shape.elementCount() == 0) {
                shape.moveTo(vertex.point.x, vertex.point.y);
            } else {
                shape.lineTo(vertex.point.x, vertex.point.y);
            }
        }
        painter_.fillPath(shape, to_qcolor(path.color));
        return;
    }
    // Written this way round so that NaN is turned away too.
    if (!(path.stroke_width > 0)) return;
    QPainterPath lines;
    for (const Polyline& line : stroke_polylines(path.vertices, path.dash)) {
        // Relies on a line having at least one point. The dashes are already cut into separate
        // lines, which is why the pen is solid.
        lines.moveTo(line.front().x, line.front().y);
        for (size_t i = 1; i < line.size(); ++i)
            lines.lineTo(line[i].x, line[i].y);
    }
    painter_.strokePath(lines, QPen(to_qcolor(path.color), path.stroke_width, Qt::SolidLine,
                                    Qt::FlatCap, Qt::MiterJoin));
}

void PrimitivePainter::operator()(const Underline& underline) {
    if (!std::isfinite(underline.origin.x) || !std::isfinite(underline.origin.y)) return;
    // Only the part inside the mask is filled, so that no length reaches the rasterizer's limits.
    const float left = std::max(underline.origin.x, underline.mask.bounds.left());
    const float right =
        std::min(underline.origin.x + underline.width, underline.mask.bounds.right());
    const float thickness = underline.thickness;
    // The negated tests also reject NaN, which a width that is not finite can bring into the right
    // edge.
    if (!(left < right) || !(thickness > 0) || !std::isfinite(thickness)) return;
    const QColor colour = to_qcolor(underline.color);
    if (!underline.wavy) {
        if (!clip_to(painter_, area_, underline.mask,
                     {{left, underline.origin.y}, {right - left, underline.thickness}})) {
            return;
        }
        painter_.fillRect(QRectF(left, underline.origin.y, right - left, underline.thickness),
                          colour);
        return;
    }
    const float scale = device_ratio(painter_);
    // Keeps the tile's width within the raster limit; a longer wave is not drawn.
    if (wave_period(underline) * scale > kLargestRaster) return;
    const auto& tile = caches_.wave_tile(thickness, scale, colour);
    // The tile lies on device pixels, and repeats from the underline's origin.
    const double top = (std::round(double{underline.origin.y} * scale) - tile.above) / scale;
    const QRectF band(left, top, right - left, tile.image.height() / scale);
    if (!clip_to(
            painter_, area_, underline.mask,
            {{left, static_cast<float>(top)}, {right - left, static_cast<float>(band.height())}})) {
        return;
    }
    QBrush brush(tile.image);
    // The pattern is anchored at the underline's own start and not at the clipped left edge, so
    // the wave does not shift when the mask cuts it elsewhere. The scale makes one tile pixel one
    // device pixel.
    brush.setTransform(
        QTransform::fromTranslate(std::round(double{underline.origin.x} * scale) / scale, top)
            .scale(1 / scale, 1 / scale));
    painter_.fillRect(band, brush);
}

// Hands the run to Qt as glyph indexes with positions, so no shaping or layout happens here. A run
// is skipped when its font is not valid.
void PrimitivePainter::operator()(const GlyphRun& run) {
    if (fonts_ == nullptr || run.glyphs.empty()) return;
    const QRawFont font = fonts_->raw_font(run.font, run.font_size);
    if (!font.isValid()) return;
    if (!clip_to(painter_, area_, run.mask)) return;
    QList<quint32> indexes;
    QList<QPointF> positions;
    indexes.reserve(static_cast<qsizetype>(run.glyphs.size()));
    positions.reserve(static_cast<qsizetype>(run.glyphs.size()));
    for (const GlyphInstance& glyph : run.glyphs) {
        indexes.append(glyph.glyph);
        positions.append(QPointF(glyph.position.x, glyph.position.y));
    }
    QGlyphRun glyphs;
    glyphs.setRawFont(font);
    glyphs.setGlyphIndexes(indexes);
    glyphs.setPositions(positions);
    painter_.setPen(to_qcolor(run.color));
    // The positions are already in scene coordinates, so the run itself is drawn from the origin.
    painter_.drawGlyphRun(QPointF(0, 0), glyphs);
}

void PrimitivePainter::operator()(const ImagePrimitive& image) {
    const ImageData* data = image.image.get();
    if (data == nullptr || data->width <= 0 || data->height <= 0) return;
    const size_t row = static_cast<size_t>(data->width) * 4;
    // Dividing avoids a product that could overflow. For 10 by 10 pixels a row is 40 bytes: 400
    // bytes give 10 rows and pass, 399 give 9 and are refused, as drawing would read past the end.
    if (data->pixels.size() / row < static_cast<size_t>(data->height)) return;
    const float opacity = std::isfinite(image.opacity) ? std::clamp(image.opacity, 0.0f, 1.0f) : 0;
    if (opacity <= 0 || !clip_to(painter_, area_, image.mask, image.bounds)) return;
    // Wraps the pixels without copying them; the primitive's shared pointer keeps them alive
    // during the draw.
    const QImage pixels(data->pixels.data(), data->width, data->height, static_cast<qsizetype>(row),
                        QImage::Format_RGBA8888_Premultiplied);
    const Corners<float> radii = fitted_radii(image.bounds, image.corner_radii);
    painter_.setOpacity(opacity);
    if (has_radius(radii)) {
        // Comes after clip_to so that it narrows the mask's clip; set before, it would be
        // replaced.
        painter_.setClipPath(rounded_path(image.bounds, radii), Qt::IntersectClip);
    }
    painter_.drawImage(to_qrect(image.bounds), pixels);
    // The other overloads do not set the opacity, so it must not leak into them.
    painter_.setOpacity(1);
}

void PrimitivePainter::operator()(const SvgPrimitive& svg) {
    if (!svg.source || !finite(svg.bounds) || svg.bounds.is_empty()) return;
    const float scale = device_ratio(painter_);
    const float width = std::ceil(svg.bounds.size.width * scale);
    const float height = std::ceil(svg.bounds.size.height * scale);
    // Tested while still floats, before the casts to int, and before any picture is allocated.
    if (width > kLargestRaster || height > kLargestRaster) return;
    if (!clip_to(painter_, area_, svg.mask, svg.bounds)) return;
    const QImage* picture = caches_.svg(svg.source, static_cast<int>(width),
                                        static_cast<int>(height), to_qcolor(svg.color));
    // The picture's size was rounded up, so it may shrink slightly here: 16.5 device pixels are
    // drawn from a picture of 17. A source that did not parse paints nothing.
    if (picture != nullptr) painter_.drawImage(to_qrect(svg.bounds), *picture);
}

}  // namespace

void QtScenePainter::paint(const Scene& scene, QPainter& painter) {
    constexpr float kFar = 1e9f;
    // Stands for no limit: the area is so wide that cutting a mask to it leaves ordinary masks as
    // they are. Primitives are not measured against it.
    paint(scene, painter, Bounds{{-kFar, -kFar}, {2 * kFar, 2 * kFar}}, false);
}

void QtScenePainter::paint(const Scene& scene, QPainter& painter, const Bounds& area) {
    paint(scene, painter, area, true);
}

void QtScenePainter::paint(const Scene& scene, QPainter& painter, const Bounds& area,
                           bool skip_outside) {
    // Matched by the restore at the end, which gives the caller back its clip, pen and render
    // hints.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    PrimitivePainter paint_one(painter, area, fonts_, *caches_);
    for (const Primitive& primitive : scene.primitives) {
        // Leaves out primitives that do not touch the area before any work is done for them. Those
        // that touch it are still cut to it by their clip.
        if (skip_outside && painted_area(primitive).intersect(area).is_empty()) continue;
        // Scene order is painting order, so later primitives cover earlier ones.
        std::visit(paint_one, primitive);
    }
    painter.restore();
}

}  // namespace ui::backend_qt
