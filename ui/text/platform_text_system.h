// What the framework's text system needs from the platform: fonts, their metrics, and shaping and
// line breaking. The backend implements it; the framework reaches it through `TextSystem`, which
// caches and serialises the calls. Offsets are UTF-8 bytes; text that is not well-formed UTF-8
// shapes each stray byte as a replacement character.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ui/text/font.h"
#include "ui/text/font_id.h"
#include "ui/text/line_layout.h"
#include "ui/text/text_error.h"

namespace ui {

// A stretch of `len` bytes set in `font`, which must outlive the call it is passed to.
struct FontRun {
    size_t len = 0;
    const Font* font = nullptr;
};

// In pixels per pixel of font size.
struct FontMetrics {
    float ascent = 0;
    float descent = 0;
};

struct ParagraphLayout {
    LineLayout line;
    // Where visual lines after the first begin, ascending; empty without a wrap width.
    std::vector<size_t> wrap_offsets;
};

class PlatformTextSystem {
public:
    virtual ~PlatformTextSystem() = default;

    // Makes the fonts in `bytes` (a font file, or a collection) available by their families,
    // which it returns.
    [[nodiscard]] virtual std::expected<std::vector<std::string>, TextError> add_font(
        std::span<const uint8_t> bytes) = 0;
    // The font a text in `font` starts with: its family, else the first of its fallbacks that is
    // present, else the platform's own fallback family. Equal ids mean the same font file.
    [[nodiscard]] virtual std::expected<FontId, TextError> font_id(const Font& font) = 0;
    // Whether a font of `family` is installed or added, by its own name: a family the platform
    // would only substitute is absent.
    virtual bool has_family(std::string_view family) = 0;
    virtual std::vector<std::string> all_family_names() = 0;
    // None for an id the platform did not give.
    virtual std::optional<std::string> family_name(FontId font) = 0;
    virtual std::optional<FontMetrics> metrics(FontId font) = 0;
    // The advance of the glyph that draws `character` in `font` at `font_size` pixels; none when
    // the font has no such glyph.
    virtual std::optional<float> advance(FontId font, char32_t character, float font_size) = 0;

    // Shapes `text` and, with a `wrap_width`, breaks it into visual lines that fit it: between
    // words where it can, anywhere else where it must. A wrap width of 0 or less breaks at every
    // word boundary and never inside a word: the text's narrowest layout, whose width is its
    // widest word (what a layout's min-content size asks). The runs must cover the text exactly;
    // characters a run's font lacks are drawn from its fallbacks, then from the platform's.
    // The visual lines are laid end to end along the line's x, so that each one's caret
    // positions are its own, shifted by the widths of the lines before it.
    virtual ParagraphLayout layout_paragraph(std::string_view text, float font_size,
                                             std::span<const FontRun> runs,
                                             std::optional<float> wrap_width) = 0;
};

}  // namespace ui
