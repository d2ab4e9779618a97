// DrawRecord: what one subtree of elements left in a frame as it prepainted and painted, kept so
// that a later frame in which nothing it depends on changed leaves the same without drawing it
// again. A record holds hitboxes, scene primitives, cursor requests, mouse listeners, accessible
// nodes and the hover answers its paint read; a subtree that reached anything else (kept element
// state, the dispatch tree, deferred draws, input handlers, views, animation frames, frame
// records) or read the hover while prepainting leaves a record that cannot be replayed. Plain
// value; the window fills and replays it, main thread only.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <typeindex>
#include <utility>
#include <vector>

#include "ui/core/geometry.h"
#include "ui/element/accessibility.h"
#include "ui/element/element_id.h"
#include "ui/element/hitbox.h"
#include "ui/input/action_listeners.h"
#include "ui/layout/style.h"
#include "ui/paint/scene.h"
#include "ui/window/input_event.h"

namespace ui {

class App;
class Window;

// Called as listener(event, phase, window, app) for every mouse or wheel event of the frame it
// was added in: first in the capture phase in the order listeners were added (outer elements
// first), then in the bubble phase in reverse (the topmost element first).
using MouseListener = std::function<void(const InputEvent&, DispatchPhase, Window&, App&)>;

struct DrawRecord {
    // What the paint asked of the mouse: whether a hitbox, or else a named hover group, was
    // hovered.
    struct HoverAnswer {
        std::optional<HitboxId> hitbox;
        std::string group;
        bool hovered = false;
    };

    bool replayable = false;
    // Where the subtree was prepainted: its clip and the offset of its boxes.
    ContentMask prepaint_mask;
    Point offset;
    // The state its prepaint kept for its listeners, kept again by a replay.
    std::vector<std::pair<GlobalElementId, std::type_index>> kept_states;
    std::vector<Hitbox> hitboxes;
    // Where it was painted: the scene's clip and opacity.
    ContentMask paint_mask;
    float opacity = 1;
    std::vector<Primitive> primitives;
    std::vector<std::pair<HitboxId, CursorStyle>> cursor_requests;
    std::vector<std::shared_ptr<const MouseListener>> mouse_listeners;
    std::vector<AccessNode> access_nodes;
    std::vector<HoverAnswer> hover_answers;
};

}  // namespace ui
