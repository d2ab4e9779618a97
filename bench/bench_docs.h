// Documents as the engine's benchmarks use them: a writer's document with its automatic
// transaction open, the pull of what another document holds beyond it, and the typing of a
// recorded editing trace with a commit after each recorded transaction.
#pragma once

#include <optional>
#include <string_view>

#include "editing_trace.h"
#include "vorn/doc/commit.h"
#include "vorn/doc/container_access.h"
#include "vorn/doc/document_record.h"
#include "vorn/doc/export.h"
#include "vorn/doc/import.h"
#include "vorn/doc/vorn_doc.h"

namespace vorn::bench {

// The text container every benchmark types into.
inline constexpr std::string_view kText = "text";

inline VornDoc writer_doc(PeerID peer) {
    VornDoc doc = VornDoc::new_doc();
    doc->peer->store(peer);
    start_auto_commit_txn(doc);
    return doc;
}

inline VersionVector vv_of(const VornDoc& doc) {
    return doc->op_log->lock()->vv();
}

// Imports what `from` holds beyond `to`'s version; false when that fails.
inline bool pull(const VornDoc& to, const VornDoc& from) {
    const Result<Bytes, VornEncodeError> blob = export_(from, ExportMode::updates(vv_of(to)));
    return blob && import(to, *blob).has_value();
}

// Types the trace as its writer did, a commit per recorded transaction; none when an edit is
// refused.
inline std::optional<VornDoc> replay_trace(const traces::EditingTrace& trace) {
    using richtext::PosUnit;
    VornDoc doc = writer_doc(1);
    const TextHandler text = get_text(doc, kText);
    if (!text.insert(0, trace.start_content, PosUnit::Unicode)) return std::nullopt;
    for (const traces::TraceTxn& txn : trace.txns) {
        for (const traces::TracePatch& patch : txn.patches) {
            if (patch.del > 0 && !text.delete_(patch.pos, patch.del, PosUnit::Unicode))
                return std::nullopt;
            if (!patch.insert.empty() && !text.insert(patch.pos, patch.insert, PosUnit::Unicode))
                return std::nullopt;
        }
        commit_now(doc);
    }
    return doc;
}

}  // namespace vorn::bench
