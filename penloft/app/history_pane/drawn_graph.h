// DrawnGraph: the record of what one paint of the history graph drew: its strokes, rings, dots,
// texts and pills, in graph coordinates (relative to the graph's top left). The graph writes a
// new record into the drawn cell it shares with the history pane at every paint; the pane and
// the scripted run read it between frames. Plain values; main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "penloft/core/model/ulid.h"
#include "penloft/shared/history_map/model.h"
#include "ui/core/geometry.h"
#include "ui/paint/color.h"

namespace penloft::app::history_pane {

enum class StrokeKind : uint8_t { Track, Curve, Rule, NowLine, LeadBar, PositionBar };

// A line, or with `bent` a line with one rounded corner, from (x0, y0) to (x1, y1).
struct GraphStroke {
    bool dashed = false;
    float dash = 0;
    float gap = 0;
    bool bent = false;
    float radius = 0;
    float x0 = 0;
    float y0 = 0;
    float x1 = 0;
    float y1 = 0;
    float width = 0;
    ui::Hsla colour;
    StrokeKind kind = StrokeKind::Track;
    bool operator==(const GraphStroke&) const = default;
};

struct DrawnTrack {
    core::Ulid path;
    float y = 0;
    float first_x = 0;
    float last_x = 0;
    bool main = false;
    bool operator==(const DrawnTrack&) const = default;
};

struct DrawnRing {
    bool filled = false;
    float inner = 0;
    float x = 0;
    float y = 0;
    core::Ulid path;
    ui::Hsla colour;
    float outer = 0;
    float border = 0;
    bool operator==(const DrawnRing&) const = default;
};

struct DrawnDot {
    ui::Hsla colour;
    float x = 0;
    float y = 0;
    float diameter = 0;
    bool operator==(const DrawnDot&) const = default;
};

// A text as painted: `x` after centring, `width` as shaped.
struct DrawnText {
    std::string text;
    float x = 0;
    float y = 0;
    ui::Hsla colour;
    float width = 0;
    float size = 0;
    float weight = 400;
    bool operator==(const DrawnText&) const = default;
};

struct MarkerPill {
    std::string line1;
    std::optional<std::string> line2;
    float x = 0;
    float y = 0;
    float width = 0;
    float height = 0;
    bool above = true;
    bool operator==(const MarkerPill&) const = default;
};

struct HoverPill {
    std::string time;
    std::optional<std::string> name;
    float x = 0;
    float y = 0;
    float width = 0;
    float height = 0;
    bool operator==(const HoverPill&) const = default;
};

enum class GraphCursor : uint8_t { None, OpenHand, ClosedHand };

// Where the marker stood: its cell and its anchor point.
struct DrawnMarker {
    shared::history_map::Cell cell;
    float x = 0;
    float y = 0;
    bool operator==(const DrawnMarker&) const = default;
};

struct DrawnGraph {
    std::optional<DrawnMarker> marker;
    std::optional<HoverPill> hover_pill;
    std::optional<DrawnRing> marker_ring;
    ui::Bounds bounds;
    std::vector<DrawnTrack> tracks;
    std::vector<DrawnRing> rings;
    std::vector<DrawnDot> dots;
    std::vector<GraphStroke> strokes;
    std::vector<DrawnText> texts;
    std::optional<MarkerPill> marker_pill;
    std::optional<float> now_x;
    // Every frame of the map, also those too far outside the view to be drawn.
    shared::history_map::MapTracks shared_tracks =
        std::make_shared<const std::vector<shared::history_map::MapTrack>>();
    uint64_t labels_left_out = 0;
    float gap = 0;
    float step = 0;
    float content_width = 0;
    float scroll = 0;
    // False only before the first paint.
    bool drawn = false;
    // The document stands on the history's first step: the position bar stands for the marker,
    // which gets no ring and no pill.
    bool marker_at_position = false;
    GraphCursor cursor = GraphCursor::None;

    // The frame at `cell` of the shared tracks; none outside them.
    const shared::history_map::MapFrame* frame_at(shared::history_map::Cell cell) const;
};

// The graph and the pane share it; the graph replaces its record whole at each paint.
using DrawnCell = std::shared_ptr<DrawnGraph>;

// The strokes of `kind`, in order.
std::vector<const GraphStroke*> strokes_of_kind(const std::vector<GraphStroke>& strokes,
                                                StrokeKind kind);

}  // namespace penloft::app::history_pane
