// How an element asks to be laid out and painted: a flex box with CSS's meaning for each field,
// as far as the framework's elements need it. Styles are plain values built fresh every frame.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ui/core/geometry.h"
#include "ui/layout/length.h"
#include "ui/paint/color.h"
#include "ui/paint/scene.h"

namespace ui {

enum class Display : uint8_t { Flex, None };
enum class Position : uint8_t { Relative, Absolute };
enum class FlexDirection : uint8_t { Row, Column, RowReverse, ColumnReverse };
enum class FlexWrap : uint8_t { NoWrap, Wrap };
enum class AlignItems : uint8_t { Start, End, Center, Stretch };
enum class JustifyContent : uint8_t { Start, End, Center, SpaceBetween, SpaceAround, SpaceEvenly };
enum class Overflow : uint8_t { Visible, Hidden, Scroll };
enum class Visibility : uint8_t { Visible, Hidden };
enum class FontStyle : uint8_t { Normal, Italic, Oblique };
enum class WhiteSpace : uint8_t { Normal, NoWrap };
enum class TextAlign : uint8_t { Left, Center, Right };
enum class CursorStyle : uint8_t {
    Arrow,
    IBeam,
    PointingHand,
    ResizeLeftRight,
    ResizeUpDown,
    ClosedHand,
    OpenHand,
    OperationNotAllowed,
};

struct BoxShadow {
    Hsla color;
    Point offset;
    float blur_radius = 0;
    float spread_radius = 0;
    friend bool operator==(const BoxShadow&, const BoxShadow&) = default;
};

struct UnderlineStyle {
    float thickness = 1;
    std::optional<Hsla> color;  // the text's colour when absent
    bool wavy = false;
    friend bool operator==(const UnderlineStyle&, const UnderlineStyle&) = default;
};

struct StrikethroughStyle {
    float thickness = 1;
    std::optional<Hsla> color;
    friend bool operator==(const StrikethroughStyle&, const StrikethroughStyle&) = default;
};

// Text settings that an element sets for its descendants; an absent field inherits.
struct TextStyleRefinement {
    std::optional<Hsla> color;
    std::optional<std::string> font_family;
    std::optional<std::vector<std::string>> font_fallbacks;
    std::optional<float> font_weight;  // 100..900
    std::optional<FontStyle> font_style;
    std::optional<AbsoluteLength> font_size;
    std::optional<DefiniteLength> line_height;  // a fraction is of the font size
    std::optional<Hsla> background;
    std::optional<UnderlineStyle> underline;
    std::optional<StrikethroughStyle> strikethrough;
    std::optional<WhiteSpace> white_space;
    std::optional<TextAlign> text_align;
};

struct Style {
    Display display = Display::Flex;
    Visibility visibility = Visibility::Visible;
    Position position = Position::Relative;
    // Offsets from the containing box's edges: absolute boxes are placed by them, relative boxes
    // moved by them after layout.
    Edges<Length> inset{Auto{}, Auto{}, Auto{}, Auto{}};

    Length width = Auto{};
    Length height = Auto{};
    Length min_width = Auto{};
    Length min_height = Auto{};
    Length max_width = Auto{};
    Length max_height = Auto{};
    std::optional<float> aspect_ratio;

    // Margins may be negative or auto; auto margins take free space as in CSS.
    Edges<Length> margin{Pixels{}, Pixels{}, Pixels{}, Pixels{}};
    Edges<DefiniteLength> padding{Pixels{}, Pixels{}, Pixels{}, Pixels{}};
    Edges<AbsoluteLength> border_widths{Pixels{}, Pixels{}, Pixels{}, Pixels{}};
    // Column gap (between items of a row) and row gap.
    DefiniteLength column_gap = Pixels{};
    DefiniteLength row_gap = Pixels{};

    FlexDirection flex_direction = FlexDirection::Row;
    FlexWrap flex_wrap = FlexWrap::NoWrap;
    std::optional<AlignItems> align_items;
    std::optional<AlignItems> align_self;
    std::optional<JustifyContent> align_content;
    std::optional<JustifyContent> justify_content;
    float flex_grow = 0;
    float flex_shrink = 1;
    Length flex_basis = Auto{};

    Overflow overflow_x = Overflow::Visible;
    Overflow overflow_y = Overflow::Visible;

    // Painting.
    std::optional<Hsla> background;
    std::optional<Hsla> border_color;
    BorderStyle border_style = BorderStyle::Solid;
    Corners<AbsoluteLength> corner_radii{Pixels{}, Pixels{}, Pixels{}, Pixels{}};
    std::vector<BoxShadow> box_shadow;
    std::optional<float> opacity;
    std::optional<CursorStyle> mouse_cursor;
    TextStyleRefinement text;
};

}  // namespace ui
