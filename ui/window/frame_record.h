// What a frame drew, by name: the elements that carry a name id, with the bounds they were laid
// out at and the names of the elements around them. Windows keep one only when asked, for tests
// and probes that check a layout without reading pixels.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/core/geometry.h"

namespace ui {

struct RecordedElement {
    std::string id;
    Bounds bounds;
    // The name ids of the elements that hold it, outermost first.
    std::vector<std::string> holders;
};

class FrameRecord {
public:
    void clear() { elements_.clear(); }
    void add(RecordedElement element) { elements_.push_back(std::move(element)); }

    // In the order the frame laid them out (holders before what they hold).
    const std::vector<RecordedElement>& elements() const { return elements_; }
    // The first element named `id`, if the frame drew one.
    const RecordedElement* find(std::string_view id) const;
    std::optional<Bounds> bounds_of(std::string_view id) const;
    // Whether an element named `inner` was drawn inside one named `outer`.
    bool holds(std::string_view outer, std::string_view inner) const;

private:
    std::vector<RecordedElement> elements_;
};

}  // namespace ui
