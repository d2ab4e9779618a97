// The document's root and child containers as attached handlers, and the existence test that
// the getters rely on. Any thread; each call takes only the state lock, briefly.
#pragma once

#include <cstddef>
#include <string_view>

#include "vorn/common/container_id.h"
#include "vorn/doc/vorn_doc.h"
#include "vorn/handler/handler.h"

namespace vorn {

// A plain root always exists; other containers when the state holds them alive.
bool has_container(const VornDoc& doc, const ContainerID& id);
// Gives a plain root an empty state when the store holds none; nothing for other ids.
void ensure_root_state(const VornDoc& doc, const ContainerID& id);

// Makes room in the document's container tables for `count` more, for a writer about to make
// that many: the tables then neither regrow on the way nor keep the spare room of a doubling.
void reserve_containers(const VornDoc& doc, size_t count);

// Attached handlers. A container that does not exist, or whose type is another, is a fatal
// error: callers test existence first.
MapHandler get_map(const VornDoc& doc, const ContainerID& id);
CounterHandler get_counter(const VornDoc& doc, const ContainerID& id);
ListHandler get_list(const VornDoc& doc, const ContainerID& id);
TextHandler get_text(const VornDoc& doc, const ContainerID& id);
MovableListHandler get_movable_list(const VornDoc& doc, const ContainerID& id);
TreeHandler get_tree(const VornDoc& doc, const ContainerID& id);
// The root container of that name.
MapHandler get_map(const VornDoc& doc, std::string_view root_name);
CounterHandler get_counter(const VornDoc& doc, std::string_view root_name);
ListHandler get_list(const VornDoc& doc, std::string_view root_name);
TextHandler get_text(const VornDoc& doc, std::string_view root_name);
MovableListHandler get_movable_list(const VornDoc& doc, std::string_view root_name);
TreeHandler get_tree(const VornDoc& doc, std::string_view root_name);

// The handler of a container of any kind; none when it does not exist.
std::optional<Handler> get_container(const VornDoc& doc, const ContainerID& id);
// The same per kind; none also when the container is of another kind. A plain root always
// exists, its empty state made when the document holds none.
std::optional<MapHandler> try_get_map(const VornDoc& doc, const ContainerID& id);
std::optional<CounterHandler> try_get_counter(const VornDoc& doc, const ContainerID& id);
std::optional<ListHandler> try_get_list(const VornDoc& doc, const ContainerID& id);
std::optional<TextHandler> try_get_text(const VornDoc& doc, const ContainerID& id);
std::optional<MovableListHandler> try_get_movable_list(const VornDoc& doc, const ContainerID& id);
std::optional<TreeHandler> try_get_tree(const VornDoc& doc, const ContainerID& id);
// By root name.
std::optional<MapHandler> try_get_map(const VornDoc& doc, std::string_view root_name);
std::optional<CounterHandler> try_get_counter(const VornDoc& doc, std::string_view root_name);
std::optional<ListHandler> try_get_list(const VornDoc& doc, std::string_view root_name);
std::optional<TextHandler> try_get_text(const VornDoc& doc, std::string_view root_name);
std::optional<MovableListHandler> try_get_movable_list(const VornDoc& doc,
                                                       std::string_view root_name);
std::optional<TreeHandler> try_get_tree(const VornDoc& doc, std::string_view root_name);

// The container that holds `id`, as the document recorded it when it made `id`: a tree node's
// meta map for the containers under it, whether the node still stands or not. None for a
// root, and for a container the document does not know or whose parent it has not recorded.
std::optional<ContainerID> holding_container(const VornDoc& doc, const ContainerID& id);

}  // namespace vorn
