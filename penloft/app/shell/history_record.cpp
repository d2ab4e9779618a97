/*
 * Copies a session's document into a separate peer by exporting a snapshot and importing it, and
 * reads documents at chosen versions from that copy, topping it up from the session when a version
 * is missing.
 */
#include "penloft/app/shell/history_record.h"

#include <utility>

#include "penloft/core/model/clock.h"
#include "vorn/doc/export.h"

namespace penloft::app::shell {

core::Result<core::LoadedPeer> record_of_session(const core::Session& session) {
    auto bytes = vorn::export_(session.peer().doc(), vorn::ExportMode::snapshot());
    if (!bytes) return std::unexpected(core::Error::Encode{bytes.error()});
    core::Peer copy = core::Peer::create(core::clock::new_peer_id());
    TRY(copy.import(*bytes));
    core::Document read = TRY(copy.document());
    vorn::Frontiers at = copy.doc().state_frontiers();
    // The document and the frontiers are both taken from the copy above, before it is moved from
    // here.
    return core::LoadedPeer{std::move(copy), std::move(read), std::move(at)};
}

core::Result<core::Document> document_at(core::LoadedPeer& record, const vorn::Frontiers& version,
                                         const core::Session& session) {
    if (!record.check_out(version)) {
        // The record was taken before the steps that made this version.
        TRY(record.pull(session.peer().doc()));
        TRY(record.check_out(version));
    }
    return record.document;
}

}  // namespace penloft::app::shell
