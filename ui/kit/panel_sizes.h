// The sizes of a row or column of panels: each panel either keeps a size of its own (until the
// user drags it) or shares the room the kept ones leave; every size stays within its panel's
// range. Plain value; the panel group holds one in its state.
#pragma once

#include <cstddef>
#include <limits>
#include <optional>
#include <vector>

namespace ui {

struct PanelRange {
    float min = 0;
    float max = std::numeric_limits<float>::max();

    float clamp(float size) const;
};

struct PanelSpec {
    // None: the panel takes a share of the room the others leave.
    std::optional<float> initial_size;
    PanelRange range;
};

class PanelSizes {
public:
    // Takes the panels of this frame. A different number of panels starts afresh from their
    // initial sizes; the same number keeps the sizes already kept, within the new ranges.
    void set_panels(const std::vector<PanelSpec>& specs);
    // The room along the axis, handles left out; 0 until the first layout.
    void set_available(float available) { available_ = available; }
    float available() const { return available_; }

    // The size each panel keeps of its own; none for those that share the room.
    const std::vector<std::optional<float>>& kept() const { return kept_; }
    // Each panel's size, in panel order.
    std::vector<float> sizes() const;

    // Moves the edge after panel `edge` by `delta` pixels from `start` (sizes as the move began):
    // the panels on both sides change by as much as both ranges allow. Answers whether a size
    // changed.
    bool move_edge(size_t edge, float delta, const std::vector<float>& start);
    // Gives panel `index` the size `size`, its neighbour (the next one, the previous for the
    // last) taking up the difference, both within their ranges. Answers whether a size changed.
    bool resize(size_t index, float size);

private:
    size_t panel_count() const { return kept_.size(); }

    std::vector<std::optional<float>> kept_;
    std::vector<PanelRange> ranges_;
    float available_ = 0;
};

}  // namespace ui
