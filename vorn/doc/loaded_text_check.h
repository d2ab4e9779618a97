// Whether a text's loaded state is what its history gives: the characters a replay of the
// history leaves, with their ids, in the replay's order. Plain functions; the caller holds the
// document state's lock.
#pragma once

#include "vorn/state/richtext/lazy_richtext_state.h"
#include "vorn/state/richtext/richtext_elem_delta.h"

namespace vorn {

// `replayed` is the text's diff from the empty version: inserts only. A text the state lacks
// (null) reads as empty, as a save that writes it reads it. Style anchors are not compared: a
// style's range is checked when its ops are replayed, and its place among the characters rests
// on their ids, which are.
bool loaded_text_matches(const richtext::LazyRichtextState* loaded,
                         const richtext::RichtextDiff& replayed);

}  // namespace vorn
