// The public handles of a document's containers: VornContainer wraps the handler of any kind,
// VornItem is a plain value or such a handle; VornMap, VornText and VornTree add the reads and
// moves the document model relies on. Copies share what their handler shares (the document and
// container, or the detached content). Any thread, under the locks of the handler calls they
// make.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "vorn/common/container_id.h"
#include "vorn/common/value.h"
#include "vorn/handler/handler.h"
#include "vorn/handler/text_delta.h"

namespace vorn {

class VornContainer {
public:
    // The public order of the kinds; it differs from the handlers' own, so kinds convert by
    // name.
    enum class Kind : uint8_t { List, Map, Text, Tree, MovableList, Counter, Unknown };

    explicit VornContainer(Handler handler) : handler_(std::move(handler)) {}

    Kind kind() const;
    ContainerID id() const { return handler_.id(); }
    const Handler& handler() const { return handler_; }

private:
    Handler handler_;
};

// One element of a public list change or one value of a public map change.
using VornItem = std::variant<VornValue, VornContainer>;

// A plain value stays one; a child handler becomes a handle of its kind.
VornItem to_item(ValueOrHandler value);

class VornMap {
public:
    explicit VornMap(MapHandler handler) : handler_(std::move(handler)) {}

    // The entry under `key`; none when the map has no such entry.
    std::optional<VornItem> get(std::string_view key) const;
    const MapHandler& handler() const { return handler_; }

private:
    MapHandler handler_;
};

class VornText {
public:
    explicit VornText(TextHandler handler) : handler_(std::move(handler)) {}

    // The whole text as inserts, in order; an empty text gives none.
    std::vector<TextDelta> styled_runs() const;
    const TextHandler& handler() const { return handler_; }

private:
    TextHandler handler_;
};

class VornTree {
public:
    explicit VornTree(TreeHandler handler) : handler_(std::move(handler)) {}

    // The tree handler's moves (every tree orders its children by position keys, so no tree
    // refuses them for want of keys).
    [[nodiscard]] Result<void, VornError> move_before(TreeID target, TreeID sibling) const;
    [[nodiscard]] Result<void, VornError> move_after(TreeID target, TreeID sibling) const;
    // The node's position key as text; none for a node the tree does not hold.
    std::optional<std::string> fractional_index_text(TreeID target) const;
    const TreeHandler& handler() const { return handler_; }

private:
    TreeHandler handler_;
};

// A new detached map with no entries, to be filled and then inserted as a child container.
VornMap new_detached_map();

}  // namespace vorn
