// The window's side of draw records: noting what a subtree leaves in a frame, and leaving it
// again in a later one.
#include <algorithm>

#include "ui/window/window.h"

namespace ui {

// Notes what a subtree adds to the window's lists during prepaint and again during paint, and adds
// the same entries to a later frame when the surroundings match. start_recording stores the length
// of each list and finish_recording copies what lies past it, so finish_recording may follow only
// a start that returned true. Prepaint must be recorded before paint, since it resets the whole
// record. Each replay function relies on its can_replay check having passed at the same point of
// the frame.
bool Window::start_recording(DrawRecord& record, bool paint) {
    if (recording_.record) {
        // The outer record notes all of it; this one is of no use to replay.
        record.replayable = false;
        return false;
    }
    // Paint resets only the fields it fills, so a record refused during prepaint stays refused and
    // its hitboxes are kept.
    if (paint) {
        record.paint_mask = scene_builder().content_mask();
        record.opacity = scene_builder().opacity();
        record.primitives.clear();
        record.cursor_requests.clear();
        record.mouse_listeners.clear();
        record.access_nodes.clear();
        record.hover_answers.clear();
    } else {
        record = DrawRecord{};
        record.replayable = true;
        record.prepaint_mask = content_mask();
        record.offset = element_offset();
    }
    // The lengths mark where the subtree's entries begin: with 10 mouse listeners now and 13 at
    // the finish, entries 10 to 12 are its own.
    recording_ = {.record = &record,
                  .paint = paint,
                  .hitboxes = hitboxes_.size(),
                  .primitives = paint ? scene_builder().scene().primitives.size() : 0,
                  .cursor_requests = cursor_requests_.size(),
                  .mouse_listeners = mouse_listeners_.size(),
                  .access_nodes = access_stack_.back().children.size()};
    return true;
}

void Window::finish_recording() {
    DrawRecord& record = *recording_.record;
    const Recording& from = recording_;
    const auto since = [](const auto& list, size_t count) {
        return std::vector(list.begin() + static_cast<ptrdiff_t>(count), list.end());
    };
    // Each phase replays only its own lists: one that added to the other's leaves no record.
    const bool added_hitboxes = hitboxes_.size() != from.hitboxes;
    const bool added_paint = cursor_requests_.size() != from.cursor_requests ||
                             mouse_listeners_.size() != from.mouse_listeners ||
                             access_stack_.back().children.size() != from.access_nodes;
    // The lists are still copied below, but both can_replay checks then refuse the record.
    if (from.paint ? added_hitboxes : added_paint) record.replayable = false;
    if (from.paint) {
        record.primitives = since(scene_builder().scene().primitives, from.primitives);
        record.cursor_requests = since(cursor_requests_, from.cursor_requests);
        record.mouse_listeners = since(mouse_listeners_, from.mouse_listeners);
        record.access_nodes = since(access_stack_.back().children, from.access_nodes);
    } else {
        const auto added = hitboxes_.since(from.hitboxes);
        record.hitboxes.assign(added.begin(), added.end());
    }
    // Clearing the record pointer is what lets the next start_recording succeed.
    recording_ = {};
}

// Hitboxes are put back unchanged, neither shifted nor clipped anew, so the mask and the offset
// must match exactly.
bool Window::can_replay_prepaint(const DrawRecord& record) const {
    return record.replayable && record.prepaint_mask == content_mask() &&
           record.offset == element_offset();
}

void Window::replay_prepaint(const DrawRecord& record) {
    for (const auto& [id, type] : record.kept_states)
        element_states_.keep(id, type);
    for (const Hitbox& hitbox : record.hitboxes)
        hitboxes_.restore(hitbox);
}

bool Window::can_replay_paint(const DrawRecord& record) const {
    if (!record.replayable || record.paint_mask != scene_builder_->content_mask() ||
        record.opacity != scene_builder_->opacity()) {
        return false;
    }
    // Hover is asked afresh, since a subtree painted as hovered must be painted again once the
    // pointer has left it. A paint that asked nothing passes.
    return std::ranges::all_of(record.hover_answers, [&](const DrawRecord::HoverAnswer& answer) {
        const bool hovered =
            answer.hitbox ? hovered_now(*answer.hitbox) : is_group_hovered(answer.group);
        return hovered == answer.hovered;
    });
}

// Keeps the recorded order, because mouse listeners run by their place in the list. The accessible
// nodes go under whichever node is now on top of the stack.
void Window::replay_paint(const DrawRecord& record) {
    scene_builder().replay(record.primitives);
    cursor_requests_.insert(cursor_requests_.end(), record.cursor_requests.begin(),
                            record.cursor_requests.end());
    mouse_listeners_.insert(mouse_listeners_.end(), record.mouse_listeners.begin(),
                            record.mouse_listeners.end());
    std::vector<AccessNode>& siblings = access_stack_.back().children;
    siblings.insert(siblings.end(), record.access_nodes.begin(), record.access_nodes.end());
}

}  // namespace ui
