// The change of a movable list between two versions as the diff calculator hands it to the
// state: the list items that appear and disappear, and for each element touched the item it
// must sit on and the value it must hold. Plain values.
#pragma once

#include <cstdint>
#include <optional>
#include <type_traits>
#include <variant>
#include <vector>

#include "vorn/common/debug.h"
#include "vorn/common/ids.h"
#include "vorn/common/key_hasher.h"
#include "vorn/common/value.h"

namespace vorn {

// One element's target. An absent field is not changed by the diff.
struct ElementDelta {
    // The op (insert or move) whose list item the element must sit on.
    std::optional<IdLp> pos;
    // The op that set `value`; `value` means nothing without it.
    std::optional<IdLp> value_id;
    VornValue value;
    // The diff changes the value (as opposed to restating it).
    bool value_updated = false;
    bool operator==(const ElementDelta&) const = default;
};

// One step over the list items, in list-item indexes of the state before the change.
class MovableListDeltaItem {
public:
    struct Retain {
        uint64_t len = 0;
        bool operator==(const Retain&) const = default;
    };
    // One new item per id, in order, none of them showing an element yet.
    struct Insert {
        std::vector<IdFull> ids;
        bool operator==(const Insert&) const = default;
    };
    struct Delete {
        uint64_t len = 0;
        bool operator==(const Delete&) const = default;
    };
    using Variant = std::variant<Retain, Insert, Delete>;

    template <class T>
    requires std::is_constructible_v<Variant, T> MovableListDeltaItem(T value)
        : value_(std::move(value)) {}

    const Variant& variant() const { return value_; }
    template <class T>
    const T* get() const {
        return std::get_if<T>(&value_);
    }
    bool operator==(const MovableListDeltaItem&) const = default;

private:
    Variant value_;
};

struct MovableListInnerDelta {
    std::vector<MovableListDeltaItem> list;
    // Keyed by element id: the id of the insert that created the element.
    HashMap<IdLp, ElementDelta> elements;

    // Changes nothing: no list step and no element.
    bool empty() const { return list.empty() && elements.empty(); }
    bool operator==(const MovableListInnerDelta&) const = default;
};

// ElementDelta { pos, value_id, value, value_updated }
void debug_fmt(DebugOut& out, const ElementDelta& delta);
// Retain(3) / Insert([..]) / Delete(1)
void debug_fmt(DebugOut& out, const MovableListDeltaItem& item);
// MovableListInnerDelta { list: [..], elements: {..} }, the elements in id order.
void debug_fmt(DebugOut& out, const MovableListInnerDelta& delta);

}  // namespace vorn
