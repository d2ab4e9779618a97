// Op: one stored operation, a run of atoms with consecutive counters on one container, and
// its content kinds. op_slice cuts a run to some of its atoms. Copying a content is cloning
// it: text blocks, interned keys, value payloads and tree ops are shared, never copied.
// Plain values.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <type_traits>
#include <variant>

#include "vorn/common/container_idx.h"
#include "vorn/common/ids.h"
#include "vorn/common/internal_string.h"
#include "vorn/common/list_op.h"
#include "vorn/common/optional_value.h"
#include "vorn/common/tree_op.h"
#include "vorn/common/value.h"

namespace vorn {

// A map entry written (value) or deleted (no value).
struct MapSet {
    InternalString key;
    OptionalValue value;
    bool operator==(const MapSet&) const = default;
};

// The value of an op in the change-block form (vorn/encoding/op_value.h).
struct OwnedOpValue;

// Content kinds newer than the list, map and tree ones: the counter increment, and the op of
// a container kind this build does not know, kept as the change block gave it.
class FutureContent {
public:
    struct Counter {
        double value = 0;
        bool operator==(const Counter&) const = default;
    };
    struct Unknown {
        int32_t prop = 0;
        std::shared_ptr<const OwnedOpValue> value;  // never null
        // By the values, not their boxes.
        friend bool operator==(const Unknown& a, const Unknown& b);
    };
    using Variant = std::variant<Counter, Unknown>;

    template <class T>
    requires std::is_constructible_v<Variant, T> FutureContent(T value)
        : value_(std::move(value)) {}

    const Variant& variant() const { return value_; }
    template <class T>
    const T* get() const {
        return std::get_if<T>(&value_);
    }
    bool operator==(const FutureContent&) const = default;

private:
    Variant value_;
};

class OpContent {
public:
    using Variant = std::variant<ListOpContent, MapSet, TreeOpRef, FutureContent>;

    template <class T>
    requires std::is_constructible_v<Variant, T> OpContent(T value) : value_(std::move(value)) {}

    const Variant& variant() const { return value_; }
    template <class T>
    const T* get() const {
        return std::get_if<T>(&value_);
    }
    template <class T>
    T* get_mut() {
        return std::get_if<T>(&value_);
    }

    // Tree contents compare by their records.
    friend bool operator==(const OpContent& a, const OpContent& b);

private:
    Variant value_;
};

struct Op {
    OpContent content;
    Counter counter = 0;  // of the first atom
    ContainerIdx container;
    bool operator==(const Op&) const = default;
};
// A document keeps millions of ops.
static_assert(sizeof(Op) <= 56);

// List contents by ListOpContent::atom_len; map, tree and future contents have one atom.
uint64_t op_atom_len(const Op& op);

// The atoms [from, to) of `op`, at counter op.counter + from. A fatal error unless
// from < to <= op_atom_len(op); from == to stops with "<to> should be greater than <from>".
Op op_slice(const Op& op, uint64_t from, uint64_t to);

// Atoms [from, to) of a content: list contents by slice_list_op_content, the one-atom kinds
// only as 0..1 (a fatal error otherwise).
OpContent op_content_slice_checked(const OpContent& content, uint64_t from, uint64_t to);

}  // namespace vorn
