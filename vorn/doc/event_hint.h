// EventHint: what one recorded op of a transaction meant, kept so that the commit can turn the
// ops into event diffs without recomputing them. Plain values.
#pragma once

#include <cstdint>
#include <optional>
#include <variant>

#include "vorn/common/internal_string.h"
#include "vorn/common/list_op.h"
#include "vorn/common/value.h"
#include "vorn/state/tree/tree_diff.h"

namespace vorn {

class EventHint {
public:
    // `len` values inserted at `pos`.
    struct InsertList {
        uint32_t len = 0;
        uint64_t pos = 0;
        bool operator==(const InsertList&) const = default;
    };
    struct DeleteList {
        DeleteSpan span;
        bool operator==(const DeleteList&) const = default;
    };
    // No value: the key was deleted.
    struct Map {
        InternalString key;
        std::optional<VornValue> value;
        bool operator==(const Map&) const = default;
    };
    struct Counter {
        double amount = 0;
        bool operator==(const Counter&) const = default;
    };
    // A tree edit: the one node it creates, moves or deletes.
    struct Tree {
        TreeDiffItem item;
        bool operator==(const Tree&) const = default;
    };
    using Variant = std::variant<InsertList, DeleteList, Map, Counter, Tree>;

    template <class T>
    requires std::is_constructible_v<Variant, T> EventHint(T value) : value_(std::move(value)) {}

    const Variant& variant() const { return value_; }
    template <class T>
    const T* get() const {
        return std::get_if<T>(&value_);
    }
    bool operator==(const EventHint&) const = default;

    // The atoms of the ops it describes.
    uint64_t len() const;
    // Whether `next`, recorded just after this hint on the same container, continues it: list
    // inserts that follow each other, deletes whose spans join. Other kinds never merge.
    bool can_merge(const EventHint& next) const;
    // Folds `next` in; a pair that cannot merge is a fatal error.
    void merge(const EventHint& next);

private:
    Variant value_;
};

}  // namespace vorn
