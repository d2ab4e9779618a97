// Fragment: a copied selection as the clipboard carries it between windows and processes: its
// top nodes with their ids, the take in use at each choice point among them and the marks of
// their texts; its compact JSON text both ways. Plain value; functions for any thread.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "penloft/core/model/doc_node.h"
#include "penloft/core/model/document.h"
#include "penloft/core/model/marks.h"

namespace penloft::core {

struct Fragment {
    // In document order.
    std::vector<DocNode> nodes;
    // For the alts among the nodes, at any depth.
    AltConfiguration configuration;
    // For the texts among the nodes, at any depth; each list in its own order.
    MarksMap marks;
    bool operator==(const Fragment&) const = default;
};

// The compact text; configuration entries in ULID order.
std::string fragment_to_json(const Fragment& fragment);

// The fragment of a text, as written; nothing in it compared or measured. The error is the JSON
// reader's message, for no one to see: the clipboard then holds no fragment.
std::expected<Fragment, std::string> fragment_from_json(std::string_view text);

// A fragment from outside made fit to paste: marks only for its texts, clamped to them, in the
// document's normal form; configuration entries only for its alts and their own takes; one
// label per take or none. Refused when two nodes share an id.
std::expected<Fragment, std::string> checked_fragment(Fragment fragment);

}  // namespace penloft::core
