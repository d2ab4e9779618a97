// A peer's record of the text its structure edits moved, and their repair after imports.
#include "penloft/core/model/attributes.h"
#include "penloft/core/model/peer.h"
#include "vorn/doc/commit.h"
#include "vorn/doc/transaction.h"

namespace penloft::core {

namespace {

// Older moves than these are taken to have reached every writer.
constexpr size_t moves_kept = 32;

}  // namespace

Result<void> Peer::record_move(vorn::TreeID source, bool at_end, uint64_t source_len,
                               std::span<const MovedTo> pieces) {
    if (pieces.empty()) return {};
    const vorn::MapHandler meta = TRY(tree().meta_map(source));
    const auto text = text_container_of(meta);
    if (!text) return std::unexpected(Error::Malformed{"text"});
    const vorn::PeerID me = doc_.peer_id();
    // The edit began with everything committed: its first operation took the counter after
    // the op log's, and the op log shows the open transaction already.
    vorn::VersionVector before = doc_.oplog_vv();
    const vorn::Counter first =
        before.get_or_zero(me) - static_cast<vorn::Counter>(doc_.pending_txn_len());
    if (first > 0) {
        before.set(me, first);
    } else {
        before.remove(me);
    }
    MoveRecord record{text->id(), meta.id(), vorn::ID{me, first}, at_end, {}, before, source_len};
    for (const MovedTo& piece : pieces) {
        const vorn::TextHandler target = TRY(text_lookup(piece.node));
        std::vector<vorn::ID> twins = twins_in(target, piece.start, piece.count);
        std::optional<vorn::ID> first_twin;
        if (!twins.empty()) first_twin = twins.front();
        record.pieces.push_back({target.id(), std::move(twins), first_twin});
    }
    TRY(meta.insert(move_key(record.move), vorn::VornValue::from_str(pieces.front().node.to_string())));
    moves_.push_back(std::move(record));
    if (moves_.size() > moves_kept) moves_.erase(moves_.begin());
    return {};
}

void Peer::repair_moves() {
    if (moves_.empty()) return;
    commit();
    std::optional<vorn::VornDoc> fork;
    for (auto it = moves_.begin(); it != moves_.end();) {
        const auto repaired = repair_move(doc_, *it, fork);
        if (!repaired) {
            abandon_edit();
            it = moves_.erase(it);
            continue;
        }
        if (*repaired) vorn::commit_with(doc_, vorn::set_commit_origin({}, repair_origin));
        ++it;
    }
}

}  // namespace penloft::core
