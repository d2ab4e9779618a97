// The two forms of a tree change. TreeDelta is what the diff calculator hands the tree state:
// each item names a node's new parent and position key. TreeDiff is what the tree state
// reports for events: parents with sibling indexes. Plain values; copying an item shares its
// position key.
#pragma once

#include <cstddef>
#include <optional>
#include <type_traits>
#include <variant>
#include <vector>

#include "vorn/common/debug.h"
#include "vorn/common/ids.h"
#include "vorn/fractional_index/fractional_index.h"
#include "vorn/state/tree/tree_parent.h"

namespace vorn {

class TreeDeltaAction {
public:
    // The node becomes visible: it is new, leaves the deleted area, or is a descendant of one
    // that does.
    struct Create {
        TreeParent parent;
        FractionalIndex position;
        bool operator==(const Create&) const = default;
    };
    // The node's creating op is rewound: the node no longer exists.
    struct UnCreate {
        bool operator==(const UnCreate&) const = default;
    };
    // A visible node moves to another visible place.
    struct Move {
        TreeParent parent;
        FractionalIndex position;
        bool operator==(const Move&) const = default;
    };
    // A visible node goes into the deleted area.
    struct Delete {
        TreeParent parent;
        std::optional<FractionalIndex> position;
        bool operator==(const Delete&) const = default;
    };
    // A node moves and stays in the deleted area.
    struct MoveInDelete {
        TreeParent parent;
        std::optional<FractionalIndex> position;
        bool operator==(const MoveInDelete&) const = default;
    };
    using Variant = std::variant<Create, UnCreate, Move, Delete, MoveInDelete>;

    template <class T>
    requires std::is_constructible_v<Variant, T> TreeDeltaAction(T value)
        : value_(std::move(value)) {}

    const Variant& variant() const { return value_; }
    template <class T>
    const T* get() const {
        return std::get_if<T>(&value_);
    }
    bool operator==(const TreeDeltaAction&) const = default;

private:
    Variant value_;
};

struct TreeDeltaItem {
    TreeID target;
    TreeDeltaAction action;
    // The op that places the node after the change; the none id (peer 2^64 - 1, lamport 0,
    // counter 0) when the node is left without an effective op.
    IdFull last_effective_move_op_id;
    bool operator==(const TreeDeltaItem&) const = default;
};

struct TreeDelta {
    std::vector<TreeDeltaItem> diff;
    bool operator==(const TreeDelta&) const = default;
};

class TreeDiffAction {
public:
    struct Create {
        TreeParent parent;
        size_t index = 0;
        FractionalIndex position;
        bool operator==(const Create&) const = default;
    };
    struct Move {
        TreeParent parent;
        size_t index = 0;
        FractionalIndex position;
        TreeParent old_parent;
        size_t old_index = 0;
        bool operator==(const Move&) const = default;
    };
    struct Delete {
        TreeParent old_parent;
        size_t old_index = 0;
        bool operator==(const Delete&) const = default;
    };
    using Variant = std::variant<Create, Move, Delete>;

    template <class T>
    requires std::is_constructible_v<Variant, T> TreeDiffAction(T value)
        : value_(std::move(value)) {}

    const Variant& variant() const { return value_; }
    template <class T>
    const T* get() const {
        return std::get_if<T>(&value_);
    }
    bool operator==(const TreeDiffAction&) const = default;

private:
    Variant value_;
};

struct TreeDiffItem {
    TreeID target;
    TreeDiffAction action;
    bool operator==(const TreeDiffItem&) const = default;
};

struct TreeDiff {
    std::vector<TreeDiffItem> diff;
    bool operator==(const TreeDiff&) const = default;
};

// Create { parent: Root, position: FractionalIndex([128]) } / UnCreate / Move { .. } /
// Delete { parent, position } / MoveInDelete { parent, position }
void debug_fmt(DebugOut& out, const TreeDeltaAction& action);
// TreeDeltaItem { target, action, last_effective_move_op_id }
void debug_fmt(DebugOut& out, const TreeDeltaItem& item);
// "TreeDelta{ diff: [", a line break, per item a tab, its compact form, ", " and a line
// break, then "]}"; the items stay compact under the alternate request.
void debug_fmt(DebugOut& out, const TreeDelta& delta);
// Create { parent, index, position } / Move { parent, index, position, old_parent, old_index }
// / Delete { old_parent, old_index }
void debug_fmt(DebugOut& out, const TreeDiffAction& action);
// TreeDiffItem { target, action }
void debug_fmt(DebugOut& out, const TreeDiffItem& item);
// TreeDiff { diff: [..] }
void debug_fmt(DebugOut& out, const TreeDiff& diff);

}  // namespace vorn
