/*
 * Moves an engine document between versions, copies it and feeds it updates, while keeping the
 * document read from it matched to the version recorded beside it. Copying and updating both work
 * by exporting bytes from one engine and importing them into another.
 */
#include "penloft/core/history/loaded_peer.h"

#include "penloft/core/model/clock.h"
#include "vorn/doc/doc_versions.h"
#include "vorn/doc/export.h"

namespace penloft::core {

Result<void> LoadedPeer::check_out(const vorn::Frontiers& at) {
    if (!peer.doc().frontiers_to_vv(at)) return std::unexpected(Error::Unreachable{});
    if (auto checked = vorn::checkout_for_editing(peer.doc(), at, clock::new_peer_id()); !checked)
        return std::unexpected(Error::Vorn{checked.error()});
    document = TRY(peer.document());
    version = at;
    return {};
}

Result<LoadedPeer> LoadedPeer::fork() const {
    auto bytes = vorn::export_(peer.doc(), vorn::ExportMode::snapshot());
    if (!bytes) return std::unexpected(Error::Encode{bytes.error()});
    Peer copy = Peer::create(clock::new_peer_id());
    TRY(copy.import(*bytes));
    Document read = TRY(copy.document());
    // Read before the return statement moves `copy` away.
    vorn::Frontiers at = copy.doc().state_frontiers();
    return LoadedPeer{std::move(copy), std::move(read), std::move(at)};
}

Result<void> LoadedPeer::pull(const vorn::VornDoc& other) {
    auto bytes = vorn::export_(other, vorn::ExportMode::updates(peer.version_vector()));
    if (!bytes) return std::unexpected(Error::Encode{bytes.error()});
    TRY(peer.import(*bytes));
    if (peer.doc().is_detached()) return {};
    // The import can carry an attached engine on to a newer version, so it is checked out again at
    // `version`. `document` was read at that version and need not be read anew.
    if (!peer.doc().frontiers_to_vv(version)) return std::unexpected(Error::Unreachable{});
    if (auto checked = vorn::checkout_for_editing(peer.doc(), version, clock::new_peer_id());
        !checked)
        return std::unexpected(Error::Vorn{checked.error()});
    return {};
}

}  // namespace penloft::core
