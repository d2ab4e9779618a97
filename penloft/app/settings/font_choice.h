// The composer's typeface: which family the document is set in for a family the settings name
// (or none), and the monospaced families installed, for the settings window to offer. Works on
// the text system it is given; the list, which measures every family, is meant for a background
// job over a text system that allows it.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "penloft/app/startup/typefaces.h"
#include "ui/text/font_id.h"

namespace ui {
class PlatformTextSystem;
}

namespace penloft::app::settings::font_choice {

// Tells installed families from missing ones by what a family that cannot exist resolves to.
class FontProbe {
public:
    explicit FontProbe(ui::PlatformTextSystem& text);
    bool is_installed(std::string_view family);

private:
    ui::PlatformTextSystem& text_;
    std::optional<ui::FontId> fallback_;
    std::optional<std::string> fallback_family_;
};

inline constexpr std::string_view kProbeFamily = "Penloft: no such family";

struct GlyphAdvances {
    // Per pixel of font size.
    float i = 0;
    float m = 0;
};
std::optional<GlyphAdvances> glyph_advances(ui::PlatformTextSystem& text, const std::string& family);

// One entry of the typeface list: a family name, which is also what choosing it writes.
struct FontItem {
    std::shared_ptr<const std::string> family;
};

// The names that pass the monospace test ("i" as wide as "M"), in the given order; names of the
// framework's own aliases (a leading full stop) never do.
std::vector<FontItem> monospaced_families(const std::vector<std::string>& names, FontProbe& probe,
                                          ui::PlatformTextSystem& text);
// Every installed monospaced family, in the text system's order.
std::vector<FontItem> font_items(ui::PlatformTextSystem& text);

// The face for `family`: the family when installed; else the first installed preferred family
// (for no family) or the monospace family with `family` recorded as missing.
startup::ComposerFace choose_composer_face(ui::PlatformTextSystem& text,
                                           const std::optional<std::string>& family);

}  // namespace penloft::app::settings::font_choice
