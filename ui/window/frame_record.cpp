/*
 * Answers questions about a frame's named elements by scanning them in the order they were added.
 */
#include "ui/window/frame_record.h"

#include <algorithm>

namespace ui {

// The pointer leads into elements_, so a later add or clear can invalidate it.
const RecordedElement* FrameRecord::find(std::string_view id) const {
    auto found = std::ranges::find(elements_, id, &RecordedElement::id);
    return found == elements_.end() ? nullptr : &*found;
}

std::optional<Bounds> FrameRecord::bounds_of(std::string_view id) const {
    if (const RecordedElement* element = find(id)) return element->bounds;
    return std::nullopt;
}

// Tries every element named `inner`, so with duplicate names one inside `outer` is enough.
bool FrameRecord::holds(std::string_view outer, std::string_view inner) const {
    return std::ranges::any_of(elements_, [&](const RecordedElement& element) {
        return element.id == inner && std::ranges::find(element.holders, outer) !=
                                          element.holders.end();
    });
}

}  // namespace ui
