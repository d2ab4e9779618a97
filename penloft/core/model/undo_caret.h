// The caret that travels with every undo step: the session leaves its caret in a shared cell
// before each commit, undo and redo; the undo manager's listeners copy it into the step being
// recorded and hand a step's caret back when it is undone or redone; caret_after_undo turns it
// into a place in the document. The cell is the model's only lock, held only while copying.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <variant>

#include "penloft/core/model/peer.h"
#include "penloft/core/model/ulid.h"
#include "vorn/common/container_id.h"
#include "vorn/undo/undo_manager.h"
#include "vorn/undo/undo_stack.h"

namespace penloft::core {

class CaretCell {
public:
    // What an undo or redo handed back: the caret's text container and its character offset.
    struct Anchor {
        vorn::ContainerID container;
        uint64_t offset = 0;
    };

    // Stores the caret to record with the next step; none when the session has no caret.
    void remember(std::optional<vorn::PositionedCursor> caret, bool affinity);
    // The meta of a step being recorded.
    vorn::UndoMeta meta_for_step() const;
    // Takes the caret of a step being undone or redone.
    void take_from_step(const vorn::UndoMeta& meta);
    // Empties the cell; its anchor, if any, and affinity.
    std::pair<std::optional<Anchor>, bool> take_anchor();

private:
    mutable std::mutex mutex_;
    std::optional<vorn::PositionedCursor> caret_;
    std::optional<Anchor> anchor_;
    // True: the caret holds to the character after it.
    bool affinity_ = true;
};

// Runs once a step's revert is committed, before the manager records the revert as a step of
// the other stack: what it writes belongs to that step. Set only while an undo or redo runs.
struct AfterRevert {
    std::function<void(vorn::CounterSpan reverted)> run;
};

struct UndoSetup {
    std::unique_ptr<vorn::UndoManager> manager;
    std::shared_ptr<CaretCell> cell;
    std::shared_ptr<AfterRevert> after_revert;
};

// The caret at `position` as a step records it; none when no cursor can be made there.
std::optional<vorn::PositionedCursor> caret_to_record(Peer& peer, const TextPosition& position,
                                                      bool affinity);

// An undo manager that keeps every step, with the caret cell's listeners registered.
UndoSetup undo_setup(const vorn::VornDoc& doc);

struct UndoCaret {
    struct NothingUndone {
        bool operator==(const NothingUndone&) const = default;
    };
    // No anchor (flag true), or its container belongs to no node (the anchor's flag).
    struct NoPosition {
        bool affinity;
        bool operator==(const NoPosition&) const = default;
    };
    struct Position {
        Ulid node;
        uint64_t offset;
        bool affinity;
        bool operator==(const Position&) const = default;
    };
    std::variant<NothingUndone, NoPosition, Position> value;
    bool operator==(const UndoCaret&) const = default;
};

// Where the caret goes after an undo or redo that `undone` says changed something; empties the
// cell either way.
UndoCaret caret_after_undo(CaretCell& cell, Peer& peer, bool undone);

}  // namespace penloft::core
