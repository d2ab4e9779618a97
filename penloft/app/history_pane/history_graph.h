// HistoryGraph: the element (id "history-map") that lays the pane's history out as a history map
// at every frame, serving the pane's view request, paints it, records what it drew in the cell
// it shares with the pane, and turns pointer input over it into pane operations. Built by the
// pane's render each frame; main thread.
#pragma once

#include <memory>
#include <optional>

#include "penloft/app/history_pane/drawn_graph.h"
#include "penloft/app/history_pane/graph_record.h"
#include "penloft/core/history/history_view.h"
#include "penloft/shared/history_map/time_scale.h"
#include "ui/core/app.h"
#include "ui/element/element.h"

namespace penloft::app::history_pane {

class HistoryPane;
enum class ViewRequest : uint8_t;

inline constexpr const char* kGraphElementId = "history-map";

struct GraphInputs {
    std::optional<core::Ulid> hovered;
    ui::WeakEntity<HistoryPane> pane;
    std::optional<shared::history_map::Cell> marker;
    DrawnCell drawn;
    std::shared_ptr<const core::HistoryView> history;
    shared::history_map::Moment now;
    float zoom = 1;
    float scroll = 0;
    GraphLook look;
    // The pan key is held and no naming field is open: a left press pans.
    bool grab_ready = false;
    bool panning = false;
    ViewRequest request;
    // None in the Overview.
    std::optional<shared::history_map::TimeScale> scale;
};

// Fills its box.
ui::AnyElement history_graph(GraphInputs inputs);

}  // namespace penloft::app::history_pane
