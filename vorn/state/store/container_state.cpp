/*
 * Carries out each operation on a container's state by visiting the variant in `state_` and
 * calling the member of the kind it holds. A state is made empty from a container index or wrapped
 * around a finished state of one kind, and no operation here changes its kind. Changes arrive as
 * diffs or as local ops, whose payload must fit the kind held. A misfit found during the dispatch
 * is fatal, while errors of the states themselves are returned.
 */
#include "vorn/state/store/container_state.h"

#include <utility>

#include "vorn/common/fatal.h"
#include "vorn/common/overloaded.h"

namespace vorn {

namespace {

using ListPtr = std::unique_ptr<ListState>;
using MovableListPtr = std::unique_ptr<MovableListState>;
using MapPtr = ContainerState::Held<MapState>;
using RichtextPtr = std::unique_ptr<RichtextState>;
using TreePtr = std::unique_ptr<TreeState>;
using CounterPtr = std::unique_ptr<CounterState>;

// Each case names the exact alternative, so the right one of the variant is chosen; a map is put
// in place and the other known kinds are boxed. The unknown kind leaves the switch and ends in the
// final return. `peer` matters to a tree only, and `text_styles` to a text only.
ContainerState::Variant new_variant(ContainerIdx idx,
                                    const std::shared_ptr<StyleConfigCell>& text_styles,
                                    PeerID peer) {
    switch (idx.get_type().kind()) {
        case ContainerType::Kind::List:
            return std::make_unique<ListState>(idx);
        case ContainerType::Kind::MovableList:
            return std::make_unique<MovableListState>(idx);
        case ContainerType::Kind::Map:
            return MapPtr(MapState(idx));
        case ContainerType::Kind::Text:
            return std::make_unique<RichtextState>(idx, text_styles);
        case ContainerType::Kind::Tree:
            return std::make_unique<TreeState>(idx, peer);
        case ContainerType::Kind::Counter:
            return std::make_unique<CounterState>(idx);
        case ContainerType::Kind::Unknown:
            break;
    }
    return UnknownState(idx);
}

// Moves the payload out of `diff`, so it can be taken only once. A payload of another type is
// fatal and not a returned error, as this kind has no way to apply it.
template <class D>
D take_diff(InnerDiff& diff) {
    D* found = std::get_if<D>(&diff);
    if (!found) fatal("a container state received a diff of another kind");
    return std::move(*found);
}

// Being noreturn lets the visitors below end with this call although they must return a Result.
[[noreturn]] void unknown_changed() {
    fatal("a container of an unknown kind never changes");
}

}  // namespace

ContainerState::ContainerState(ContainerIdx idx,
                               const std::shared_ptr<StyleConfigCell>& text_styles, PeerID peer)
    : state_(new_variant(idx, text_styles, peer)) {}
ContainerState::ContainerState(ListState state)
    : state_(std::make_unique<ListState>(std::move(state))) {}
ContainerState::ContainerState(MovableListState state)
    : state_(std::make_unique<MovableListState>(std::move(state))) {}
// A map lies inside the ContainerState, so a pointer from get<MapState>() goes stale when the
// ContainerState moves; a boxed kind keeps its address.
ContainerState::ContainerState(MapState state)
    : state_(MapPtr(std::move(state))) {}
ContainerState::ContainerState(RichtextState state)
    : state_(std::make_unique<RichtextState>(std::move(state))) {}
ContainerState::ContainerState(TreeState state)
    : state_(std::make_unique<TreeState>(std::move(state))) {}
ContainerState::ContainerState(CounterState state)
    : state_(std::make_unique<CounterState>(state)) {}

ContainerIdx ContainerState::idx() const {
    // For an unknown state the plain overload is preferred to the generic one, which needs an
    // `operator->`. InPlace offers that operator too, so maps and boxed kinds share one branch.
    return std::visit(Overloaded{
                          [](const UnknownState& s) { return s.idx(); },
                          [](const auto& owned) { return owned->idx(); },
                      },
                      state_);
}

VornValue ContainerState::get_value() const {
    return std::visit(Overloaded{
                          [](const ListPtr& s) { return VornValue::from_list(s->to_vec()); },
                          [](const UnknownState&) { return VornValue::null(); },
                          [](const auto& owned) { return owned->get_value(); },
                      },
                      state_);
}

bool ContainerState::is_empty() const {
    // Each kind is asked in its own terms. A map counts all its entries, including those without a
    // value, so one that still records deleted keys is not empty.
    return std::visit(Overloaded{
                          [](const ListPtr& s) { return s->len() == 0; },
                          [](const MovableListPtr& s) { return s->list_item_count() == 0; },
                          [](const MapPtr& s) { return s->entries().empty(); },
                          [](const RichtextPtr& s) {
                              // The visitor ignores what the element is, so one of any sort is
                              // enough; a text with no elements never calls it and the flag stays
                              // true.
                              bool empty = true;
                              s->inner().for_each_elem([&](const auto&) {
                                  empty = false;
                                  return false;
                              });
                              return empty;
                          },
                          [](const TreePtr& s) { return s->node_ids().empty(); },
                          [](const CounterPtr&) { return false; },
                          [](const UnknownState&) { return false; },
                      },
                      state_);
}

ResolvedDiff ContainerState::to_diff(SharedArena& arena) {
    // The visitors take the states as mutable, since a text may be built on the way. The counter's
    // bare number is wrapped in a CounterDiff to fit the common result type.
    return std::visit(Overloaded{
                          [&](ListPtr& s) { return ResolvedDiff(s->to_diff(arena)); },
                          [](MovableListPtr& s) { return ResolvedDiff(s->to_diff()); },
                          [&](MapPtr& s) { return ResolvedDiff(s->to_diff(arena)); },
                          [](RichtextPtr& s) { return ResolvedDiff(s->to_diff()); },
                          [](TreePtr& s) { return ResolvedDiff(s->to_diff()); },
                          [](CounterPtr& s) { return ResolvedDiff(CounterDiff{s->to_diff()}); },
                          [](UnknownState&) { return ResolvedDiff(UnknownDiff{}); },
                      },
                      state_);
}

Result<void, VornError> ContainerState::apply_diff(InnerDiff diff, SharedArena& arena,
                                                   DiffCalcMode mode) {
    return std::visit(Overloaded{
                          [&](ListPtr& s) -> Result<void, VornError> {
                              // The delta is taken out once and used twice. The check must come
                              // before the change, because apply_diff on the list returns no error
                              // here and a refusal has to leave the list as it was.
                              const Delta delta = take_diff<Delta>(diff);
                              TRY(s->check_diff(delta));
                              s->apply_diff(delta, arena);
                              return {};
                          },
                          [&](MovableListPtr& s) -> Result<void, VornError> {
                              s->apply_diff(take_diff<MovableListInnerDelta>(diff), mode);
                              return {};
                          },
                          [&](MapPtr& s) -> Result<void, VornError> {
                              // The converting form makes the change for a map here as well; the
                              // diff it returns is dropped.
                              s->apply_diff_and_convert(take_diff<MapDelta>(diff), mode, arena);
                              return {};
                          },
                          [&](RichtextPtr& s) -> Result<void, VornError> {
                              s->apply_diff(take_diff<richtext::RichtextDiff>(diff));
                              return {};
                          },
                          [&](TreePtr& s) -> Result<void, VornError> {
                              s->apply_diff(take_diff<TreeDelta>(diff).diff, mode);
                              return {};
                          },
                          [&](CounterPtr& s) -> Result<void, VornError> {
                              s->apply_diff(take_diff<CounterDiff>(diff).amount);
                              return {};
                          },
                          [](UnknownState&) -> Result<void, VornError> { unknown_changed(); },
                      },
                      state_);
}

Result<ResolvedDiff, VornError> ContainerState::apply_diff_and_convert(InnerDiff diff,
                                                                       SharedArena& arena,
                                                                       DiffCalcMode mode,
                                                                       StyleReport styles) {
    using R = Result<ResolvedDiff, VornError>;
    // The dispatch runs as in apply_diff, but each state's answer is wrapped in a ResolvedDiff.
    // Only the list branch can return an error, and it does so before changing anything; `styles`
    // reaches the text alone.
    return std::visit(
        Overloaded{
            [&](ListPtr& s) -> R {
                const Delta delta = take_diff<Delta>(diff);
                TRY(s->check_diff(delta));
                return ResolvedDiff(s->apply_diff_and_convert(delta, arena));
            },
            [&](MovableListPtr& s) -> R {
                return ResolvedDiff(s->apply_diff(take_diff<MovableListInnerDelta>(diff), mode));
            },
            [&](MapPtr& s) -> R {
                return ResolvedDiff(
                    s->apply_diff_and_convert(take_diff<MapDelta>(diff), mode, arena));
            },
            [&](RichtextPtr& s) -> R {
                return ResolvedDiff(
                    s->apply_diff_and_convert(take_diff<richtext::RichtextDiff>(diff), styles));
            },
            [&](TreePtr& s) -> R {
                return ResolvedDiff(
                    s->apply_diff_and_convert(take_diff<TreeDelta>(diff).diff, mode));
            },
            [&](CounterPtr& s) -> R {
                return ResolvedDiff(
                    CounterDiff{s->apply_diff_and_convert(take_diff<CounterDiff>(diff).amount)});
            },
            [](UnknownState&) -> R { unknown_changed(); },
        },
        state_);
}

Result<std::vector<ContainerID>, VornError> ContainerState::apply_local_op(
    const LocalOpContent& raw, const Op& op, IdFull id) {
    using R = Result<std::vector<ContainerID>, VornError>;
    // The visitors choose between two forms of one op: lists and movable lists take `raw` whole,
    // maps, trees and counters pick their payload out of `content`, and a text reads `op.content`.
    const auto& content = raw.variant();
    return std::visit(Overloaded{
                          [&](ListPtr& s) -> R { return s->apply_local_op(raw, id); },
                          [&](MovableListPtr& s) -> R { return s->apply_local_op(raw, id); },
                          [&](MapPtr& s) -> R {
                              const auto* set = std::get_if<MapSet>(&content);
                              if (!set) fatal("a map state received an op of another kind");
                              return s->apply_local_op(*set, id.idlp());
                          },
                          [&](RichtextPtr& s) -> R { return s->apply_local_op(op.content, id); },
                          [&](TreePtr& s) -> R {
                              // Both the wrong alternative and an empty reference must be caught,
                              // since the op is dereferenced below.
                              const auto* tree_op = std::get_if<TreeOpRef>(&content);
                              if (!tree_op || !*tree_op)
                                  fatal("a tree state received an op of another kind");
                              return s->apply_local_op(**tree_op, id);
                          },
                          [&](CounterPtr& s) -> R {
                              // A counter's amount lies two levels deep, inside a FutureContent. A
                              // miss at either level ends as null and so in the one fatal call.
                              const auto* future = std::get_if<FutureContent>(&content);
                              const auto* counter =
                                  future ? future->get<FutureContent::Counter>() : nullptr;
                              if (!counter) fatal("a counter state received an op of another kind");
                              s->apply_local_op(counter->value);
                              // A counter holds a number and no child containers, so nothing can
                              // go out of view.
                              return std::vector<ContainerID>{};
                          },
                          [](UnknownState&) -> R { unknown_changed(); },
                      },
                      state_);
}

}  // namespace vorn
