// What the history pane tells its window: the band's commands (handed straight back), the
// marker's new place, and the requests that name checkpoints and paths or continue from a frame.
// Plain values.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "penloft/shared/history_map/queries.h"

namespace penloft::app::history_pane {

enum class BandCommand : uint8_t { Now = 0, Centre = 1, Fit = 2, ZoomIn = 3, ZoomOut = 4 };

// The marker moved onto the frame of `step`; `current` when that frame is the document's present.
struct MarkerPlaced {
    core::Ulid step;
    bool current = false;
};

// A frame of the map as the menu and the naming field act on it.
struct MapCell {
    shared::history_map::Cell cell;
    shared::history_map::FrameStep frame;
    // A new path can begin here: the document has moved on from the frame, or the frame is a
    // past one.
    bool can_continue = false;

    // The main track belongs to no path the writer can name; its fields open above the anchor.
    bool no_path() const { return !frame.path.has_value(); }
};

// The cell at (track, frame) of `tracks`; none outside them. `current_version` is the
// document's, which decides whether Continue from here is offered.
std::optional<MapCell> cell_info(const std::vector<shared::history_map::MapTrack>& tracks,
                                 shared::history_map::Cell cell,
                                 const vorn::Frontiers& current_version);

struct ContinueRequest {
    std::shared_ptr<const MapCell> cell;
};
struct NameCheckpointRequest {
    std::optional<std::string> name;
    core::Ulid step;
};
struct AddCheckpointRequest {
    std::optional<std::string> name;
    std::shared_ptr<const MapCell> cell;
};
struct NamePathRequest {
    std::string name;
    core::Ulid path;
};

struct HistoryRequest {
    std::variant<ContinueRequest, NameCheckpointRequest, AddCheckpointRequest, NamePathRequest>
        kind;
};

enum class HistoryMenuEntry : uint8_t {
    ContinueFromHere = 0,
    NameThisCheckpoint = 1,
    RenameThisCheckpoint = 2,
    AddACheckpoint = 3,
    NameThisPath = 4,
    RenameThisPath = 5,
    Separator = 6,
};

// "Continue from here", "Name this checkpoint…" and so on; "" for the separator.
std::string_view menu_label(HistoryMenuEntry entry);

}  // namespace penloft::app::history_pane
