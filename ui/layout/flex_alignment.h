// Where the flex solver puts items once their sizes are known: free space on the main axis to
// auto margins or by justify-content, lines by align-content and items by align-self.
// Internal to the layout folder.
#pragma once

#include <span>

#include "ui/layout/flex_item.h"

namespace ui::layout_detail {

// Sets each item's offset_main within the content box, counted from the main-start side.
void align_main(std::span<FlexItem> items, std::span<const FlexLine> lines, const Container& c,
                float inner_main);

// Sets each line's offset and cross size and each item's target_cross and offset_cross.
void align_cross(std::span<FlexItem> items, std::span<FlexLine> lines, const Container& c,
                 float inner_cross);

// The offset of a box of `free` leftover space that stands alone on `axis` of the container,
// as an absolute box without insets does.
float static_offset(const Container& c, AlignItems self, int axis, float free);

}  // namespace ui::layout_detail
