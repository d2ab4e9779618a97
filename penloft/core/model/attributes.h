// Reading and writing the attributes of a node's meta map, as every part of the model lays them
// out: "ulid", "kind", "text", "marker", "level", "depth", "ordered", "label", "active", "name".
// Writers record into the open transaction and commit nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "penloft/core/model/marker_kind.h"
#include "penloft/core/model/result.h"
#include "penloft/core/model/ulid.h"
#include "vorn/handler/handler.h"
#include "vorn/handler/map_entries_write.h"

namespace penloft::core {

// The engine tree whose nodes carry these meta maps.
inline constexpr std::string_view tree_name = "penloft";

// The String under `key`; none when absent or of another kind.
std::optional<std::string> read_string_attribute(const vorn::MapHandler& meta, std::string_view key);
// An I64 from 0 to 255 under `key`; none otherwise.
std::optional<uint8_t> read_u8_attribute(const vorn::MapHandler& meta, std::string_view key);
// The text container under "text"; none when absent or of another kind.
std::optional<vorn::TextHandler> text_container_of(const vorn::MapHandler& meta);
// The node's "kind", or "kindless" when it has none.
std::string kind_or_kindless(const vorn::MapHandler& meta);
// The choice point whose take holds a node directly, and its meta map, where its forks are noted.
struct ChoicePointNotes {
    vorn::TreeID alt;
    vorn::VornValue notes;
};
// None when `node` lies elsewhere.
std::optional<ChoicePointNotes> notes_of_choice_point_above(const vorn::TreeHandler& nodes,
                                                            vorn::TreeID node);
// "ulid" parsed; none when missing or unreadable.
std::optional<Ulid> read_ulid_attribute(const vorn::MapHandler& meta);
// "ulid" only when it is the canonical text of a ULID.
std::optional<Ulid> read_canonical_ulid_attribute(const vorn::MapHandler& meta);

// Sets the key to the string, or deletes it when present and `value` is none.
[[nodiscard]] Result<void> set_optional_string_attribute(const vorn::MapHandler& meta,
                                                         std::string_view key,
                                                         const std::optional<std::string>& value);
// Removes the key when something is stored under it.
[[nodiscard]] Result<void> remove_attribute(const vorn::MapHandler& meta, std::string_view key);
// "marker", then "level", "depth" and "ordered", each set when the kind uses it and removed
// otherwise.
[[nodiscard]] Result<void> write_marker(const vorn::MapHandler& meta, MarkerKind kind);
// The same for a new node's map, which holds none of them yet, as entries to write after its
// "ulid" and "kind": how many of `out` it filled.
size_t new_marker_entries(MarkerKind kind, std::span<vorn::MapEntryWrite, 3> out);
// The String value of a node kind ("text", "marker", "seq", "alt") or of a marker's name: one
// value each, shared by every node's map instead of a copy per node.
const vorn::VornValue& name_value(std::string_view name);

// The first text node of the subtree in pre-order, every take of every alt searched.
std::optional<vorn::TreeID> first_text_node(const vorn::TreeHandler& tree, vorn::TreeID node);
// Deletes all of a text node's text; its ULID comes back. Malformed "text" when it has no text
// container (nothing deleted), Malformed "ulid" when its ULID does not read.
[[nodiscard]] Result<Ulid> clear_text_node(const vorn::TreeHandler& tree, vorn::TreeID node);

}  // namespace penloft::core
