// MarkerKind: what a marker node marks in the flow: a paragraph break, a section heading with
// its level, a line break, or a list item start with its depth and numbering. Plain value.
#pragma once

#include <cstdint>
#include <string_view>

namespace penloft::core {

struct MarkerKind {
    enum class Type : uint8_t { Item, Para, Section, Break };

    Type type = Type::Para;
    // Item only.
    bool ordered = false;
    uint8_t depth = 0;
    // Section only.
    uint8_t level = 0;

    static constexpr MarkerKind item(bool ordered, uint8_t depth) {
        return {Type::Item, ordered, depth, 0};
    }
    static constexpr MarkerKind para() { return {Type::Para, false, 0, 0}; }
    static constexpr MarkerKind section(uint8_t level) { return {Type::Section, false, 0, level}; }
    static constexpr MarkerKind line_break() { return {Type::Break, false, 0, 0}; }

    // The "marker" attribute: "item", "para", "section" or "break".
    std::string_view name() const;
    // Offsets the marker takes in a projection.
    uint64_t width() const;

    bool operator==(const MarkerKind&) const = default;
};

}  // namespace penloft::core
