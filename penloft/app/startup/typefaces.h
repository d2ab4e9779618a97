// The typefaces set up at start-up, before any window: the interface family in the kit's theme,
// and the composer's face, with its measurements, as an application global that the document
// view and the settings read. Main thread only.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "penloft/canvas/palette.h"

namespace ui {
class App;
class PlatformTextSystem;
}  // namespace ui

namespace penloft::app::startup {

struct ComposerFace {
    canvas::Palette palette = canvas::Palette::light();
    std::string family;
    std::vector<std::string> fallbacks{"Menlo", "Liberation Mono"};
    // The advance of "M" as a fraction of the font size.
    float advance_ratio = 0.6f;
    float text_size = 18;
    float line_height = 28;
    // A family the settings ask for that is not installed.
    std::optional<std::string> missing_family;
};

inline constexpr const char* kInterfaceFamily = "DejaVu Sans";
inline constexpr const char* kMonospaceFamily = "DejaVu Sans Mono";
inline constexpr const char* kPreferredComposerFamily = "Berkeley Mono";

// The first of the preferred composer family and the monospace family that is installed, and the
// monospace family when neither is.
std::string composer_family(ui::PlatformTextSystem& text);
// The advance of "M" at size 100, over 100; none when the family has no such font.
std::optional<float> advance_ratio(ui::PlatformTextSystem& text, const std::string& family);

// Makes the interface family the kit theme's (the desktop's interface font, with a line on
// standard error, when it is missing), says on standard error when the monospace family is
// missing, and sets the ComposerFace global.
void set_up_typefaces(ui::App& app);

}  // namespace penloft::app::startup
