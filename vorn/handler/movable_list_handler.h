// The movable list handler: a list whose elements keep their identity (element id, value, child
// container) when they move. Positions are user indexes, counting the elements; the recorded ops
// carry op indexes, which also count the places that moves left empty. Same threading as every
// handler (handler_core.h).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <variant>

#include "vorn/common/cursor.h"
#include "vorn/common/debug.h"
#include "vorn/delta/list_delta.h"
#include "vorn/handler/handler_core.h"

namespace vorn {

// Old child-container id to the id of the container made in its place.
using ContainerRemap = HashMap<ContainerID, ContainerID>;

class MovableListHandler {
public:
    explicit MovableListHandler(AttachedHandler attached);
    static MovableListHandler new_detached();

    bool is_attached() const { return std::holds_alternative<AttachedHandler>(inner_); }
    // Detached handlers report the placeholder id.
    ContainerID id() const;
    // MisuseDetachedContainer ("with_state") when detached.
    [[nodiscard]] Result<const AttachedHandler*, VornError> with_state() const;

    uint64_t len() const;
    // None at or past the end; a detached child shows as a reference to its placeholder id.
    std::optional<VornValue> get(uint64_t index) const;

    // Position len appends; past it is OutOfBound.
    [[nodiscard]] Result<void, VornError> insert(uint64_t pos, VornValue value) const;
    [[nodiscard]] Result<void, VornError> insert_with_txn(Transaction& txn, uint64_t pos,
                                                          VornValue value) const;
    // Detached: keeps the child handler itself; attached: the attached copy comes back.
    [[nodiscard]] Result<Handler, VornError> insert_container(uint64_t pos, Handler child) const;
    [[nodiscard]] Result<Handler, VornError> insert_container_with_txn(Transaction& txn,
                                                                       uint64_t pos,
                                                                       Handler child) const;
    // The element at `from` ends at index `to`, the others keeping their order.
    [[nodiscard]] Result<void, VornError> move(uint64_t from, uint64_t to) const;
    // from = to succeeds at once, unchecked.
    [[nodiscard]] Result<void, VornError> move_with_txn(Transaction& txn, uint64_t from,
                                                        uint64_t to) const;
    // Removes [pos, pos + len); one op per element.
    [[nodiscard]] Result<void, VornError> delete_(uint64_t pos, uint64_t len) const;
    // len 0 succeeds at once, unchecked.
    [[nodiscard]] Result<void, VornError> delete_with_txn(Transaction& txn, uint64_t pos,
                                                          uint64_t len) const;

    VornValue get_value() const;
    VornValue get_deep_value() const;
    // None for a detached handler, or when no element is at a position inside the list.
    std::optional<Cursor> get_cursor(uint64_t pos, Side side) const;

    // Applies a list delta (positions of the list before it) as edits of this attached list:
    // a child container that the delta deletes and inserts again is moved, keeping its id and
    // content; a container reference to anything else makes a new empty container, entered in
    // `remap`. A delta reaching past the list, or holding a plain value with a container
    // reference inside, is refused before any edit. The result always equals the delta applied
    // to the list, except that a from_move container already in the list is not added again.
    [[nodiscard]] Result<void, VornError> apply_delta(const ListDeltaRope<VornValue>& delta,
                                                      ContainerRemap& remap) const;

    // Copies this list's elements into the new, empty container `target` of the transaction's
    // document; the attached handler of the copy comes back.
    [[nodiscard]] Result<MovableListHandler, VornError> attach(Transaction& txn,
                                                               const AttachedHandler& target) const;

    // The handlers this detached container holds (none when attached).
    std::vector<Handler> detached_children() const;
    // Its detached content's identity, or null when attached.
    const void* detached_state() const;

    friend void debug_fmt(DebugOut& out, const MovableListHandler& handler);

private:
    using State = DetachedState<DetachedList>;
    explicit MovableListHandler(std::shared_ptr<State> state);
    std::variant<AttachedHandler, std::shared_ptr<State>> inner_;
};

}  // namespace vorn
