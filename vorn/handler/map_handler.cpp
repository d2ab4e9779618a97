/*
 * Implements the map handler over a variant: an attached container in a document or a shared
 * detached hash map behind a mutex. Public edits either change the hash map directly or go through
 * with_txn to a `_with_txn` method, and those meet in record_set, which records a set, or a
 * deletion when it has no value. Attached reads take the document's state lock for themselves, so
 * no caller here holds it while calling them. Copying a map into a document goes through attach,
 * which writes each entry by the same insert methods and recurses through child containers.
 */
#include "vorn/common/fatal.h"
#include "vorn/common/mergeable.h"
#include "vorn/common/overloaded.h"
#include "vorn/handler/handler.h"
#include "vorn/handler/with_txn.h"
#include "vorn/state/map/map_state.h"

namespace vorn {

MapHandler::MapHandler(AttachedHandler attached) : inner_(std::move(attached)) {}
MapHandler::MapHandler(std::shared_ptr<State> state) : inner_(std::move(state)) {}

namespace {

VornError misuse_detached() {
    return VornError::MisuseDetachedContainer{"inner_state"};
}

// A stored entry as a caller sees it: a mergeable child's marker becomes its reference.
std::optional<VornValue> attached_entry(const AttachedHandler& map, std::string_view key) {
    std::optional<VornValue> value;
    {
        // The lock covers only the store read and is released before the marker is translated.
        auto state = map.doc->state->lock();
        value = state->store().map_get_value(map.idx, key);
    }
    if (value) value = child_container_id(map.id, key, std::move(*value));
    return value;
}

Result<void, VornError> record_set(Transaction& txn, const AttachedHandler& map,
                                   std::string_view key, std::optional<VornValue> value) {
    const InternalString interned(key);
    // Built as a separate step because it copies the value, while the hint below moves it. In one
    // call the order of the two would be unspecified, and the op could receive an emptied value.
    MapSet set{interned, value};
    return txn.apply_local_op(*map.doc, map.idx, std::move(set),
                              EventHint::Map{interned, std::move(value)});
}

}  // namespace

MapHandler MapHandler::new_detached() {
    return MapHandler(std::make_shared<State>());
}

ContainerID MapHandler::id() const {
    if (const auto* attached = std::get_if<AttachedHandler>(&inner_)) return attached->id;
    return detached_placeholder_id(ContainerType::Map);
}

// Gives a pointer into this handler's variant, valid only as long as the handler is. The
// `_with_txn` edits use it to refuse a detached map.
Result<const AttachedHandler*, VornError> MapHandler::inner_state() const {
    if (const auto* attached = std::get_if<AttachedHandler>(&inner_)) return attached;
    return std::unexpected(misuse_detached());
}

Result<void, VornError> MapHandler::insert(std::string_view key, VornValue value) const {
    if (const auto* detached = std::get_if<std::shared_ptr<State>>(&inner_)) {
        std::lock_guard lock((*detached)->mutex);
        // Checked before the assignment, so a refused value leaves the old entry in place.
        TRY(check_value_has_no_container(value));
        (*detached)->value.insert_or_assign(std::string(key), ValueOrHandler(std::move(value)));
        return {};
    }
    return with_txn(std::get<AttachedHandler>(inner_).doc,
                    [&](Transaction& txn) { return insert_with_txn(txn, key, std::move(value)); });
}

Result<void, VornError> MapHandler::insert_with_txn(Transaction& txn, std::string_view key,
                                                    VornValue value) const {
    TRY(check_value_has_no_container(value));
    // An equal value records no op: with "a" at 1, inserting 1 returns here and inserting 2 goes
    // on. A key that holds a child reads as a container reference, which the check above has
    // barred from `value`, so replacing a child with a plain value is recorded.
    if (std::optional<VornValue> current = current_value(key); current && *current == value)
        return {};
    const AttachedHandler* map = TRY(inner_state());
    return record_set(txn, *map, key, std::move(value));
}

// Differs from insert on an attached map only: it leaves out the comparison with the current
// value, so writing an equal value still records an op. A detached map has no ops, and insert
// overwrites there anyway.
Result<void, VornError> MapHandler::insert_forced(std::string_view key, VornValue value) const {
    if (!is_attached()) return insert(key, std::move(value));
    const AttachedHandler& map = std::get<AttachedHandler>(inner_);
    return with_txn(map.doc, [&](Transaction& txn) -> Result<void, VornError> {
        TRY(check_value_has_no_container(value));
        return record_set(txn, map, key, std::move(value));
    });
}

Result<Handler, VornError> MapHandler::insert_container_with_txn(Transaction& txn,
                                                                 std::string_view key,
                                                                 Handler child) const {
    const AttachedHandler* map = TRY(inner_state());
    TRY(check_copy_target(child, *map));
    // The id has to exist before record_set, since the entry stores it as its value. Both checks
    // come earlier, so a child that may not be copied leaves the transaction untouched.
    const ContainerID child_id =
        ContainerID::normal(txn.peer(), txn.next_counter(), child.container_type());
    // There is no comparison with the current entry: each call makes a new child and replaces what
    // the key held.
    TRY(record_set(txn, *map, key, VornValue::from_container(child_id)));
    return child.attach(txn, *map, child_id);
}

Result<Handler, VornError> MapHandler::insert_container(std::string_view key, Handler child) const {
    if (const auto* detached = std::get_if<std::shared_ptr<State>>(&inner_)) {
        // Lock order is the links mutex, then this map's own. The check runs before the map's
        // mutex is taken, because following the child's nested containers locks their mutexes, and
        // one of them could be this map.
        std::lock_guard links(detached_links_mutex());
        TRY(check_detached_child(child, detached->get()));
        std::lock_guard lock((*detached)->mutex);
        (*detached)->value.insert_or_assign(std::string(key), ValueOrHandler(child));
        // The stored handler and the returned one refer to the same detached child, so later edits
        // through either show up in the map. The attached path returns a handler to a copy
        // instead.
        return child;
    }
    return with_txn(std::get<AttachedHandler>(inner_).doc, [&](Transaction& txn) {
        return insert_container_with_txn(txn, key, std::move(child));
    });
}

// Deleting an absent key succeeds in both forms. The detached map simply has nothing to erase; an
// attached map still records the deletion.
Result<void, VornError> MapHandler::delete_(std::string_view key) const {
    if (const auto* detached = std::get_if<std::shared_ptr<State>>(&inner_)) {
        std::lock_guard lock((*detached)->mutex);
        (*detached)->value.erase(std::string(key));
        return {};
    }
    return with_txn(std::get<AttachedHandler>(inner_).doc,
                    [&](Transaction& txn) { return delete_with_txn(txn, key); });
}

Result<void, VornError> MapHandler::delete_with_txn(Transaction& txn, std::string_view key) const {
    const AttachedHandler* map = TRY(inner_state());
    return record_set(txn, *map, key, std::nullopt);
}

// For an attached map a child comes back as a handler built from its stored id and this document.
// For a detached one the stored entry itself is copied out under the lock. A missing key gives
// nullopt.
std::optional<ValueOrHandler> MapHandler::get(std::string_view key) const {
    if (const auto* detached = std::get_if<std::shared_ptr<State>>(&inner_)) {
        std::lock_guard lock((*detached)->mutex);
        const auto found = (*detached)->value.find(std::string(key));
        if (found == (*detached)->value.end()) return std::nullopt;
        return found->second;
    }
    const AttachedHandler& map = std::get<AttachedHandler>(inner_);
    std::optional<VornValue> value = attached_entry(map, key);
    if (!value) return std::nullopt;
    if (value->kind() != VornValue::Kind::Container) return ValueOrHandler(std::move(*value));
    return ValueOrHandler(Handler::new_attached(value->as_container(), map.doc));
}

// Unlike get, this leaves a child as a reference value and builds no handler, which is the form
// insert_with_txn compares with.
std::optional<VornValue> MapHandler::current_value(std::string_view key) const {
    if (const auto* detached = std::get_if<std::shared_ptr<State>>(&inner_)) {
        std::lock_guard lock((*detached)->mutex);
        const auto found = (*detached)->value.find(std::string(key));
        if (found == (*detached)->value.end()) return std::nullopt;
        return found->second.to_value();
    }
    return attached_entry(std::get<AttachedHandler>(inner_), key);
}

uint64_t MapHandler::len() const {
    if (const auto* detached = std::get_if<std::shared_ptr<State>>(&inner_)) {
        std::lock_guard lock((*detached)->mutex);
        return (*detached)->value.size();
    }
    const AttachedHandler& map = std::get<AttachedHandler>(inner_);
    auto state = map.doc->state->lock();
    // Null here means the container has no state yet, which counts as an empty map. A state that
    // fails to decode or is not a map is fatal, since a bare count cannot report an error.
    Result<ContainerState*, VornError> found = state->store().get_state_mut_if_exists(map.idx);
    if (!found) fatal("a stored map state should decode");
    if (!*found) return 0;
    const MapState* map_state = (*found)->get<MapState>();
    if (!map_state) fatal("a map handler's container should hold a map state");
    return map_state->live_count();
}

// A shallow read: children appear as references, and an attached map with nothing stored reads as
// an empty map. The result is a copy, so later edits do not change it.
VornValue MapHandler::get_value() const {
    if (const auto* detached = std::get_if<std::shared_ptr<State>>(&inner_)) {
        std::lock_guard lock((*detached)->mutex);
        ValueMap out;
        for (const auto& [key, entry] : (*detached)->value)
            out.emplace(key, entry.to_value());
        return VornValue::from_map(std::move(out));
    }
    const AttachedHandler& map = std::get<AttachedHandler>(inner_);
    auto state = map.doc->state->lock();
    Result<std::optional<VornValue>, VornError> value = state->store().try_get_value(map.idx);
    if (!value) fatal("a stored map state should decode");
    return value->value_or(VornValue::from_map({}));
}

// Empty for a detached map, and otherwise whatever the store reports, which may also be empty.
// Callers must handle a missing stamp in both cases.
std::optional<uint64_t> MapHandler::content_stamp() const {
    const auto* map = std::get_if<AttachedHandler>(&inner_);
    if (!map) return std::nullopt;
    return map->doc->state->lock()->store().loaded_map_stamp(map->idx);
}

VornValue MapHandler::get_deep_value() const {
    if (const auto* detached = std::get_if<std::shared_ptr<State>>(&inner_)) {
        // Stays locked while each detached child locks its own mutex, so the order is parent
        // before child. This needs nesting without cycles, which insert_container checks for.
        std::lock_guard lock((*detached)->mutex);
        ValueMap out;
        for (const auto& [key, entry] : (*detached)->value)
            out.emplace(key, entry.get_deep_value());
        return VornValue::from_map(std::move(out));
    }
    const AttachedHandler& map = std::get<AttachedHandler>(inner_);
    return map.doc->state->lock()->get_deep_value_of(map.idx);
}

// Fills the container named by `target` and returns a handler to it. The inserts go through
// `copy`, which is attached, so they never touch this map's own mutex.
Result<MapHandler, VornError> MapHandler::attach(Transaction& txn,
                                                 const AttachedHandler& target) const {
    const MapHandler copy(target);
    if (const auto* detached = std::get_if<std::shared_ptr<State>>(&inner_)) {
        // Held for the whole copy, so the entries cannot change midway; nested detached children
        // are locked under it in turn. If an insert fails, the early return leaves `attached` as
        // it was, since it is set only after the loop.
        std::lock_guard lock((*detached)->mutex);
        for (const auto& [key, entry] : (*detached)->value) {
            if (const VornValue* value = entry.as_value()) {
                TRY(copy.insert_with_txn(txn, key, *value));
            } else {
                TRY(copy.insert_container_with_txn(txn, key, *entry.as_handler()));
            }
        }
        (*detached)->attached = target;
        return copy;
    }
    // An attached source is copied deeply: its children become new children of the copy.
    const VornValue entries = get_value();
    // Walks a snapshot, with the state lock already released, because the inserts below take that
    // lock to compare with the current value.
    for (const auto& [key, value] : entries.as_map()) {
        if (value.kind() == VornValue::Kind::Container) {
            // The snapshot holds only a reference, so the key is read again through get to obtain
            // a handler for the source's child. That child is then copied under a new id, and the
            // source keeps its own.
            TRY(copy.insert_container_with_txn(txn, key, *get(key)->as_handler()));
        } else {
            TRY(copy.insert_with_txn(txn, key, value));
        }
    }
    return copy;
}

// Lists direct children only, as copies made under the lock. An attached map gives an empty list
// even when it has children.
std::vector<Handler> MapHandler::detached_children() const {
    const auto* detached = std::get_if<std::shared_ptr<State>>(&inner_);
    if (!detached) return {};
    std::lock_guard lock((*detached)->mutex);
    std::vector<Handler> children;
    for (const auto& [key, entry] : (*detached)->value)
        if (const Handler* child = entry.as_handler()) children.push_back(*child);
    return children;
}

// The same address that insert_container hands to check_detached_child, so it identifies this
// content across copies of the handler. Null when attached.
const void* MapHandler::detached_state() const {
    const auto* detached = std::get_if<std::shared_ptr<State>>(&inner_);
    return detached ? detached->get() : nullptr;
}

void debug_fmt(DebugOut& out, const MapHandler& handler) {
    if (const auto* attached = std::get_if<AttachedHandler>(&handler.inner_)) {
        out.write("MapHandler ").write(to_string(attached->id));
    } else {
        out.write("MapHandler Detached");
    }
}

}  // namespace vorn
