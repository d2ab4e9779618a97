#include "ui/kit/icons.h"

#include <array>
#include <string>

#include "ui/element/svg.h"

namespace ui {
namespace {

struct IconEntry {
    IconName name;
    std::string_view path;
    std::string_view body;
};

// Drawn on a 24-unit grid with round 2-unit strokes, so that they read at 16 px.
constexpr std::array<IconEntry, 14> kIcons{{
    {IconName::Check, "icons/check.svg", R"(<path d="M5 12.5l4.5 4.5L19 7"/>)"},
    {IconName::Close, "icons/close.svg", R"(<path d="M6 6l12 12M18 6L6 18"/>)"},
    {IconName::X, "icons/x.svg", R"(<path d="M7 7l10 10M17 7L7 17"/>)"},
    {IconName::ChevronDown, "icons/chevron-down.svg", R"(<path d="M6 9l6 6 6-6"/>)"},
    {IconName::ChevronUp, "icons/chevron-up.svg", R"(<path d="M6 15l6-6 6 6"/>)"},
    {IconName::ChevronRight, "icons/chevron-right.svg", R"(<path d="M9 6l6 6-6 6"/>)"},
    {IconName::Plus, "icons/plus.svg", R"(<path d="M12 5v14M5 12h14"/>)"},
    {IconName::Minus, "icons/minus.svg", R"(<path d="M5 12h14"/>)"},
    {IconName::Menu, "icons/menu.svg", R"(<path d="M4 6h16M4 12h16M4 18h16"/>)"},
    {IconName::Search, "icons/search.svg",
     R"(<circle cx="11" cy="11" r="6"/><path d="M20 20l-4.5-4.5"/>)"},
    {IconName::Circle, "icons/circle.svg", R"(<circle cx="12" cy="12" r="8"/>)"},
    {IconName::CircleDot, "icons/circle-dot.svg",
     R"(<circle cx="12" cy="12" r="8"/><circle cx="12" cy="12" r="1.5"/>)"},
    {IconName::Clock, "icons/clock.svg",
     R"(<circle cx="12" cy="12" r="8.5"/><path d="M12 7.5V12l3 2"/>)"},
    {IconName::Folder, "icons/folder.svg",
     R"(<path d="M3.5 6.5a1.5 1.5 0 0 1 1.5-1.5h4l2 2.5h8a1.5 1.5 0 0 1 1.5 1.5v8.5a1.5 1.5 0 0 1-1.5 1.5H5a1.5 1.5 0 0 1-1.5-1.5z"/>)"},
}};

std::shared_ptr<const std::vector<uint8_t>> make_source(std::string_view body) {
    std::string svg =
        R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24" fill="none" )"
        R"(stroke="black" stroke-width="2" stroke-linecap="round" stroke-linejoin="round">)";
    svg += body;
    svg += "</svg>";
    return std::make_shared<const std::vector<uint8_t>>(svg.begin(), svg.end());
}

// Made once, so that frames hand the same bytes to the painter and its cache.
const std::array<std::shared_ptr<const std::vector<uint8_t>>, kIcons.size()>& sources() {
    static const auto made = [] {
        std::array<std::shared_ptr<const std::vector<uint8_t>>, kIcons.size()> all;
        for (size_t i = 0; i < kIcons.size(); ++i)
            all[i] = make_source(kIcons[i].body);
        return all;
    }();
    return made;
}

}  // namespace

std::string_view asset_path(IconName name) {
    for (const auto& entry : kIcons) {
        if (entry.name == name) return entry.path;
    }
    return {};
}

std::shared_ptr<const std::vector<uint8_t>> icon_source(std::string_view path) {
    for (size_t i = 0; i < kIcons.size(); ++i) {
        if (kIcons[i].path == path) return sources()[i];
    }
    return nullptr;
}

Svg icon(IconName name) {
    return icon(asset_path(name));
}

Svg icon(std::string_view path) {
    return svg().source(icon_source(path)).size(Pixels{16});
}

}  // namespace ui
