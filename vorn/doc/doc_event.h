// The public form of a document event: per container a change of plain items (text runs with
// their styles, list items whose child containers are attached handlers, map updates keyed by
// text) instead of the engine's delta ropes. An event borrows its origin, container ids,
// paths and tree changes from the delivery it was made for and lives only for that call.
// Plain values; one thread at a time.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "vorn/common/container_id.h"
#include "vorn/common/key_hasher.h"
#include "vorn/delta/text_delta.h"
#include "vorn/doc/event_observer.h"
#include "vorn/doc/vorn_container.h"
#include "vorn/doc/vorn_doc.h"
#include "vorn/handler/text_delta.h"
#include "vorn/state/diff.h"
#include "vorn/state/doc/state_event.h"

namespace vorn::event {

// Text changes are the text handler's TextDelta items; a converted change never holds an empty
// attribute map.

struct ListInsert {
    std::vector<VornItem> insert;
    // The items arrive by a move of existing elements.
    bool from_move = false;
};
struct ListDelete {
    uint64_t delete_ = 0;
    bool operator==(const ListDelete&) const = default;
};
struct ListRetain {
    uint64_t retain = 0;
    bool operator==(const ListRetain&) const = default;
};
using ListDeltaItem = std::variant<ListInsert, ListDelete, ListRetain>;

struct MapDelta {
    // Absent: the key was deleted.
    HashMap<std::string, std::optional<VornItem>> updated;
};

// A tree change, borrowed from an event or owned by a caller that built it.
class TreeChange {
public:
    static TreeChange borrowed(const TreeDiff& diff) { return TreeChange(&diff); }
    static TreeChange owned(TreeDiff diff) { return TreeChange(std::move(diff)); }

    const TreeDiff& get() const;
    bool is_borrowed() const { return std::holds_alternative<const TreeDiff*>(diff_); }
    // The diff itself: a borrowed one copied (positions shared), an owned one moved out.
    TreeDiff take() &&;

private:
    explicit TreeChange(std::variant<const TreeDiff*, TreeDiff> diff) : diff_(std::move(diff)) {}
    std::variant<const TreeDiff*, TreeDiff> diff_;
};

struct UnknownChange {
    bool operator==(const UnknownChange&) const = default;
};

// Alternatives in their fixed order: list (also a movable list's), text, map, tree, counter
// increment, unknown.
using Diff = std::variant<std::vector<ListDeltaItem>, std::vector<TextDelta>, MapDelta, TreeChange,
                          double, UnknownChange>;

struct ContainerDiffView {
    Diff diff;
    const ContainerID* id = nullptr;
    // Root first; the last step is the container itself.
    std::span<const PathStep> path;
    bool is_unknown_kind = false;
};

struct DocEvent {
    // The subscribed container; none for whole-document subscribers.
    std::optional<ContainerID> target;
    std::vector<ContainerDiffView> container_diffs;
    std::string_view origin;
    EventTrigger trigger = EventTrigger::Local;
};

// A text's change as an event tells it.
std::vector<TextDelta> text_to_public(const TextDeltaRope& rope);
// Child containers inside list inserts and map values become handlers attached to `doc`.
Diff diff_to_public(const ResolvedDiff& diff, const VornDoc& doc);
// One entry per delivered change, in delivery order.
DocEvent to_public_event(const SubscriberEvent& event, const VornDoc& doc);

}  // namespace vorn::event
