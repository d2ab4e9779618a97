// EventHint: what one recorded op of a transaction meant, kept so that the commit can turn the
// ops into event diffs without recomputing them. Plain values.
#pragma once

#include <cstdint>
#include <optional>
#include <variant>

#include "vorn/common/internal_string.h"
#include "vorn/common/list_op.h"
#include "vorn/common/value.h"
#include "vorn/delta/text_delta.h"
#include "vorn/state/tree/tree_diff.h"

namespace vorn {

class EventHint {
public:
    // A style set over the event positions [start, end); a null value removes it.
    struct Mark {
        uint32_t start = 0;
        uint32_t end = 0;
        InternalString key;
        VornValue value;
        bool operator==(const Mark&) const = default;
    };
    // Text typed at event position `pos`, taking `styles`.
    struct InsertText {
        uint32_t pos = 0;
        uint32_t event_len = 0;
        uint32_t unicode_len = 0;
        StyleMap styles;
        bool operator==(const InsertText&) const = default;
    };
    // The span counts event positions.
    struct DeleteText {
        uint64_t unicode_len = 0;
        DeleteSpan span;
        bool operator==(const DeleteText&) const = default;
    };
    // `len` values inserted at `pos`.
    struct InsertList {
        uint32_t len = 0;
        uint64_t pos = 0;
        bool operator==(const InsertList&) const = default;
    };
    // The element's user indexes before and after; it keeps its value.
    struct Move {
        uint32_t from = 0;
        uint32_t to = 0;
        VornValue value;
        bool operator==(const Move&) const = default;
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
    // Closes the preceding Mark; shows nothing.
    struct MarkEnd {
        bool operator==(const MarkEnd&) const = default;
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
    using Variant = std::variant<Mark, InsertText, DeleteText, InsertList, Move, DeleteList, Map,
                                 Tree, MarkEnd, Counter>;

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
    // or text inserts that follow each other (texts of equal styles), deletes whose spans join.
    // Other kinds never merge.
    bool can_merge(const EventHint& next) const;
    // Folds `next` in; a pair that cannot merge is a fatal error.
    void merge(const EventHint& next);

private:
    Variant value_;
};

}  // namespace vorn
