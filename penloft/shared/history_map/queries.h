// Questions about positions on a laid-out history map: the frame under the pointer, where the
// marker goes on the track above or below, and what a frame stands for in the history. Pure
// functions of the tracks; main thread, like the layout they read.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "penloft/shared/history_map/model.h"

namespace penloft::shared::history_map {

// A point within 18 px of a track's line and of its extent (from its first frame, or its fork
// frame when that lies further left, to its last frame) finds the frame nearest in x on the
// nearest such track; ties go to the earlier track and frame.
std::optional<Cell> node_at(const std::vector<MapTrack>& tracks, Point point);

enum class MarkerDirection : uint8_t { Up, Down };

// The frame nearest in x to the marker's on the nearest row above (Up) or below (Down),
// preferring the nearest row whose extent covers the marker's x.
std::optional<Cell> marker_to_track(const std::vector<MapTrack>& tracks, Cell marker,
                                    MarkerDirection direction);

// Where a frame stands relative to the latest checkpoint at or before it.
struct SinceCheckpoint {
    struct HistoryStart {
        bool operator==(const HistoryStart&) const = default;
    };
    struct Unnamed {
        bool operator==(const Unnamed&) const = default;
    };
    using Name = std::variant<HistoryStart, Unnamed, std::string>;

    // Meaningless at the history's start, like `steps`.
    core::Ulid checkpoint;
    Name name;
    uint64_t steps = 0;
    // The checkpoint's moment; at the history's start, the asked frame's.
    Moment at;

    // "yesterday 18:02 · Chapter two · 3 steps on", or "the first draft".
    std::string label(Moment now) const;
};

// Walks back along the frame's track, then along the one track it forked from (never further).
std::optional<SinceCheckpoint> last_checkpoint(const std::vector<MapTrack>& tracks, Cell cell);

struct AlreadyAtCheckpoint {
    bool operator==(const AlreadyAtCheckpoint&) const = default;
};
struct ContinueFrom {
    vorn::Frontiers version;
    std::optional<core::Ulid> checkpoint;
    bool operator==(const ContinueFrom&) const = default;
};
// Where a new path begun at a frame continues from.
using ContinuePoint = std::variant<AlreadyAtCheckpoint, ContinueFrom>;

// What one frame stands for, as the history pane hands it to the checkpoint commands.
struct FrameStep {
    // The nearest checkpoint strictly before the frame on its track.
    std::optional<core::Ulid> previous_checkpoint;
    // Only off the main track.
    std::optional<core::Ulid> path;
    std::optional<FrameCheckpoint> checkpoint;
    std::optional<SinceCheckpoint> since;
    core::Ulid step;
    vorn::Frontiers version;
    std::optional<std::string> track_name;
    float x = 0;
    float y = 0;
    bool recorded = false;
    bool current = false;
    bool main = false;

    // `current_version` is the document's.
    ContinuePoint continue_point(const vorn::Frontiers& current_version) const;
};

std::optional<FrameStep> frame_step(const std::vector<MapTrack>& tracks, Cell cell);

}  // namespace penloft::shared::history_map
