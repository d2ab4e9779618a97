// A replay of texts whose history holds concurrent edits, by ids and places alone:
// each text's ops go to a tracker in the order of the history, each at the version its change
// was made at, and the tracker merges them and places style anchors as an import does. Plain
// functions; the caller holds the document state's lock.
#pragma once

#include <optional>
#include <vector>

#include "vorn/common/version.h"
#include "vorn/doc/text_id_replay.h"
#include "vorn/oplog/stored_text_ops.h"

namespace vorn {

// Each text of `history`, by index, as it stands at `end`, the version that holds every change;
// its runs hold characters alone. None when an op is one only a damaged change carries: as for
// replay_text_ids, and a style start placed past the text's end.
std::optional<std::vector<ReplayedTextIds>> replay_concurrent_text_ids(
    const StoredTextHistory& history, const VersionVector& end);

}  // namespace vorn
