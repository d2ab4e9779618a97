// A replay of texts whose history holds no concurrent edits by ids and places alone: a text is
// the run of ids its ops leave, style anchors taking places among them as an import places
// them, and the characters of an id are those its insert op stored.
// Plain functions; the caller holds the document state's lock.
#pragma once

#include <optional>
#include <vector>

#include "vorn/common/ids.h"
#include "vorn/oplog/stored_text_ops.h"
#include "vorn/state/richtext/lazy_richtext_state.h"

namespace vorn {

// A run of characters whose ids follow each other.
struct TextIdRun {
    ID start;
    uint32_t len = 0;
};

// A text after its ops: the runs of ids it holds in order, and its inserts by id, which point
// into the ops replayed.
struct ReplayedTextIds {
    std::vector<TextIdRun> runs;
    std::vector<const StoredTextOp*> inserts;
};

// Each text of `ops`, by index. None when an op is one only a damaged change carries: an insert
// placed past the text's end, or a delete whose position holds other ids than it names or runs
// past that end, or a style start placed past that end. The runs hold characters alone.
std::optional<std::vector<ReplayedTextIds>> replay_text_ids(const StoredTextOps& ops);

// Whether a loaded text holds the characters of `replayed`, with their ids, in its order; the
// characters are those its inserts, from `ops`, stored under each id. A text the state lacks
// (null) reads as empty. Style anchors are not compared.
bool loaded_text_holds_ids(const richtext::LazyRichtextState* loaded,
                           const ReplayedTextIds& replayed, const StoredTextOps& ops);

}  // namespace vorn
