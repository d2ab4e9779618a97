// RichtextStateLoader: a decoded rich-text state before its tree is built: the elements in
// document order and the entity range of every style they close. Building the tree waits
// until the state is first used. A plain value owned by one caller.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <variant>
#include <vector>

#include "vorn/common/debug.h"
#include "vorn/common/ids.h"
#include "vorn/common/key_hasher.h"
#include "vorn/state/richtext/richtext_elem.h"

namespace vorn::richtext {

// A style whose anchors both stand in the elements: the entities [start, end) from its Start
// anchor through its End anchor.
struct ClosedStyle {
    StyleOpRef style;
    uint64_t start = 0;
    uint64_t end = 0;
};

class RichtextStateLoader {
public:
    RichtextStateLoader() = default;
    RichtextStateLoader(const RichtextStateLoader& other);
    RichtextStateLoader& operator=(const RichtextStateLoader& other);
    RichtextStateLoader(RichtextStateLoader&&) noexcept = default;
    RichtextStateLoader& operator=(RichtextStateLoader&&) noexcept = default;

    // Appends an element. An End anchor closes the style its op's Start opened; an End without
    // that Start is a fatal error (the decoder refuses such bytes first).
    void push(RichtextElem elem);
    // Room for `elements` elements in all.
    void reserve(size_t elements);

    std::span<const RichtextElem> elements() const;
    const std::vector<ClosedStyle>& style_ranges() const;
    uint64_t entity_len() const { return entity_len_; }
    // Whether any style anchor was pushed, closed or still open.
    bool has_styles() const {
        return styles_ && (!styles_->ranges.empty() || !styles_->open_starts.empty());
    }

private:
    friend class RichtextState;

    // Made with the first anchor: most texts carry no style, and a document of many short
    // texts keeps each as a loader, as long as the larger of its forms.
    struct Styles {
        HashMap<ID, uint64_t> open_starts;  // style op (peer, counter) -> entity index of its Start
        std::vector<ClosedStyle> ranges;
    };

    // The elements, moved out; none are left.
    std::vector<RichtextElem> take_elements();

    // A lone element is held in place: most texts of a document read or written in one go
    // are one run, and a vector of one would take a heap chunk of its own for each.
    std::variant<std::vector<RichtextElem>, RichtextElem> elements_;
    std::unique_ptr<Styles> styles_;
    uint64_t entity_len_ = 0;
};

// Nine words, a lone element among them: the styles wait in their box.
static_assert(sizeof(RichtextStateLoader) <= 9 * sizeof(void*));

void debug_fmt(DebugOut& out, const ClosedStyle& style);
// RichtextStateLoader { elements: [...], style_ranges: [...], entity_len: 3 }
void debug_fmt(DebugOut& out, const RichtextStateLoader& loader);

}  // namespace vorn::richtext
