/*
 * Gathers elements one by one while keeping a running entity length, which gives each anchor its
 * position. A Start is remembered under its op's id, and the matching End turns it into a closed
 * range. The elements are held as an empty vector, a single element in place, or a vector, and the
 * methods switch between these forms as elements arrive or room is reserved.
 */
#include "vorn/state/richtext/richtext_state_loader.h"

#include "vorn/common/fatal.h"

namespace vorn::richtext {

// The styles sit behind a unique pointer, so a copy needs a box of its own.
RichtextStateLoader::RichtextStateLoader(const RichtextStateLoader& other)
    : elements_(other.elements_),
      styles_(other.styles_ ? std::make_unique<Styles>(*other.styles_) : nullptr),
      entity_len_(other.entity_len_) {}

RichtextStateLoader& RichtextStateLoader::operator=(const RichtextStateLoader& other) {
    // The copy is complete before the move replaces anything, so a copy that throws leaves this
    // loader as it was.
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
            // The End is not yet counted in entity_len_, so 1 is added to cover it: a Start at 0,
            // three characters and an End at 4 give [0, 5).
            styles_->ranges.push_back({anchor->style, start->second, entity_len_ + 1});
            styles_->open_starts.erase(start);
        }
    }
    entity_len_ += elem.entity_len();
    auto* many = std::get_if<std::vector<RichtextElem>>(&elements_);
    if (many == nullptr) {
        std::vector<RichtextElem> both;
        both.reserve(2);
        both.push_back(std::move(std::get<RichtextElem>(elements_)));
        both.push_back(std::move(elem));
        // A second element turns the single form into a vector, with the first kept in front.
        elements_ = std::move(both);
    } else if (many->capacity() == 0) {
        // No capacity means nothing was pushed or reserved. A vector with reserved room is kept
        // and used even for its first element.
        elements_.emplace<RichtextElem>(std::move(elem));
    } else {
        many->push_back(std::move(elem));
    }
}

void RichtextStateLoader::reserve(size_t elements) {
    // One element is held in place whatever room is asked.
    if (elements < 2) return;
    if (auto* many = std::get_if<std::vector<RichtextElem>>(&elements_)) {
        many->reserve(elements);
        return;
    }
    std::vector<RichtextElem> all;
    all.reserve(elements);
    all.push_back(std::move(std::get<RichtextElem>(elements_)));
    elements_ = std::move(all);
}

std::span<const RichtextElem> RichtextStateLoader::elements() const {
    if (const auto* one = std::get_if<RichtextElem>(&elements_)) return {one, 1};
    return std::get<std::vector<RichtextElem>>(elements_);
}

// Resets the elements to the empty form whichever form they had; the styles and the entity length
// stay.
std::vector<RichtextElem> RichtextStateLoader::take_elements() {
    std::vector<RichtextElem> taken;
    if (auto* one = std::get_if<RichtextElem>(&elements_)) {
        taken.push_back(std::move(*one));
    } else {
        taken = std::move(std::get<std::vector<RichtextElem>>(elements_));
    }
    elements_ = std::vector<RichtextElem>();
    return taken;
}

// The shared empty list lets a reference be returned without making a box for the styles.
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
