// ListOpContent: the content of one stored operation on a list, movable list or text. One
// value stands for a run of atoms (elements or characters) with consecutive counters; merge
// extends a run by its next neighbour and slice_list_op_content cuts out part of it. Callers
// decide that two runs belong together; a pair that does not is a fatal error.
// Plain values; copies share text blocks, interned keys and value payloads.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <type_traits>
#include <variant>

#include "vorn/common/debug.h"
#include "vorn/common/ids.h"
#include "vorn/common/internal_string.h"
#include "vorn/common/one_atom_ops.h"
#include "vorn/common/shared_cell.h"
#include "vorn/common/str_arena.h"
#include "vorn/common/text_style_info.h"
#include "vorn/common/tree_op.h"
#include "vorn/common/value.h"

namespace vorn {

// Positions [start, end) in the shared value list.
struct SliceRange {
    // A start that names no positions: the range carries only its length.
    static constexpr uint32_t kUnknownStart = 0x7FFFFFFF;

    uint32_t start = 0;
    uint32_t end = 0;

    // end - start, 0 when end is below start.
    uint32_t atom_len() const { return end > start ? end - start : 0; }
    bool operator==(const SliceRange&) const = default;
};

// |signed_len| deletions. Forward (positive) ones all happen at pos; backward ones at pos,
// pos - 1, ... . A span of length 1 has no direction of its own.
struct DeleteSpan {
    int64_t pos = 0;
    int64_t signed_len = 0;

    // The number of atoms deleted, whichever the direction.
    uint64_t len() const {
        return signed_len < 0 ? uint64_t{0} - static_cast<uint64_t>(signed_len)
                              : static_cast<uint64_t>(signed_len);
    }
    // Where a deletion that continues this span happens.
    int64_t next_pos() const { return signed_len > 0 ? pos : pos + signed_len; }
    // Extends this span by the deletions of `next`, which must continue it (a fatal error
    // otherwise). pos never changes.
    void merge(const DeleteSpan& next);
    bool operator==(const DeleteSpan&) const = default;
};

// A delete run and the counter of its first deletion; one counter per deleted atom.
struct DeleteSpanWithId {
    ID id_start;
    DeleteSpan span;
    bool operator==(const DeleteSpanWithId&) const = default;
};

// A value held apart from the op that carries it: sets and styles are rarer than inserts, and
// every op is as long as its longest kind of content. Shared by copies, compared by value.
class BoxedValue {
public:
    BoxedValue() : BoxedValue(VornValue::null()) {}
    BoxedValue(VornValue value) : cell_(Ref::made(0, std::move(value))) {}

    const VornValue& operator*() const { return cell_->value; }
    const VornValue* operator->() const { return &cell_->value; }
    friend bool operator==(const BoxedValue& a, const BoxedValue& b) {
        return a.cell_.get() == b.cell_.get() || *a == *b;
    }

private:
    struct Cell {
        std::atomic<uint32_t> holders;
        VornValue value;
    };
    using Ref = SharedCell<Cell>;
    Ref cell_;  // never null
};

class ListOpContent {
public:
    struct Insert {
        SliceRange slice;
        uint64_t pos = 0;
        bool operator==(const Insert&) const = default;
    };
    struct InsertText {
        ArenaTextSlice slice;
        uint32_t unicode_start = 0;
        uint32_t unicode_len = 0;
        uint32_t pos = 0;
        bool operator==(const InsertText&) const = default;
    };
    struct Delete {
        DeleteSpanWithId span;
        bool operator==(const Delete&) const = default;
    };
    struct Move {
        uint32_t from = 0;
        IdLp elem_id;
        uint32_t to = 0;
        bool operator==(const Move&) const = default;
    };
    struct Set {
        IdLp elem_id;
        BoxedValue value;
        bool operator==(const Set&) const = default;
    };
    struct StyleStart {
        uint32_t start = 0;
        uint32_t end = 0;
        InternalString key;
        BoxedValue value;
        TextStyleInfo info;
        bool operator==(const StyleStart&) const = default;
    };
    struct StyleEnd {
        bool operator==(const StyleEnd&) const = default;
    };
    using Variant = std::variant<Insert, InsertText, Delete, Move, Set, StyleStart, StyleEnd>;
    template <class T>
    static constexpr bool is_list_kind =
        std::is_same_v<T, Insert> || std::is_same_v<T, InsertText> || std::is_same_v<T, Delete> ||
        std::is_same_v<T, Move> || std::is_same_v<T, Set> || std::is_same_v<T, StyleStart> ||
        std::is_same_v<T, StyleEnd>;

    template <class T>
    requires std::is_constructible_v<Variant, T> ListOpContent(T value)
        : value_(std::move(value)) {}

    template <class T>
    const T* get() const {
        return std::get_if<T>(&value_);
    }
    // Calls `f` with the kind this content holds, one of Variant's.
    template <class F>
    decltype(auto) visit(F&& f) const {
        using R = std::invoke_result_t<F, const Insert&>;
        return std::visit(
            [&](const auto& kind) -> R {
                if constexpr (is_list_kind<std::decay_t<decltype(kind)>>) {
                    return std::invoke(f, kind);
                } else {
                    unreachable_kind();
                }
            },
            value_);
    }

    // Insert: end - start of its slice (0 when reversed); InsertText: its characters;
    // Delete: |signed_len|; every other kind: 1.
    uint64_t atom_len() const;

    // Extends this run by `next`, of the same kind: Insert, InsertText and Delete only.
    void merge(const ListOpContent& next);

    bool operator==(const ListOpContent&) const = default;

private:
    friend class OpContent;
    struct OtherKind {};
    // The kinds of Variant, then those an op holds beside lists: OpContent keeps them here,
    // so that an op pays for one tag.
    using Storage = std::variant<Insert, InsertText, Delete, Move, Set, StyleStart, StyleEnd,
                                 MapSet, TreeOpRef, FutureContent>;
    static_assert(std::variant_size_v<Variant> == 7);

    template <class T>
    ListOpContent(OtherKind, T other) : value_(std::move(other)) {}
    bool is_list() const { return value_.index() < std::variant_size_v<Variant>; }
    // A content of a kind beside lists reached through a list's visit: fatal.
    [[noreturn]] static void unreachable_kind();

    Storage value_;
};

// Atoms [from, to) of `op`, counted from its start. One-atom kinds only as 0..1; an InsertText
// bound beyond its characters stops with "unicode index should be valid".
ListOpContent slice_list_op_content(const ListOpContent& op, uint64_t from, uint64_t to);

// SliceRange(3..7)
void debug_fmt(DebugOut& out, const SliceRange& range);
void debug_fmt(DebugOut& out, const DeleteSpan& span);
void debug_fmt(DebugOut& out, const DeleteSpanWithId& span);
// Insert { slice, pos } / InsertText { slice, unicode_start, unicode_len, pos } /
// Delete({DeleteSpanWithId}) / Move { from, elem_id, to } / Set { elem_id, value } /
// StyleStart { start, end, key, value, info } / StyleEnd
void debug_fmt(DebugOut& out, const ListOpContent& op);

}  // namespace vorn
