// What the history graph draws for one laid-out history map, worked out before anything is
// painted: strokes, rings, dots, the two pills and every text, in paint order, as a DrawnGraph.
// Texts from the document are cut to their room with "…" before they are measured. Pure apart
// from the measuring callback; main thread (the graph's paint).
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "penloft/app/history_pane/drawn_graph.h"
#include "penloft/shared/history_map/model.h"
#include "penloft/shared/history_map/time_scale.h"

namespace penloft::app::history_pane {

// Factors on the ink's alpha, from loud to faint.
struct GraphStrengths {
    float label = 0;
    float second_line = 0;
    float minor_label = 0;
    float rule = 0;
    float notch = 0;
    float main_path = 0;
    float faint = 0;
};

struct GraphLook {
    ui::Hsla ink;
    ui::Hsla paper;
    ui::Hsla path_colour;
    ui::Hsla now_colour;
    GraphStrengths strengths;

    // The path and now colours and the strengths of the dark or the light appearance, around the
    // kit theme's ink and paper.
    static GraphLook make(bool dark, ui::Hsla ink, ui::Hsla paper);
};

struct GraphFrame {
    // The graph's bounds in the window; records keep graph coordinates.
    ui::Bounds bounds;
    std::optional<shared::history_map::TimeScale> scale;
    shared::history_map::Moment now;
    float scroll = 0;
    std::optional<core::Ulid> hovered;
    GraphCursor cursor = GraphCursor::None;
};

// The width of `text` shaped at `size` px, `weight` and `colour`; called once per recorded
// text, in order, so that a painter can keep what it shaped.
using MeasureText =
    std::function<float(const std::string& text, float size, float weight, ui::Hsla colour)>;

DrawnGraph record_graph(const shared::history_map::HistoryMapLayout& layout,
                        const GraphLook& look, const GraphFrame& frame,
                        const MeasureText& measure);

// The most characters a label of the graph keeps: the widest pill (300 px) holds this many at
// the 6 px a character its width rule counts.
inline constexpr size_t kPillRoom = 46;
inline constexpr size_t kPathNameRoom = 48;

}  // namespace penloft::app::history_pane
