// The text system over Qt: fonts from Qt's font database, shaping and line breaking by
// QTextLayout, glyphs and metrics from QRawFont. Needs the Qt application object for its whole
// life; one thread at a time (the framework's TextSystem serialises its calls).
#pragma once

#include <QHash>
#include <QImage>
#include <QRawFont>
#include <QSet>
#include <QString>
#include <QTextCharFormat>
#include <map>
#include <utility>
#include <vector>

#include "ui/backend_qt/qt_scene_painter.h"
#include "ui/text/platform_text_system.h"

namespace ui::backend_qt {

class QtTextSystem final : public PlatformTextSystem, public GlyphFontSource {
public:
    QtTextSystem();

    std::expected<std::vector<std::string>, TextError> add_font(
        std::span<const uint8_t> bytes) override;
    std::expected<FontId, TextError> font_id(const Font& font) override;
    bool has_family(std::string_view family) override;
    std::vector<std::string> all_family_names() override;
    std::optional<std::string> family_name(FontId font) override;
    std::optional<FontMetrics> metrics(FontId font) override;
    std::optional<float> advance(FontId font, char32_t character, float font_size) override;
    ParagraphLayout layout_paragraph(std::string_view text, float font_size,
                                     std::span<const FontRun> runs,
                                     std::optional<float> wrap_width) override;

    // The font behind an id this system gave, at `pixel_size`, for the painter that draws glyph
    // runs; a null (invalid) raw font for any other id.
    QRawFont raw_font(FontId font, float pixel_size) const override;

private:
    bool has_family(const QString& family);
    // The desktop's general font's family.
    QString interface_family() const;
    // Present families of `font` in order, then the fallback family, as Qt asks for them.
    QStringList families_of(const Font& font);
    QFont qt_font(const Font& font, float font_size);
    // A font made into Qt's at a size, and the character format that sets it.
    struct SizedFont {
        QFont font;
        QTextCharFormat format;
    };
    // Each font is made once per size: Qt keeps the engines it found for a font with it, and
    // looks them up again through its font database for each new one.
    SizedFont sized_font(const Font& font, float font_size);
    FontId id_of(const QRawFont& raw);
    void load_families();

    // Lower-cased, as the font database matches family names regardless of case.
    QSet<QString> families_;
    QString fallback_family_;
    std::vector<QRawFont> fonts_;  // the font with id n is at n - 1
    QHash<QString, uint32_t> font_ids_;
    QHash<QString, QStringList> family_lists_;
    QHash<QString, SizedFont> sized_qt_fonts_;
    // Fonts by id and size (the bits of the float), each made once for all paints.
    mutable std::map<std::pair<uint32_t, uint32_t>, QRawFont> sized_fonts_;
    // Fonts are sized in points on a 72-dpi device, so that a point is a pixel yet may be a
    // fraction of one.
    QImage device_;
};

// The Qt text system behind `text_system`, which must be the Qt platform's.
QtTextSystem& qt_text_system_of(PlatformTextSystem& text_system);

}  // namespace ui::backend_qt
