#include "vorn/state/richtext/richtext_state_loader.h"

#include "vorn/common/fatal.h"

namespace vorn::richtext {

void RichtextStateLoader::push(RichtextElem elem) {
    if (const StyleAnchor* anchor = elem.as_anchor()) {
        const ID id = anchor->style->id();
        if (anchor->anchor_type == AnchorType::Start) {
            open_starts_[id] = entity_len_;
        } else {
            const auto start = open_starts_.find(id);
            if (start == open_starts_.end()) fatal("Style start not found");
            style_ranges_.push_back({anchor->style, start->second, entity_len_ + 1});
            open_starts_.erase(start);
        }
    }
    entity_len_ += elem.entity_len();
    elements_.push_back(std::move(elem));
}

void debug_fmt(DebugOut& out, const ClosedStyle& style) {
    DebugStruct(out, "ClosedStyle")
        .field("style", style.style)
        .field("start", style.start)
        .field("end", style.end)
        .finish();
}

void debug_fmt(DebugOut& out, const RichtextStateLoader& loader) {
    DebugStruct(out, "RichtextStateLoader")
        .field("elements", loader.elements())
        .field("style_ranges", loader.style_ranges())
        .field("entity_len", loader.entity_len())
        .finish();
}

}  // namespace vorn::richtext
