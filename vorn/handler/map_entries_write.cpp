/*
 * Writes a batch of map entries as local ops inside one transaction, holding the op locks across
 * the whole batch. Values are checked before the transaction is entered, so a container reference
 * in any entry refuses the batch before anything is recorded.
 */
#include "vorn/handler/map_entries_write.h"

#include "vorn/common/mergeable.h"
#include "vorn/handler/handler.h"
#include "vorn/handler/with_txn.h"

namespace vorn {

Result<std::vector<Handler>, VornError> insert_all(const MapHandler& map,
                                                   std::span<const MapEntryWrite> entries) {
    const AttachedHandler* attached = TRY(map.inner_state());
    for (const MapEntryWrite& entry : entries) {
        if (const VornValue* value = std::get_if<VornValue>(&entry.value))
            TRY(check_value_has_no_container(*value));
    }
    return with_txn(attached->doc, [&](Transaction& txn) -> Result<std::vector<Handler>, VornError> {
        std::vector<Handler> children;
        // Taken inside with_txn, after the transaction slot. The loop reads through locks.state
        // and uses the apply_local_op form that accepts these locks, since the map's own reads
        // would take the state lock again.
        Transaction::OpLocks locks = Transaction::lock_for_ops(*attached->doc);
        for (const MapEntryWrite& entry : entries) {
            VornValue value;
            if (const VornValue* given = std::get_if<VornValue>(&entry.value)) {
                // What the map's reads show: a mergeable child's marker as its reference.
                std::optional<VornValue> current =
                    locks.state->store().map_get_value(attached->idx, entry.key);
                // If "a" already reads as 1, writing 1 skips the entry. Child entries have no such
                // test: each one makes a new container.
                if (current &&
                    child_container_id(attached->id, entry.key, std::move(*current)) == *given) {
                    continue;
                }
                value = *given;
            } else {
                const ContainerID child = ContainerID::normal(
                    txn.peer(), txn.next_counter(), std::get<ContainerType>(entry.value));
                children.push_back(Handler::new_attached(child, attached->doc));
                value = VornValue::from_container(child);
            }
            const InternalString key(entry.key);
            // The op takes a copy and the hint takes the original, so this must precede the move
            // below.
            MapSet set{key, value};
            TRY(txn.apply_local_op(locks, attached->idx, std::move(set),
                                   EventHint::Map{key, std::move(value)}));
        }
        return children;
    });
}

}  // namespace vorn
