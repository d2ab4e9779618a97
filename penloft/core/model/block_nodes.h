#pragma once
// What the block-level repairs ask of a node in the stored tree: its kind, and whether a cut
// out of a text made it.
#include <span>
#include <vector>

#include "vorn/common/ids.h"

namespace vorn {
class TreeHandler;
}

namespace penloft::core {

bool is_marker(const vorn::TreeHandler& nodes, vorn::TreeID node);
bool is_text(const vorn::TreeHandler& nodes, vorn::TreeID node);
bool is_paragraph_break(const vorn::TreeHandler& nodes, vorn::TreeID node);
// Whether the node is the choice point of a fork of words within one text, whose takes are texts.
bool forks_a_word(const vorn::TreeHandler& nodes, vorn::TreeID node);
// Whether the node hangs in a seq that is a take of a choice point.
bool hangs_in_take(const vorn::TreeHandler& nodes, vorn::TreeID node);
// Whether `node` lies anywhere under `ancestor`.
bool lies_under(const vorn::TreeHandler& nodes, vorn::TreeID node, vorn::TreeID ancestor);
// The seqs that hold a node of `moved`, each once, in id order.
std::vector<vorn::TreeID> seqs_holding(const vorn::TreeHandler& nodes,
                                       std::span<const vorn::TreeID> moved);

// Which cut out of a text: the tail Enter or a paste cut (it belongs after the text), or the
// head a fork of the text's first word cut with its choice point (it belongs right before it).
enum class CutEnd { tail, head, either };

// Whether a cut out of `text`, at `end`, made `node`, by the move notes `text` keeps.
bool cut_from(const vorn::TreeHandler& nodes, vorn::TreeID text, vorn::TreeID node,
              CutEnd end = CutEnd::tail);

}  // namespace penloft::core
