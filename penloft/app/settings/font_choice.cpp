/*
 * Chooses and lists typefaces by asking the text system what names resolve to and how wide their
 * glyphs are. FontProbe first learns the fallback font, then is_installed() compares other names
 * against it. Both the list and the composer face go through that probe and through
 * glyph_advances().
 */
#include "penloft/app/settings/font_choice.h"

#include <cmath>

#include "ui/text/font.h"
#include "ui/text/platform_text_system.h"

namespace penloft::app::settings::font_choice {
namespace {

// Measured at 100 pixels, a tenth of a pixel apart counts as equal.
constexpr float kMeasureSize = 100;
// Compared with advances per pixel of size: at 100 pixels, widths of 60.02 and 60.08 differ by
// 0.0006 and pass, while 60.0 and 60.2 differ by 0.002 and fail.
constexpr float kMonospaceTolerance = 0.001f;
constexpr float kUnmeasuredRatio = 0.6f;

}  // namespace

FontProbe::FontProbe(ui::PlatformTextSystem& text) : text_(text) {
    if (auto font = text_.font_id(ui::font(std::string(kProbeFamily)))) {
        fallback_ = *font;
        fallback_family_ = text_.family_name(*font);
    }
}

bool FontProbe::is_installed(std::string_view family) {
    // If the impossible name resolved to nothing, or its family has no name, there is nothing to
    // compare with and every name counts as installed.
    if (!fallback_family_) return true;
    // The fallback's own family resolves to the fallback font, so the id test below would call it
    // missing.
    if (family == *fallback_family_) return true;
    auto font = text_.font_id(ui::font(std::string(family)));
    return font && *font != *fallback_;
}

std::optional<GlyphAdvances> glyph_advances(ui::PlatformTextSystem& text, const std::string& family) {
    auto font = text.font_id(ui::font(family));
    if (!font) return std::nullopt;
    auto i = text.advance(*font, U'i', kMeasureSize);
    auto m = text.advance(*font, U'M', kMeasureSize);
    if (!i || !m) return std::nullopt;
    return GlyphAdvances{*i / kMeasureSize, *m / kMeasureSize};
}

std::vector<FontItem> monospaced_families(const std::vector<std::string>& names, FontProbe& probe,
                                          ui::PlatformTextSystem& text) {
    std::vector<FontItem> items;
    for (const auto& name : names) {
        if (name.starts_with('.') || !probe.is_installed(name)) continue;
        const auto advances = glyph_advances(text, name);
        if (!advances || std::fabs(advances->i - advances->m) >= kMonospaceTolerance) continue;
        items.push_back(FontItem{std::make_shared<const std::string>(name)});
    }
    return items;
}

std::vector<FontItem> font_items(ui::PlatformTextSystem& text) {
    FontProbe probe(text);
    return monospaced_families(text.all_family_names(), probe, text);
}

startup::ComposerFace choose_composer_face(ui::PlatformTextSystem& text,
                                           const std::optional<std::string>& family) {
    FontProbe probe(text);
    startup::ComposerFace face;
    if (!family) {
        // Stands when neither candidate below is installed, so the face has a family name in any
        // case.
        face.family = startup::kMonospaceFamily;
        for (const char* preferred : {startup::kPreferredComposerFamily, startup::kMonospaceFamily}) {
            if (probe.is_installed(preferred)) {
                face.family = preferred;
                break;
            }
        }
    } else if (probe.is_installed(*family)) {
        face.family = *family;
    } else {
        face.family = startup::kMonospaceFamily;
        face.missing_family = *family;
    }
    const auto advances = glyph_advances(text, face.family);
    // The advance of "i" serves as the ratio for the whole face, which holds for a monospaced
    // family.
    face.advance_ratio = advances ? advances->i : kUnmeasuredRatio;
    return face;
}

}  // namespace penloft::app::settings::font_choice
