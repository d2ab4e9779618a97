// Reads of a container's state at the shallow root of a trimmed history, for the diff code:
// content made before the root has no ops in the change store, and only the root's stored
// state still holds it. Each read takes the op log's history mutex and then the root store's,
// copies what it needs and lets both go. On a history that is not trimmed they find nothing.
#pragma once

#include <optional>
#include <utility>
#include <vector>

#include "vorn/common/container_idx.h"
#include "vorn/common/ids.h"
#include "vorn/common/value.h"
#include "vorn/delta/seq_delta.h"
#include "vorn/diff_calc/seq_op_intake.h"
#include "vorn/oplog/oplog.h"
#include "vorn/state/richtext/richtext_elem.h"

namespace vorn {

// The text's elements at the root, in document order; empty when the root holds no state of
// it. A state of another kind is a fatal error.
std::vector<richtext::RichtextElem> root_richtext_elems(OpLog& oplog, ContainerIdx idx);

// The style whose end anchor at the root is (peer, start counter + 1), its end one before that
// anchor's position; none when the root holds no such anchor.
std::optional<TrackedStyle> root_style_start(OpLog& oplog, ContainerIdx idx, ID start);

// The list or movable-list items at the root made by the ops (peer, [from, to)), by counter, as
// delta inserts: each with the value it shows and its id, and where a move made a movable-list
// item, the element sitting on it.
std::vector<SliceWithId> root_list_elements(OpLog& oplog, ContainerIdx idx, PeerID peer,
                                            Counter from, Counter to);

// The text at the root inserted by the ops (peer, [from, to)), by counter.
std::vector<richtext::TextChunk> root_text_chunks(OpLog& oplog, ContainerIdx idx, PeerID peer,
                                                  Counter from, Counter to);

}  // namespace vorn
