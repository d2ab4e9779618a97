// Remote bytes are tried on a copy of the peer first: bytes that import but leave no document
// that can be read would otherwise reach the peer, and no import can be taken back. Bytes that
// change texts alone cannot make a node unreadable and skip the copy, whose cost is the
// document's.
#include <algorithm>

#include "penloft/core/model/clock.h"
#include "penloft/core/session/session.h"
#include "vorn/doc/export.h"
#include "vorn/doc/import.h"

namespace penloft::core {

SessionResult<void> Session::try_remote(vorn::ByteSpan bytes) const {
    const auto written = vorn::written_container_types(peer_.doc(), bytes);
    if (!written) return std::unexpected(Error(written.error()));
    if (std::ranges::all_of(*written, [](vorn::ContainerType type) {
            return type == vorn::ContainerType::Text;
        }))
        return {};
    Peer trial = Peer::create(clock::new_peer_id());
    auto snapshot = vorn::export_(peer_.doc(), vorn::ExportMode::snapshot());
    if (!snapshot) return std::unexpected(Error(std::move(snapshot).error()));
    TRY(trial.import(*snapshot));
    TRY(trial.import(bytes));
    // As the session gathers what peers wrote apart; a joined document may still wait for
    // its content.
    TRY(trial.gather_top_sequences());
    if (auto read = trial.document(); !read && !read.error().get<Error::NoDocument>())
        return std::unexpected(std::move(read).error());
    return {};
}

}  // namespace penloft::core
