/*
 * Turns container ids and root names into typed handlers. The plain getters are fatal when the
 * container is missing or of another kind, while get_container and the try_ getters return
 * nothing. Both routes ask has_container first and then ensure_root_state, because a plain root
 * counts as existing before the state holds anything for it. The overloads by name build a root id
 * of the wanted kind and pass it to the overloads by id.
 */
#include "vorn/doc/container_access.h"

#include <string>

#include "vorn/common/fatal.h"
#include "vorn/doc/document_record.h"

namespace vorn {

namespace {

// Mergeable roots are left out, so they are treated like child containers: they exist only if the
// state knows them.
bool is_plain_root(const ContainerID& id) {
    return id.is_root() && !id.is_mergeable();
}

AttachedHandler attached_of(const VornDoc& doc, const ContainerID& id, ContainerType wanted,
                            std::string_view getter) {
    // One message serves both failures below; for "get_map" it points the caller to `try_get_map`.
    const std::string message = "The container does not exist in the document. Use `try_" +
                                std::string(getter) +
                                "` or `get_container` to check for existence.";
    // Checked before the id is registered, so an unknown container stops here without an entry in
    // the arena made by this call.
    if (!has_container(doc, id)) fatal(message);
    ensure_root_state(doc, id);
    const ContainerIdx idx = doc->arena->register_container(id);
    // The kind is read from the id itself and compared last. A plain root of kind List passed to
    // get_map therefore passes the existence check, gets its state, and only then ends in the
    // fatal message.
    if (id.container_type() != wanted) fatal(message);
    return AttachedHandler{id, doc, idx};
}

}  // namespace

bool has_container(const VornDoc& doc, const ContainerID& id) {
    // True even for a name never used before, and answered without the state's lock.
    if (is_plain_root(id)) return true;
    // The lock lasts for this expression only, so the answer can be out of date by the time the
    // caller acts on it.
    return doc->state->lock()->container_exists(id);
}

void ensure_root_state(const VornDoc& doc, const ContainerID& id) {
    // For other ids this does nothing: a lookup does not create a child container.
    if (!is_plain_root(id)) return;
    doc->state->lock()->store().ensure_container(id);
}

void reserve_containers(const VornDoc& doc, size_t count) { doc->arena->lock_tables().reserve(count); }

MapHandler get_map(const VornDoc& doc, const ContainerID& id) {
    return MapHandler(attached_of(doc, id, ContainerType::Map, "get_map"));
}

CounterHandler get_counter(const VornDoc& doc, const ContainerID& id) {
    return CounterHandler(attached_of(doc, id, ContainerType::Counter, "get_counter"));
}

ListHandler get_list(const VornDoc& doc, const ContainerID& id) {
    return ListHandler(attached_of(doc, id, ContainerType::List, "get_list"));
}

TextHandler get_text(const VornDoc& doc, const ContainerID& id) {
    return TextHandler(attached_of(doc, id, ContainerType::Text, "get_text"));
}

MovableListHandler get_movable_list(const VornDoc& doc, const ContainerID& id) {
    return MovableListHandler(attached_of(doc, id, ContainerType::MovableList, "get_movable_list"));
}

TreeHandler get_tree(const VornDoc& doc, const ContainerID& id) {
    return TreeHandler(attached_of(doc, id, ContainerType::Tree, "get_tree"));
}

// The getter sets the kind of the id, so the same name given to get_map and to get_list names two
// different containers.
MapHandler get_map(const VornDoc& doc, std::string_view root_name) {
    return get_map(doc, ContainerID::new_root(root_name, ContainerType::Map));
}

CounterHandler get_counter(const VornDoc& doc, std::string_view root_name) {
    return get_counter(doc, ContainerID::new_root(root_name, ContainerType::Counter));
}

ListHandler get_list(const VornDoc& doc, std::string_view root_name) {
    return get_list(doc, ContainerID::new_root(root_name, ContainerType::List));
}

TextHandler get_text(const VornDoc& doc, std::string_view root_name) {
    return get_text(doc, ContainerID::new_root(root_name, ContainerType::Text));
}

MovableListHandler get_movable_list(const VornDoc& doc, std::string_view root_name) {
    return get_movable_list(doc, ContainerID::new_root(root_name, ContainerType::MovableList));
}

TreeHandler get_tree(const VornDoc& doc, std::string_view root_name) {
    return get_tree(doc, ContainerID::new_root(root_name, ContainerType::Tree));
}

namespace {

// The accessor passed as as_kind gives null for a handler of another kind. The handler it looks
// into is local to this call, so the typed one is returned as a copy and not as the pointer.
template <class H>
std::optional<H> try_get_kind(const VornDoc& doc, const ContainerID& id,
                              const H* (Handler::*as_kind)() const) {
    // A plain root of the wrong kind still gets its state here before the kind is refused.
    std::optional<Handler> handler = get_container(doc, id);
    if (!handler) return std::nullopt;
    if (const H* typed = ((*handler).*as_kind)()) return *typed;
    return std::nullopt;
}

}  // namespace

// No kind is asked for, so the handler follows whatever kind the id carries.
std::optional<Handler> get_container(const VornDoc& doc, const ContainerID& id) {
    if (!has_container(doc, id)) return std::nullopt;
    ensure_root_state(doc, id);
    return Handler::new_attached(id, doc);
}

std::optional<MapHandler> try_get_map(const VornDoc& doc, const ContainerID& id) {
    return try_get_kind(doc, id, &Handler::as_map);
}

std::optional<CounterHandler> try_get_counter(const VornDoc& doc, const ContainerID& id) {
    return try_get_kind(doc, id, &Handler::as_counter);
}

std::optional<ListHandler> try_get_list(const VornDoc& doc, const ContainerID& id) {
    return try_get_kind(doc, id, &Handler::as_list);
}

std::optional<TextHandler> try_get_text(const VornDoc& doc, const ContainerID& id) {
    return try_get_kind(doc, id, &Handler::as_text);
}

std::optional<MovableListHandler> try_get_movable_list(const VornDoc& doc, const ContainerID& id) {
    return try_get_kind(doc, id, &Handler::as_movable_list);
}

std::optional<TreeHandler> try_get_tree(const VornDoc& doc, const ContainerID& id) {
    return try_get_kind(doc, id, &Handler::as_tree);
}

// A plain root name nobody has used yet still gives a handler, and asking creates the root's
// state; an empty result is not a test for an unused name.
std::optional<MapHandler> try_get_map(const VornDoc& doc, std::string_view root_name) {
    return try_get_map(doc, ContainerID::new_root(root_name, ContainerType::Map));
}

std::optional<CounterHandler> try_get_counter(const VornDoc& doc, std::string_view root_name) {
    return try_get_counter(doc, ContainerID::new_root(root_name, ContainerType::Counter));
}

std::optional<ListHandler> try_get_list(const VornDoc& doc, std::string_view root_name) {
    return try_get_list(doc, ContainerID::new_root(root_name, ContainerType::List));
}

std::optional<TextHandler> try_get_text(const VornDoc& doc, std::string_view root_name) {
    return try_get_text(doc, ContainerID::new_root(root_name, ContainerType::Text));
}

std::optional<MovableListHandler> try_get_movable_list(const VornDoc& doc,
                                                       std::string_view root_name) {
    return try_get_movable_list(doc, ContainerID::new_root(root_name, ContainerType::MovableList));
}

std::optional<TreeHandler> try_get_tree(const VornDoc& doc, std::string_view root_name) {
    return try_get_tree(doc, ContainerID::new_root(root_name, ContainerType::Tree));
}

// Answers from the arena alone, without the state's lock, and does not register an id it does not
// know.
std::optional<ContainerID> holding_container(const VornDoc& doc, const ContainerID& id) {
    const auto idx = doc->arena->id_to_idx(id);
    if (!idx) return std::nullopt;
    const auto parent = doc->arena->recorded_parent(*idx);
    // Two layers can be empty: no parent recorded for the container at all, or a record that names
    // none. Both give nothing, as does an unknown id, so the caller cannot tell these cases apart.
    if (!parent || !*parent) return std::nullopt;
    return doc->arena->idx_to_id(**parent);
}

}  // namespace vorn
