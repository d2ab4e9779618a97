/*
 * Chooses the interface and composer families from what the machine has, and publishes them in the
 * kit theme and the ComposerFace global. A missing family leads to a fallback and never stops
 * start-up.
 */
#include "penloft/app/startup/typefaces.h"

#include <cstdio>

#include "ui/core/app.h"
#include "ui/kit/theme.h"
#include "ui/text/platform_text_system.h"
#include "ui/window/platform.h"

namespace penloft::app::startup {

std::string composer_family(ui::PlatformTextSystem& text) {
    for (const char* family : {kPreferredComposerFamily, kMonospaceFamily}) {
        if (text.has_family(family)) return family;
    }
    return kMonospaceFamily;
}

// An advance of 60 at size 100 gives 0.6, so at a text size of 18 an "M" is 10.8 wide. Any step
// that finds nothing ends in none, and the caller supplies the default.
std::optional<float> advance_ratio(ui::PlatformTextSystem& text, const std::string& family) {
    if (!text.has_family(family)) return std::nullopt;
    auto font = text.font_id(ui::font(family));
    if (!font) return std::nullopt;
    auto advance = text.advance(*font, U'M', 100);
    if (!advance) return std::nullopt;
    return *advance / 100;
}

void set_up_typefaces(ui::App& app) {
    ui::PlatformTextSystem& text = app.platform()->text_system();
    std::string interface_family = kInterfaceFamily;
    if (!text.has_family(interface_family)) {
        std::fprintf(stderr, "penloft: the chrome's typeface would not load: %s is not installed\n",
                     kInterfaceFamily);
        interface_family = std::string(ui::kInterfaceFontFamily);
    }
    ui::update_theme(app, [&](ui::Theme& theme) { theme.font_family = interface_family; });
    if (!text.has_family(kMonospaceFamily)) {
        std::fprintf(stderr,
                     "penloft: the penloft's fallback typeface would not load: %s is not installed\n",
                     kMonospaceFamily);
    }
    ComposerFace face;
    face.family = composer_family(text);
    // composer_family returns the monospace name even when that is not installed; the ratio is
    // then none and 0.6 stands in for the measurement.
    face.advance_ratio = advance_ratio(text, face.family).value_or(0.6f);
    app.set_global(std::move(face));
}

}  // namespace penloft::app::startup
