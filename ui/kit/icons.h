// The kit's icon set: small line drawings embedded in the program as SVG, found by name or by
// asset path ("icons/check.svg"). The bytes live for the whole run; any thread may look them up.
// A path the set does not hold draws nothing, and is reported once on standard error.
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
    ChevronLeft,
    Plus,
    Minus,
    Menu,
    Search,
    Circle,
    CircleDot,
    Clock,
    Folder,
    Ellipsis,
    TriangleAlert,
    Info,
    GitBranch,
    Heading,
    Heading1,
    Heading2,
    Heading3,
    Heading4,
    Heading5,
    Heading6,
    List,
    ListOrdered,
    ListTree,
    Locate,
    MessageSquare,
    Pilcrow,
    Replace,
    ReplaceAll,
    Undo2,
    WholeWord,
};

// Every icon of the set, in the enum's order.
const std::vector<IconName>& all_icons();

std::string_view asset_path(IconName name);
// The SVG source of the icon at `path`; null for a path the set does not hold.
std::shared_ptr<const std::vector<uint8_t>> icon_source(std::string_view path);

// An icon element, 16 px square, in `color`.
Svg icon(IconName name);
// The icon at `path`; draws nothing for a path the set does not hold, which it reports on
// standard error the first time.
Svg icon(std::string_view path);

}  // namespace ui
