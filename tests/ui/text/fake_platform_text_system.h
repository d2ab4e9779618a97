// A platform text system without a font: every character is 10 pixels wide and one glyph, and
// lines break at spaces (or anywhere in a word too long for the width). Counts its shaping calls
// and keeps the runs it was given, so that tests can see what the framework asked of it.
#pragma once

#include <string>
#include <vector>

#include "ui/text/platform_text_system.h"
#include "ui/text/utf8.h"

namespace ui {

class FakePlatformTextSystem final : public PlatformTextSystem {
public:
    static constexpr float kAdvance = 10;

    // What one layout_paragraph call was given, copied into strings so that a test can read it
    // after the caller's text is gone.
    struct Call {
        std::string text;
        // Each run's length and family.
        std::vector<std::pair<size_t, std::string>> runs;
    };

    std::expected<std::vector<std::string>, TextError> add_font(std::span<const uint8_t>) override {
        return std::unexpected(TextError::unreadable_font_data);
    }
    std::expected<FontId, TextError> font_id(const Font& font) override {
        ++resolutions;
        // The id is the length of the family name: "Fake" gives 4 and "Other" 5, while two
        // families of equal length share an id.
        return FontId{static_cast<uint32_t>(font.family.size())};
    }
    bool has_family(std::string_view family) override { return family == "Fake"; }
    std::vector<std::string> all_family_names() override { return {"Fake"}; }
    std::optional<std::string> family_name(FontId) override { return "Fake"; }
    std::optional<FontMetrics> metrics(FontId) override { return FontMetrics{0.75f, 0.25f}; }
    // Half the font size, 8 at size 16, and unrelated to kAdvance, which layout_paragraph uses at
    // whatever size it is given.
    std::optional<float> advance(FontId, char32_t, float font_size) override {
        return font_size * 0.5f;
    }

    ParagraphLayout layout_paragraph(std::string_view text, float font_size,
                                     std::span<const FontRun> runs,
                                     std::optional<float> wrap_width) override {
        Call call{std::string(text), {}};
        for (const auto& run : runs)
            call.runs.emplace_back(run.len, run.font->family);
        layouts.push_back(std::move(call));

        LineLayout layout;
        layout.font_size = font_size;
        layout.len = text.size();
        layout.ascent = 12;
        layout.descent = 4;
        ShapedRun run{.font = FontId{1}, .glyphs = {}};
        float x = 0;
        for (size_t at = 0; at < text.size();) {
            layout.stops.push_back({at, x, x, x + kAdvance});
            run.glyphs.push_back({static_cast<uint32_t>(text[at]), {x, 0}, at});
            // Steps by whole characters, so one of three bytes still takes a single stop, a single
            // glyph and 10 pixels.
            at += decode_utf8_char(text, at).length;
            x += kAdvance;
        }
        // A closing stop of no width at the end of the text: n characters give n + 1 stops, and an
        // empty text has this one alone.
        layout.stops.push_back({text.size(), x, x, x});
        layout.width = x;
        layout.runs.push_back(std::move(run));
        if (!wrap_width) return {std::move(layout), {}};
        ++wraps;
        return {std::move(layout), wrap(text, *wrap_width)};
    }

    // Returns the offsets at which the lines after the first begin. It counts bytes as characters,
    // so it agrees with the layout for ASCII text. For "ab cdef" at width 40, four fit: the space
    // at 2 puts the break at 3, and the remaining four bytes fit.
    static std::vector<size_t> wrap(std::string_view text, float width) {
        // At least one character to a line, or a width under 10 would never advance the loop.
        const auto per_line = std::max<size_t>(1, static_cast<size_t>(width / kAdvance));
        std::vector<size_t> offsets;
        size_t start = 0;
        while (text.size() - start > per_line) {
            // The search starts one past the last character that fits, so a space just there still
            // ends this line and hangs past the edge.
            size_t space = text.rfind(' ', start + per_line);
            size_t next =
                space != std::string_view::npos && space >= start ? space + 1 : start + per_line;
            if (next <= start) next = start + per_line;
            offsets.push_back(next);
            start = next;
        }
        return offsets;
    }

    std::vector<Call> layouts;
    int wraps = 0;
    int resolutions = 0;
};

}  // namespace ui
