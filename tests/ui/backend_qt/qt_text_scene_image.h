// Draws the text primitives of a scene (quads, glyph runs, underlines) into an image with
// QPainter, so that text tests can look at what they painted before the window's own scene
// painter exists. Test-only; masks, borders and corner radii are not drawn.
#pragma once

#include <QColor>
#include <QGlyphRun>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <variant>

#include "ui/backend_qt/qt_text_system.h"
#include "ui/paint/scene.h"

namespace ui::backend_qt {

inline QColor qt_color(Hsla color) {
    const Rgba rgba = color.to_rgba();
    return QColor::fromRgbF(rgba.r, rgba.g, rgba.b, rgba.a);
}

inline void draw_wave(QPainter& painter, const Underline& underline) {
    // Half a wave per thickness-and-a-bit of width, swinging one and a half thicknesses.
    const float amplitude = std::max(1.0f, underline.thickness * 1.5f);
    const float half_wave = amplitude * 2;
    QPainterPath path;
    path.moveTo(underline.origin.x, underline.origin.y);
    bool up = true;
    for (float x = underline.origin.x; x < underline.origin.x + underline.width; x += half_wave) {
        const float end = std::min(x + half_wave, underline.origin.x + underline.width);
        path.quadTo((x + end) / 2, underline.origin.y + (up ? -amplitude : amplitude) * 2, end,
                    underline.origin.y);
        up = !up;
    }
    painter.strokePath(path, QPen(qt_color(underline.color), underline.thickness));
}

inline QImage draw_scene(const Scene& scene, QtTextSystem& text, QSize size) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    for (const auto& primitive : scene.primitives) {
        if (const auto* quad = std::get_if<Quad>(&primitive)) {
            painter.fillRect(QRectF(quad->bounds.origin.x, quad->bounds.origin.y,
                                    quad->bounds.size.width, quad->bounds.size.height),
                             qt_color(quad->background));
        } else if (const auto* run = std::get_if<GlyphRun>(&primitive)) {
            QGlyphRun glyphs;
            glyphs.setRawFont(text.raw_font(run->font, run->font_size));
            QList<quint32> ids;
            QList<QPointF> positions;
            for (const auto& glyph : run->glyphs) {
                ids.append(glyph.glyph);
                positions.append(QPointF(glyph.position.x, glyph.position.y));
            }
            glyphs.setGlyphIndexes(ids);
            glyphs.setPositions(positions);
            painter.setPen(qt_color(run->color));
            painter.drawGlyphRun(QPointF(0, 0), glyphs);
        } else if (const auto* underline = std::get_if<Underline>(&primitive)) {
            if (underline->wavy) {
                draw_wave(painter, *underline);
            } else {
                painter.fillRect(QRectF(underline->origin.x, underline->origin.y, underline->width,
                                        underline->thickness),
                                 qt_color(underline->color));
            }
        }
    }
    return image;
}

}  // namespace ui::backend_qt
