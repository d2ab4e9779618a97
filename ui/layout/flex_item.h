// What the flex solver keeps about each item and line of the container it is solving.
// Internal to the layout folder.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "ui/layout/box_model.h"
#include "ui/layout/layout_engine.h"
#include "ui/layout/node_style.h"

namespace ui::layout_detail {

struct FlexItem {
    uint32_t id = 0;
    const NodeStyle* style = nullptr;
    OptSize size;  // a definite border-box size from the style, clamped
    std::array<float, 2> min_size{};
    std::array<float, 2> max_size{};
    std::array<float, 2> padding_border{};
    AxisEdges<float> margin{};  // physical sides; auto margins are 0 here
    AxisEdges<bool> margin_auto{};
    AlignItems align = AlignItems::Stretch;
    std::optional<float> stretched_cross;  // known before sizing when the line's cross is
    float flex_basis = 0;
    float hypothetical_main = 0;
    float target_main = 0;
    float hypothetical_cross = 0;
    float target_cross = 0;
    float violation = 0;
    bool frozen = false;
    float offset_main = 0;  // within the content box, from the main-start side
    float offset_cross = 0;

    float margin_sum(int axis) const { return margin[axis][0] + margin[axis][1]; }
};

struct FlexLine {
    uint32_t begin = 0;  // items of the line, as indices into the container's items
    uint32_t end = 0;
    float cross_size = 0;
    float offset = 0;
};

// The container's side of one solving: its axes, box, inner space and gaps.
struct Container {
    const NodeStyle* style = nullptr;
    int main = 0;
    int cross = 1;
    bool reverse = false;
    bool single_line = true;
    BoxModel box;
    OptSize inner;  // the definite content-box size, where known before solving
    std::array<AvailableSpace, 2> available;
    std::array<float, 2> gap{};
};

// Stacks that every container being solved shares: each takes a range on entry and gives it
// back on return, so that a frame allocates nothing once they have grown.
struct FlexScratch {
    std::vector<FlexItem> items;
    std::vector<FlexLine> lines;
};

}  // namespace ui::layout_detail
