// Documents built by hand for tests. Every node takes a small number as its ULID (id(n) is
// Ulid{0, n}), so that tests name nodes plainly and runs are repeatable.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "penloft/core/model/doc_node.h"
#include "penloft/core/model/document.h"
#include "penloft/core/model/marker_kind.h"
#include "penloft/core/model/ulid.h"

namespace penloft::core::test {

inline Ulid id(uint64_t n) {
    return Ulid{0, n};
}

inline DocNode text(uint64_t n, std::string utf8) {
    return TextNode{id(n), Rope(std::move(utf8))};
}
inline DocNode marker(uint64_t n, MarkerKind kind) {
    return MarkerNode{id(n), kind};
}
inline DocNode para(uint64_t n) {
    return marker(n, MarkerKind::para());
}
inline DocNode section(uint64_t n, uint8_t level) {
    return marker(n, MarkerKind::section(level));
}
inline DocNode line_break(uint64_t n) {
    return marker(n, MarkerKind::line_break());
}
inline DocNode item(uint64_t n, bool ordered, uint8_t depth) {
    return marker(n, MarkerKind::item(ordered, depth));
}
inline DocNode seq(uint64_t n, std::vector<DocNode> children) {
    return SeqNode{id(n), std::move(children)};
}
inline DocNode alt(uint64_t n, std::vector<DocNode> takes) {
    return AltNode{id(n), std::move(takes), {}, std::nullopt};
}

// A document with that tree; each pair names an alt and its take in use.
inline Document document(DocNode root,
                         std::initializer_list<std::pair<uint64_t, uint64_t>> takes = {}) {
    Document doc{std::move(root), {}, {}, {}, {}};
    for (const auto& [alt_number, take] : takes)
        doc.configuration[id(alt_number)] = id(take);
    return doc;
}

// The numbers of the ULIDs of a seq's or an alt's children.
inline std::vector<uint64_t> child_numbers(const DocNode& node) {
    std::vector<uint64_t> numbers;
    if (const auto* children = node.children()) {
        for (const DocNode& child : *children)
            numbers.push_back(child.id().lo);
    }
    return numbers;
}

}  // namespace penloft::core::test
