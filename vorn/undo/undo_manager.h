// UndoManager: local undo and redo for one document that stay right while other peers' changes
// are imported. It undoes only its own peer's ops: each local commit becomes a step (or extends
// the previous one), imports are kept beside the steps so that reverts and saved cursors can be
// carried past them, and a checkout or a new peer starts it afresh. The manager is used from one
// thread at a time; its document may be shared with other threads, whose commits, imports,
// checkouts and peer changes reach the manager through its callbacks. Its listeners run with
// none of its locks held, so they may call the document and read the manager, but not change it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "vorn/common/errors.h"
#include "vorn/common/result.h"
#include "vorn/doc/subscription.h"
#include "vorn/doc/vorn_doc.h"
#include "vorn/undo/undo_state.h"

namespace vorn {

class UndoManager {
public:
    // Ready at once: the first step starts at the peer's next counter.
    explicit UndoManager(const VornDoc& doc);
    UndoManager(UndoManager&&) noexcept = default;
    UndoManager& operator=(UndoManager&&) noexcept = default;
    UndoManager(const UndoManager&) = delete;
    UndoManager& operator=(const UndoManager&) = delete;

    // The undo stack keeps at most this many steps, trimmed at the next record.
    void set_max_undo_steps(uint64_t count);
    // Unrelated steps recorded less than this many milliseconds apart become one; 0 (the
    // start) never merges them.
    void set_merge_interval(int64_t interval_ms);
    // Local commits whose origin starts with the prefix are kept like remote changes, not as
    // steps. One made from the pop listener still lies within the step the undo or redo records,
    // while the steps left on the stacks count it as a change they did not make.
    void add_exclude_origin_prefix(std::string_view prefix);
    // The time source of the merge interval.
    void set_clock(UndoClock clock);
    void set_on_push(UndoPushListener listener);
    void set_on_pop(UndoPopListener listener);

    // Makes every commit until group_end one step. UndoGroupAlreadyStarted when a group is open;
    // Unknown("UndoManager is not ready") after a checkout, until the next local commit.
    [[nodiscard]] Result<void, VornError> group_start();
    // Closes the open group, if any.
    void group_end();

    bool can_undo() const;
    uint64_t undo_count() const;
    uint64_t redo_count() const;
    // The ops of the step the next undo reverts, as recorded so far; none when nothing is left.
    std::optional<CounterSpan> newest_undo_span() const;

    // Reverts the newest step and makes the revert a redo step; false when nothing was left to
    // revert. An error (the step's ops no longer in the op log, a detached document, a revert
    // that does not apply) leaves the step on its stack and the document's value as it was.
    [[nodiscard]] Result<bool, VornError> undo();
    // The mirror image of undo.
    [[nodiscard]] Result<bool, VornError> redo();

private:
    [[nodiscard]] Result<bool, VornError> undo_or_redo(UndoKind kind);
    // Commits pending edits and records them as a step.
    void commit_and_record();

    std::shared_ptr<UndoShared> shared_;
    VornDoc doc_;
    Subscription events_;
    Subscription peer_changes_;
};

}  // namespace vorn
