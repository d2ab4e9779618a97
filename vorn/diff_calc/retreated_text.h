// The change a text makes when the document moves back into its own past: where none of the
// ops being taken back deletes an atom the earlier version holds, exactly the atoms that version
// lacks go, and the change is read off the text's state without replaying its history. Plain
// functions, on the caller's thread.
#pragma once

#include <functional>
#include <optional>

#include "vorn/common/container_idx.h"
#include "vorn/common/op.h"
#include "vorn/common/version.h"
#include "vorn/state/richtext/richtext_elem.h"
#include "vorn/state/richtext/richtext_elem_delta.h"

namespace vorn {

// Takes the elements of a text in document order, answering whether to go on.
using TextElemVisitor = std::function<bool(const richtext::RichtextElem&)>;
// Hands the visitor the elements of a text as the state at the diff's source version holds
// them; false when that state holds no such text.
using SourceTextReader = std::function<bool(ContainerIdx, const TextElemVisitor&)>;

// The op's own counter of a style anchor: the style's for its start, the next for its end.
Counter style_anchor_counter(const richtext::StyleAnchor& anchor);

// Whether the op is a text delete naming an atom that `version` holds.
bool deletes_atoms_of(const Op& op, const VersionVector& version);

// The change from the text's source state to `earlier`, a version in the source's past, when no
// op between them deletes an atom `earlier` holds: every atom it lacks is deleted. None when the
// source state holds no such text.
std::optional<richtext::RichtextDiff> retreated_text_diff(ContainerIdx idx,
                                                          const SourceTextReader& source,
                                                          const VersionVector& earlier);

}  // namespace vorn
