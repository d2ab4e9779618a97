/*
 * Works out panel sizes from two kinds of panel: those that keep a size, and those that split
 * evenly what is left of the available room. `set_panels` comes first and holds the kept sizes
 * within their ranges; `sizes` is computed afresh from them on each call. Both ways of resizing
 * end in `move_edge`, which writes the result back into the kept sizes.
 */
#include "ui/kit/panel_sizes.h"

#include <algorithm>

namespace ui {

float PanelRange::clamp(float size) const {
    // A range whose greatest size is below its least (a narrow window) keeps the least.
    return std::max(min, std::min(size, max));
}

void PanelSizes::set_panels(const std::vector<PanelSpec>& specs) {
    // Panels are told apart by their number alone.
    const bool same_panels = specs.size() == kept_.size();
    ranges_.clear();
    for (const auto& spec : specs)
        ranges_.push_back(spec.range);
    if (!same_panels) {
        kept_.clear();
        for (const auto& spec : specs)
            kept_.push_back(spec.initial_size);
    }
    for (size_t i = 0; i < kept_.size(); ++i) {
        if (kept_[i]) kept_[i] = ranges_[i].clamp(*kept_[i]);
    }
    // With every panel keeping a size, the last one still takes up what the window adds.
    if (!kept_.empty() && std::ranges::all_of(kept_, [](const auto& k) { return k.has_value(); }))
        kept_.back().reset();
}

std::vector<float> PanelSizes::sizes() const {
    float kept_total = 0;
    size_t sharing = 0;
    for (const auto& kept : kept_) {
        if (kept) {
            kept_total += *kept;
        } else {
            ++sharing;
        }
    }
    // With 600 available and 200 kept, two sharing panels get 200 each. Kept sizes beyond the room
    // leave a share of zero.
    const float share = sharing ? std::max(available_ - kept_total, 0.0f) / sharing : 0;
    std::vector<float> sizes;
    for (const auto& kept : kept_)
        sizes.push_back(kept ? *kept : share);
    return sizes;
}

bool PanelSizes::move_edge(size_t edge, float delta, const std::vector<float>& start) {
    if (edge + 1 >= panel_count() || start.size() != panel_count()) return false;
    const size_t before = edge;
    const size_t after = edge + 1;
    // The limits are for the movement, not the size: panels of 200 (100 to 400) and 300 (at least
    // 150, no set maximum) let the edge move from -100 to 150.
    const float lowest =
        std::max(ranges_[before].min - start[before], start[after] - ranges_[after].max);
    const float highest =
        std::min(ranges_[before].max - start[before], start[after] - ranges_[after].min);
    // Ranges that cannot both hold leave the edge where it was.
    const float moved = lowest > highest ? 0 : std::clamp(delta, lowest, highest);
    const std::vector<float> old_sizes = sizes();
    if (kept_[before]) kept_[before] = start[before] + moved;
    if (kept_[after]) kept_[after] = start[after] - moved;
    // Between two sharing panels one has to start keeping its size, or the move would change
    // nothing.
    if (!kept_[before] && !kept_[after]) kept_[before] = start[before] + moved;
    return sizes() != old_sizes;
}

bool PanelSizes::resize(size_t index, float size) {
    if (index >= panel_count() || panel_count() < 2) return false;
    const std::vector<float> start = sizes();
    if (index + 1 < panel_count()) return move_edge(index, size - start[index], start);
    // The last panel has only the edge before it, which moves back as the panel grows.
    return move_edge(index - 1, start[index] - size, start);
}

}  // namespace ui
