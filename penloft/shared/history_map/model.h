// The laid-out history map: tracks and their frames (what the queries read), the marker, and the
// lanes, nodes, connectors and axis ticks the history pane paints. Plain values; a layout is
// made and read on the main thread, and its shared track list may outlive it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "penloft/core/model/ulid.h"
#include "penloft/shared/history_map/calendar.h"
#include "vorn/common/version.h"

namespace penloft::shared::history_map {

// A frame of the map: a track's position in the layout's tracks and the frame's in its frames.
struct Cell {
    uint32_t track = 0;
    uint32_t frame = 0;
    bool operator==(const Cell&) const = default;
};

struct Point {
    float x = 0;
    float y = 0;
    bool operator==(const Point&) const = default;
};

// The size and position of the pane's graph; zoom only applies without a time axis.
struct Viewport {
    float width = 0;
    float height = 0;
    float zoom = 1;
    float scroll = 0;
};

struct FrameCheckpoint {
    // The id of the step that carries the checkpoint.
    core::Ulid id;
    std::optional<std::string> name;
    bool operator==(const FrameCheckpoint&) const = default;
};

struct MapFrame {
    std::optional<FrameCheckpoint> checkpoint;
    core::Ulid step;
    vorn::Frontiers version;
    Moment at;
    // On screen, the scroll applied.
    float x = 0;
    // False only for the working frame of an empty current path.
    bool recorded = true;
    bool current = false;
};

struct MapTrack {
    core::Ulid path;
    // The frame this path was forked from, when the map shows it.
    std::optional<Cell> parent;
    std::vector<MapFrame> frames;
    std::optional<std::string> name;
    // 0 for the main path, counting upwards.
    uint32_t row = 0;
    float y = 0;
    // Both 0 without frames.
    float first_x = 0;
    float last_x = 0;
    bool main = false;
};

struct MapMarker {
    uint32_t track_index = 0;
    uint32_t frame_index = 0;
    MapFrame frame;
    float x = 0;
    float y = 0;
    bool main = false;
};

struct NodeMark {
    struct Checkpoint {
        core::Ulid step;
        std::optional<std::string> name;
        Moment at;
        bool merged = false;
        bool current = false;
    };
    struct Plain {
        Moment at;
    };
    struct Current {
        Moment at;
        bool emphasis = false;
    };
    std::variant<Checkpoint, Plain, Current> value;
};

struct MapNode {
    NodeMark mark;
    uint32_t row = 0;
    float x = 0;
    float y = 0;
    bool main = false;
};

struct LaneLabel {
    std::string text;
    float x = 0;
    float y = 0;
    bool merged = false;
};

struct MapLane {
    // Only the frames within the node band around the view.
    std::vector<MapNode> nodes;
    std::optional<std::string> name;
    std::optional<LaneLabel> label;
    uint32_t row = 0;
    float y = 0;
    // Clamped to the view, x_end ≥ x_start.
    float x_start = 0;
    float x_end = 0;
    bool merged = false;
    bool main = false;
};

enum class ConnectorKind : uint8_t { Fork = 0, Merge = 1 };

struct MapConnector {
    float x0 = 0;
    float y0 = 0;
    float x1 = 0;
    float y1 = 0;
    float radius = 0;
    float straight = 0;
    ConnectorKind kind = ConnectorKind::Fork;
    uint8_t flag = 0;
};

struct AxisTick {
    std::string text;
    // Only on a major tick, and not under the pinned label.
    std::optional<std::string> label;
    float x = 0;
    bool major = false;
};

using MapTracks = std::shared_ptr<const std::vector<MapTrack>>;

struct HistoryMapLayout {
    std::optional<MapMarker> marker;
    std::vector<MapLane> lanes;
    std::vector<MapConnector> connectors;
    std::vector<AxisTick> ticks;
    std::optional<std::string> pinned_label;
    // Present exactly with a time axis.
    std::optional<float> now_x;
    // Never null.
    MapTracks tracks = std::make_shared<const std::vector<MapTrack>>();
    // Frames that got no node, lying too far outside the view.
    uint64_t culled = 0;
    // Only when the view hides steps.
    std::optional<Point> origin_mark;
    // Only when the view hides no step and the main track has frames.
    std::optional<Point> start;
    float spacing = 0;
    // Pixels per step without a time axis; 0 with one.
    float step_width = 0;
    float content_width = 0;
    float top = 0;
    // The document stands on the history's first step, a load.
    bool at_start = false;
};

}  // namespace penloft::shared::history_map
