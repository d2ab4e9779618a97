// Whether the engine's document is the readable text saved beside it: the same tree, takes in
// use, comments, comment ranges and marks, node for node. Pure functions, any thread.
#pragma once

#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

#include "penloft/core/model/document.h"

namespace penloft::core::storage {

// Nodes of the two documents visited together, in pre-order: (node of a, node of b).
using NodePairs = std::vector<std::pair<Ulid, Ulid>>;

// The pairs when `a` matches `b`, ids aside; none otherwise.
std::optional<NodePairs> match_documents(const Document& a, const Document& b);

// Appends the pairs of the two subtrees to `pairs` and answers whether they match; ids are
// not compared.
bool match_nodes(const DocNode& a, const DocNode& b, const AltConfiguration& a_configuration,
                 const AltConfiguration& b_configuration, NodePairs& pairs);

// The position of the take the configuration gives for the alt; 0 when it gives none or
// names no child.
size_t active_take_index(const AltNode& alt, const AltConfiguration& configuration);

}  // namespace penloft::core::storage
