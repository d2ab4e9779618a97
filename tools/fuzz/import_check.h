// What a document that took outside bytes must bear: every value of it reads, it saves as a
// snapshot and as a state-only snapshot that load back to the same values, trimmed history or
// not, the second without changing the document, and, where its state was
// computed from its whole history, it saves as updates whose fresh replay shows the same
// values, its counters bit for bit. Shared by the import fuzz harness and the mutation tests;
// the caller holds none of the document's locks.
#pragma once

#include <optional>
#include <string>

#include "vorn/doc/container_access.h"
#include "vorn/doc/document_record.h"
#include "vorn/doc/export.h"
#include "vorn/doc/import.h"
#include "vorn/doc/root_value.h"
#include "vorn/handler/handler.h"

namespace vorn::import_check {

// Every root that holds something: its deep value under its id, a text's styled delta beside it.
inline VornValue every_value(const VornDoc& doc) {
    std::vector<ContainerID> roots;
    {
        auto state = doc->state->lock();
        for (const ContainerIdx idx : state->existing_root_containers())
            if (const std::optional<ContainerID> id = doc->arena->idx_to_id(idx))
                roots.push_back(*id);
    }
    ValueMap out;
    for (const ContainerID& id : roots) {
        const Handler handler = Handler::new_attached(id, doc);
        VornValue value = handler.get_deep_value();
        if (holds_nothing(value)) continue;
        out.insert_or_assign(to_string(id), std::move(value));
        if (const auto text = handler.as_text())
            out.insert_or_assign(to_string(id) + " delta", text->get_delta());
    }
    return VornValue::from_map(std::move(out));
}

// A fresh document with `blob` imported; none when the import is refused.
inline Result<VornDoc, VornError> loaded(const Bytes& blob) {
    VornDoc doc = VornDoc::new_doc();
    doc->peer->store(99);
    start_auto_commit_txn(doc);
    if (auto taken = import(doc, blob); !taken) return std::unexpected(std::move(taken.error()));
    return doc;
}

// The first thing `doc` does not bear, none when it bears everything. `replay`: compare with
// a replay of the document's history. A snapshot loaded into an empty document brings its state
// along, which is taken as it stands: checking it against the history would replay the whole
// history on every open.
inline std::optional<std::string> check(const VornDoc& doc, bool replay) {
    const VornValue value = every_value(doc);
    const Result<Bytes, VornEncodeError> snapshot = export_(doc, ExportMode::snapshot());
    if (!snapshot) return "the snapshot export failed: " + snapshot.error().message();
    const Result<VornDoc, VornError> reloaded = loaded(*snapshot);
    if (!reloaded) return "the saved snapshot does not load: " + reloaded.error().message();
    if (every_value(*reloaded) != value) return "the reloaded snapshot shows other values";
    const Result<Bytes, VornEncodeError> state_only =
        export_(doc, ExportMode{ExportMode::StateOnly{}});
    if (!state_only) return "the state-only export failed: " + state_only.error().message();
    if (every_value(doc) != value) return "the state-only export changed the document";
    const Result<VornDoc, VornError> state_reloaded = loaded(*state_only);
    if (!state_reloaded)
        return "the saved state does not load: " + state_reloaded.error().message();
    if (every_value(*state_reloaded) != value) return "the reloaded state shows other values";
    // A trimmed history has no start to replay from: its snapshot is its whole record.
    if (!replay || doc->op_log->lock()->dag().is_shallow()) return std::nullopt;
    const Result<Bytes, VornEncodeError> updates = export_(doc, ExportMode::updates({}));
    if (!updates) return "the updates export failed: " + updates.error().message();
    const Result<VornDoc, VornError> replayed = loaded(*updates);
    if (!replayed) return "the saved history does not import: " + replayed.error().message();
    if (every_value(*replayed) != value) return "a replay of the history shows other values";
    return std::nullopt;
}

}  // namespace vorn::import_check
