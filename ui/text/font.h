// A font as views ask for it: a family with fallbacks, a weight and a style. The text system
// resolves it to a FontId.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ui/layout/style.h"

namespace ui {

struct Font {
    std::string family;
    // OpenType features, as "tag" or "tag=value" (e.g. "calt=0"); usually empty.
    std::vector<std::string> features;
    // Families tried in order for characters the family lacks; shared between the runs of a text.
    std::shared_ptr<const std::vector<std::string>> fallbacks;
    float weight = 400;  // 100..900
    FontStyle style = FontStyle::Normal;

    friend bool operator==(const Font& a, const Font& b);
};

Font font(std::string family);

// The family that stands for the desktop's interface font, set with the desktop's hinting; an
// application that wants another names it instead.
inline constexpr std::string_view kInterfaceFontFamily = "system-ui";

}  // namespace ui
