// Op: one stored operation, a run of atoms with consecutive counters on one container, and
// its content kinds. op_slice cuts a run to some of its atoms. Copying a content is cloning
// it: text blocks, interned keys, value payloads and tree ops are shared, never copied.
// Plain values.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

#include "vorn/common/container_idx.h"
#include "vorn/common/ids.h"
#include "vorn/common/list_op.h"
#include "vorn/common/one_atom_ops.h"
#include "vorn/common/tree_op.h"
#include "vorn/common/value.h"

namespace vorn {

// A list, map, tree or future content. It keeps its kind in the list content's own tag, which
// has room for the other kinds too: one tag, not a list tag inside an op tag, keeps an op at
// 48 bytes.
class OpContent {
public:
    using Kinds = std::variant<ListOpContent, MapSet, TreeOpRef, FutureContent>;

    // From what one of Kinds is made of.
    template <class T>
    requires std::is_constructible_v<Kinds, T> OpContent(T value) : list_(held(std::move(value))) {}

    // T is ListOpContent, MapSet, TreeOpRef or FutureContent; null when the content is of
    // another kind.
    template <class T>
    const T* get() const {
        if constexpr (std::is_same_v<T, ListOpContent>) {
            return list_.is_list() ? &list_ : nullptr;
        } else {
            return std::get_if<T>(&list_.value_);
        }
    }
    template <class T>
    T* get_mut() {
        return const_cast<T*>(std::as_const(*this).get<T>());
    }

    // Calls `f` with the content as one of the four kinds that get names.
    template <class F>
    decltype(auto) visit(F&& f) const {
        using R = std::invoke_result_t<F, const ListOpContent&>;
        if (list_.is_list()) return std::invoke(f, list_);
        return std::visit(
            [&](const auto& kind) -> R {
                using K = std::decay_t<decltype(kind)>;
                if constexpr (ListOpContent::is_list_kind<K>) {
                    ListOpContent::unreachable_kind();
                } else {
                    return std::invoke(f, kind);
                }
            },
            list_.value_);
    }

    // Tree contents compare by their records.
    friend bool operator==(const OpContent& a, const OpContent& b);

private:
    template <class T>
    static ListOpContent held(T&& value) {
        using K = ListOpContent::OtherKind;
        if constexpr (std::is_constructible_v<ListOpContent, T>) {
            return ListOpContent(std::move(value));
        } else if constexpr (std::is_constructible_v<MapSet, T>) {
            return ListOpContent(K{}, MapSet(std::move(value)));
        } else if constexpr (std::is_constructible_v<TreeOpRef, T>) {
            return ListOpContent(K{}, TreeOpRef(std::move(value)));
        } else {
            return ListOpContent(K{}, FutureContent(std::move(value)));
        }
    }

    ListOpContent list_;
};

struct Op {
    OpContent content;
    Counter counter = 0;  // of the first atom
    ContainerIdx container;
    bool operator==(const Op&) const = default;
};
// A document keeps millions of ops.
static_assert(sizeof(Op) <= 48);

// List contents by ListOpContent::atom_len; map, tree and future contents have one atom.
uint64_t op_atom_len(const Op& op);

// The atoms [from, to) of `op`, at counter op.counter + from. A fatal error unless
// from < to <= op_atom_len(op); from == to stops with "<to> should be greater than <from>".
Op op_slice(const Op& op, uint64_t from, uint64_t to);

// Atoms [from, to) of a content: list contents by slice_list_op_content, the one-atom kinds
// only as 0..1 (a fatal error otherwise).
OpContent op_content_slice_checked(const OpContent& content, uint64_t from, uint64_t to);

}  // namespace vorn
