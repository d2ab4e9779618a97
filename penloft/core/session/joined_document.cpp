// A joined document: the writer may write before its content arrives, into an empty document of
// its own, and what peers wrote apart that way is gathered into the one document read. Both
// enter as if another peer had written them, so that no undo takes them back.
#include <algorithm>

#include "penloft/core/model/clock.h"
#include "penloft/core/session/session.h"
#include "vorn/doc/export.h"

namespace penloft::core {

namespace {

bool holds_document(const Peer& peer) {
    const auto top = peer.tree().children(vorn::TreeParent::root());
    return top && !top->empty();
}

}  // namespace

SessionResult<void> Session::give_peer_its_document() {
    if (holds_document(peer_)) return {};
    const Result<Peer> written = Peer::from_document(document_, clock::new_peer_id());
    if (!written) return std::unexpected(written.error());
    auto bytes = vorn::export_(written->doc(), vorn::ExportMode::snapshot());
    if (!bytes) return std::unexpected(Error(std::move(bytes).error()));
    TRY(peer_.import(*bytes));
    return {};
}

SessionResult<bool> Session::gather_imported_document() {
    if (!holds_document(peer_)) return false;
    const vorn::TreeHandler nodes = peer_.tree();
    const auto top = nodes.children(vorn::TreeParent::root());
    const bool apart = std::any_of(top->begin() + 1, top->end(), [&](vorn::TreeID other) {
        const auto children = nodes.children(vorn::TreeParent::node(other));
        return children && !children->empty();
    });
    if (!apart) return true;
    TRY(edit_apart([](Peer& gatherer) { return gatherer.gather_top_sequences(); }));
    return true;
}

SessionResult<bool> Session::edit_apart(const std::function<Result<bool>(Peer&)>& edit) {
    Peer copy = Peer::create(clock::new_peer_id());
    auto snapshot = vorn::export_(peer_.doc(), vorn::ExportMode::snapshot());
    if (!snapshot) return std::unexpected(Error(std::move(snapshot).error()));
    TRY(copy.import(*snapshot));
    if (!TRY(edit(copy))) return false;
    auto written = vorn::export_(copy.doc(), vorn::ExportMode::updates(peer_.version_vector()));
    if (!written) return std::unexpected(Error(std::move(written).error()));
    TRY(peer_.import(*written));
    return true;
}

}  // namespace penloft::core
