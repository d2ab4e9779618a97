// ContainerState: the state of one container, whatever its kind: one of the closed set list,
// movable list, map, rich text, tree, counter and unknown, each operation dispatched on the
// kind. The large kinds are owned through a pointer so that a state stays a few words long.
// Used only by the thread that holds the document state's lock.
#pragma once

#include <memory>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "vorn/common/arena.h"
#include "vorn/common/container_id.h"
#include "vorn/common/container_idx.h"
#include "vorn/common/errors.h"
#include "vorn/common/ids.h"
#include "vorn/common/local_op.h"
#include "vorn/common/op.h"
#include "vorn/common/result.h"
#include "vorn/common/value.h"
#include "vorn/diff_calc/diff_calc_records.h"
#include "vorn/doc/config.h"
#include "vorn/state/counter_state.h"
#include "vorn/state/diff.h"
#include "vorn/state/list/list_state.h"
#include "vorn/state/map/map_state.h"
#include "vorn/state/movable_list/movable_list_state.h"
#include "vorn/state/richtext_state.h"
#include "vorn/state/tree/tree_state.h"

namespace vorn {

// A container of a kind this build does not know: it holds nothing and never changes.
class UnknownState {
public:
    explicit UnknownState(ContainerIdx idx) : idx_(idx) {}
    ContainerIdx idx() const { return idx_; }

private:
    ContainerIdx idx_;
};

// A state held inside the ContainerState itself, reached through a pointer as a boxed one
// is: maps are most of a document's containers, and one is no longer than the entry that a
// container's slot has room for in any case.
template <class T>
class InPlace {
public:
    explicit InPlace(T state) : state_(std::move(state)) {}
    T* get() { return &state_; }
    const T* get() const { return &state_; }
    T* operator->() { return &state_; }
    const T* operator->() const { return &state_; }
    T& operator*() { return state_; }
    const T& operator*() const { return state_; }

private:
    T state_;
};

class ContainerState {
public:
    // How the state of kind T is held: maps in place, the larger kinds boxed.
    template <class T>
    using Held = std::conditional_t<std::is_same_v<T, MapState>, InPlace<T>, std::unique_ptr<T>>;
    // Alternatives in their fixed tag order.
    using Variant = std::variant<Held<ListState>, Held<MovableListState>, Held<MapState>,
                                 Held<RichtextState>, Held<TreeState>, Held<CounterState>,
                                 UnknownState>;

    // An empty state of the kind the index names: a text shares `text_styles`, a tree takes
    // the document's current `peer`.
    ContainerState(ContainerIdx idx, const std::shared_ptr<StyleConfigCell>& text_styles,
                   PeerID peer);
    explicit ContainerState(ListState state);
    explicit ContainerState(MovableListState state);
    explicit ContainerState(MapState state);
    explicit ContainerState(RichtextState state);
    explicit ContainerState(TreeState state);
    explicit ContainerState(CounterState state);
    explicit ContainerState(UnknownState state) : state_(state) {}

    const Variant& variant() const { return state_; }
    // The state of kind T (ListState, ..., UnknownState), or null for another kind.
    template <class T>
    T* get();
    template <class T>
    const T* get() const;

    ContainerIdx idx() const;
    // From the index's type code; an unknown kind keeps only what the code holds.
    ContainerType kind() const { return idx().get_type(); }

    // The container's current value.
    VornValue get_value() const;
    // Whether it holds nothing; counters and unknown containers never count as empty.
    bool is_empty() const;
    // The whole state as one diff from an empty state; child containers are registered in
    // `arena`. Builds an unbuilt text.
    ResolvedDiff to_diff(SharedArena& arena);

    // Applies a diff of checkout or import, reporting nothing. A list diff that does not fit
    // the list is refused with check_diff's error, changing nothing; a diff of another kind
    // than the state's, or any diff for an unknown container, is a fatal error.
    [[nodiscard]] Result<void, VornError> apply_diff(InnerDiff diff, SharedArena& arena,
                                                     DiffCalcMode mode);
    // The same, returning the diff to report in events; a text reports its style changes as
    // `styles` asks.
    [[nodiscard]] Result<ResolvedDiff, VornError> apply_diff_and_convert(
        InnerDiff diff, SharedArena& arena, DiffCalcMode mode,
        StyleReport styles = StyleReport::InForce);
    // One op of the open transaction made by `id`: `raw` is the content as the transaction
    // made it (lists, maps, trees and counters read it), `op` the same content moved into the
    // arena (texts read it). Returns the child containers the op took out of view, or the
    // state's error. An op of another kind, or any op for an unknown container, is a fatal
    // error.
    [[nodiscard]] Result<std::vector<ContainerID>, VornError> apply_local_op(
        const LocalOpContent& raw, const Op& op, IdFull id);

private:
    Variant state_;
};

template <class T>
T* ContainerState::get() {
    if constexpr (std::is_same_v<T, UnknownState>) {
        return std::get_if<UnknownState>(&state_);
    } else {
        auto* owned = std::get_if<Held<T>>(&state_);
        return owned ? owned->get() : nullptr;
    }
}

template <class T>
const T* ContainerState::get() const {
    return const_cast<ContainerState*>(this)->get<T>();
}

}  // namespace vorn
