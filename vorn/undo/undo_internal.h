// The document's half of undo: the change that reverts a span of its own peer's ops, however
// much happened after them, found by checking the document out around the span (a tree is read
// off its replay cache instead where that can tell it) and carrying the state's differences
// past everything later. The revert is applied in the open automatic
// transaction and committed when the returned value is released. Any thread holding none of
// the document's locks; the replaced-container table is the caller's, held for the call.
#pragma once

#include <functional>
#include <optional>
#include <string_view>

#include "vorn/common/container_idx.h"
#include "vorn/common/errors.h"
#include "vorn/common/ids.h"
#include "vorn/common/result.h"
#include "vorn/doc/vorn_doc.h"
#include "vorn/handler/movable_list_handler.h"
#include "vorn/undo/container_diff_batch.h"

namespace vorn {

// The origin of the commits undo and redo make.
inline constexpr std::string_view kUndoOrigin = "undo";

// Holds the revert in the document's open transaction; releasing it (or dropping it) commits,
// with the origin "undo" unless the transaction has one.
class PendingUndoCommit {
public:
    explicit PendingUndoCommit(VornDoc doc) : doc_(std::move(doc)) {}
    PendingUndoCommit(PendingUndoCommit&& other) noexcept : doc_(std::move(other.doc_)) {
        other.doc_.reset();
    }
    PendingUndoCommit& operator=(PendingUndoCommit&&) = delete;
    PendingUndoCommit(const PendingUndoCommit&) = delete;
    ~PendingUndoCommit() { release(); }

    void release();

private:
    std::optional<VornDoc> doc_;
};

// Called with the revert computed for the span's last piece, before it is carried past the
// changes after the span.
using UndoRevertCallback = std::function<void(const ContainerDiffBatch&)>;

// What followed a span as the undo manager kept it: the remote changes since the span were
// recorded, which stand for everything after it while the span's peer's ops end at `peer_end`,
// but in the `untold` containers, whose changes the history tells.
struct RemoteAfter {
    const ContainerDiffBatch* batch = nullptr;
    Counter peer_end = 0;
    const HashSet<ContainerID>* untold = nullptr;
};

// Reverts `span` (ops of one peer, end exclusive, not empty). `remote`, when given and the peer's
// ops still end where it says, stands for everything after the span; otherwise (also when
// another thread committed ops of the peer since) the span is carried past all that followed it
// in the history.
// EditWhenDetached on a read-only detached document; UndoInvalidIdSpan when the op log does not
// hold the span's last op (the pending edits are committed all the same); an error of the
// checkout back to where the state stood. A revert that later edits keep from applying fully
// (a node moved back under its own descendant) is no error: the failure is logged as the
// warning "Undo Failed" and what did apply is committed. The document keeps its mode: one
// checked out for editing stays detached at its own version.
[[nodiscard]] Result<PendingUndoCommit, VornError> undo_internal(
    const VornDoc& doc, IdSpan span, ContainerRemap& replaced, const RemoteAfter* remote,
    const UndoRevertCallback& callback);

// The counter the peer's next op gets: where its ops in the op log end.
Counter counter_end(const VornDoc& doc, PeerID peer);

// The state's changes from one version to another, as a checkout records them, a child that a
// movable list's move carries with only its own changes. The caller holds the transaction slot
// with no transaction open; the state stays at `to`, recording, with no event pending. With
// `only`, the changes of the containers it accepts, the others left where they stand (see
// checkout_containers).
ContainerDiffBatch diff_between(const VornDoc& doc, const Frontiers& from, const Frontiers& to,
                                const std::function<bool(ContainerIdx)>& only = nullptr);

}  // namespace vorn
