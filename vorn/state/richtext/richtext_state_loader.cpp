#include "vorn/state/richtext/richtext_state_loader.h"

#include "vorn/common/fatal.h"

namespace vorn::richtext {

RichtextStateLoader::RichtextStateLoader(const RichtextStateLoader& other)
    : elements_(other.elements_),
      styles_(other.styles_ ? std::make_unique<Styles>(*other.styles_) : nullptr),
      entity_len_(other.entity_len_) {}

RichtextStateLoader& RichtextStateLoader::operator=(const RichtextStateLoader& other) {
    if (this != &other) *this = RichtextStateLoader(other);
    return *this;
}

void RichtextStateLoader::push(RichtextElem elem) {
    if (const StyleAnchor* anchor = elem.as_anchor()) {
        const ID id = anchor->style->id();
        if (!styles_) styles_ = std::make_unique<Styles>();
        if (anchor->anchor_type == AnchorType::Start) {
            styles_->open_starts[id] = entity_len_;
        } else {
            const auto start = styles_->open_starts.find(id);
            if (start == styles_->open_starts.end()) fatal("Style start not found");
            styles_->ranges.push_back({anchor->style, start->second, entity_len_ + 1});
            styles_->open_starts.erase(start);
        }
    }
    entity_len_ += elem.entity_len();
    elements_.push_back(std::move(elem));
}

const std::vector<ClosedStyle>& RichtextStateLoader::style_ranges() const {
    static const std::vector<ClosedStyle> none;
    return styles_ ? styles_->ranges : none;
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
