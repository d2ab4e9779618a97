// The kit's icon set: small line drawings embedded in the program as SVG, found by name or by
// asset path ("icons/check.svg"). The bytes live for the whole run; any thread may look them up.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace ui {

class Svg;

enum class IconName {
    Check,
    Close,
    X,
    ChevronDown,
    ChevronUp,
    ChevronRight,
    Plus,
    Minus,
    Menu,
    Search,
    Circle,
    CircleDot,
    Clock,
    Folder,
};

std::string_view asset_path(IconName name);
// The SVG source of the icon at `path`; null for a path the set does not hold.
std::shared_ptr<const std::vector<uint8_t>> icon_source(std::string_view path);

// An icon element, 16 px square, in `color`.
Svg icon(IconName name);
// The icon at `path`; draws nothing for a path the set does not hold.
Svg icon(std::string_view path);

}  // namespace ui
