// Deep values (children replaced by their own values) and stable cursor positions.
#include <utility>

#include "vorn/common/fatal.h"
#include "vorn/common/mergeable.h"
#include "vorn/common/overloaded.h"
#include "vorn/state/doc/doc_state.h"

namespace vorn {

// A mergeable child is not stored as a container value: the map holds a marker under the key, and
// the child's ID is derived from the parent's ID, the key and the marked type. `parent` must
// therefore be the ID of the map that `entries` came from.
std::vector<std::pair<InternalString, ContainerID>> mergeable_children_of_map(
    const ContainerID& parent, const ValueMap& entries) {
    std::vector<std::pair<InternalString, ContainerID>> out;
    for (const auto& [key, value] : entries) {
        if (std::optional<ContainerType> type = read_mergeable_marker(parent, key, value))
            out.emplace_back(InternalString(key),
                             ContainerID::new_mergeable_child(parent, key, *type));
    }
    return out;
}

namespace {

// One container whose deep value is being built: its shallow value, the child containers it
// names, and the deep values of those already built.
struct DeepFrame {
    ContainerIdx idx;
    VornValue value;
    std::vector<ContainerID> children;
    // Index of the next child to look at; the frame is finished once it reaches the number of
    // children.
    size_t next = 0;
    HashMap<ContainerID, VornValue> built;
};

// Looks one level deep only: a container inside a list nested in this value is not found.
bool names_container(const VornValue& value) {
    if (value.kind() == VornValue::Kind::Container) return true;
    if (value.kind() == VornValue::Kind::List) {
        for (const VornValue& item : value.as_list())
            if (item.kind() == VornValue::Kind::Container) return true;
    } else if (value.kind() == VornValue::Kind::Map) {
        for (const auto& [key, item] : value.as_map())
            if (item.kind() == VornValue::Kind::Container) return true;
    }
    return false;
}

}  // namespace

// Built with an explicit stack: container nesting comes from imported data and may be deep.
VornValue DocState::get_deep_value_of(ContainerIdx idx) {
    const auto shallow_of = [this](ContainerIdx at) {
        Result<std::optional<VornValue>, VornError> shallow = store_->try_get_value(at);
        if (!shallow)
            fatal("snapshot-backed container should decode: " + shallow.error().message());
        // A container with no stored value reads as the default for its type.
        if (!*shallow) return default_value(at.get_type());
        if ((*shallow)->kind() == VornValue::Kind::Container)
            fatal("internal error: entered unreachable code");
        return std::move(**shallow);
    };
    const auto open = [&](ContainerIdx at) {
        DeepFrame frame{at, shallow_of(at), {}, 0, {}};
        frame.children = value_children(at, frame.value);
        return frame;
    };

    std::vector<DeepFrame> stack;
    stack.push_back(open(idx));
    // Holds the containers now on the stack, which are the path from the requested one down to the
    // top frame.
    HashSet<ContainerIdx> open_set{idx};
    while (true) {
        DeepFrame& top = stack.back();
        if (top.next < top.children.size()) {
            const ContainerID& child = top.children[top.next++];
            // `built` is asked first, so a child named twice is built once and is not marked open
            // without a frame. If A holds B and B holds A, building A opens B, finds A already
            // open, and leaves a reference to A inside B's value.
            const ContainerIdx child_idx = arena_->register_container(child);
            // A container that holds itself, directly or not, keeps its reference.
            if (top.built.contains(child) || !open_set.insert(child_idx).second) continue;
            // Pushing may move the frames, so `top` and `child` must not be used after this; the
            // loop takes the new top afresh.
            stack.push_back(open(child_idx));
            continue;
        }

        VornValue value = std::move(top.value);
        HashMap<ContainerID, VornValue>& built = top.built;
        const auto deep_of = [&](const ContainerID& child) {
            auto at = built.find(child);
            // A child that was not built, because it was already open higher up, stays a container
            // reference.
            return at == built.end() ? VornValue::from_container(child) : at->second;
        };
        if (value.kind() == VornValue::Kind::List && top.idx.get_type() == ContainerType::Tree) {
            TreeState::resolve_meta_values(value, deep_of);
        } else if (value.kind() == VornValue::Kind::List && names_container(value)) {
            for (VornValue& item : value.list_mut())
                if (item.kind() == VornValue::Kind::Container) item = deep_of(item.as_container());
        } else if (value.kind() == VornValue::Kind::Map && !top.children.empty()) {
            std::optional<ContainerID> id = arena_->idx_to_id(top.idx);
            // The markers have to be read before the map is changed, as they are found in the
            // shallow entries.
            const std::vector<std::pair<InternalString, ContainerID>> mergeable =
                id ? mergeable_children_of_map(*id, value.as_map())
                   : std::vector<std::pair<InternalString, ContainerID>>();
            ValueMap& map = value.map_mut();
            for (auto& [key, item] : map)
                if (item.kind() == VornValue::Kind::Container) item = deep_of(item.as_container());
            // The child's deep value takes the place of the marker under the same key.
            for (const auto& [key, child] : mergeable)
                map.insert_or_assign(key.str(), deep_of(child));
        }

        // Copied out because pop_back destroys the frame that `top` refers to.
        const ContainerIdx done = top.idx;
        stack.pop_back();
        // Once closed, the container can be opened again under another parent, so one reached by
        // two paths is expanded in both.
        open_set.erase(done);
        if (stack.empty()) return value;
        stack.back().built.insert_or_assign(*arena_->idx_to_id(done), std::move(value));
    }
}

// With an anchor, gives the position of the element with that ID; without one, gives the start or
// the end of the container. The result is empty when the container has no decoded state, and a
// container that is neither a list, a movable list nor a text is fatal.
std::optional<uint64_t> DocState::find_position_of_id(const ContainerID& container,
                                                      std::optional<ID> anchor, int8_t side,
                                                      bool /*event_index*/) {
    const ContainerIdx idx = arena_->register_container(container);
    ContainerState* state = decoded_state(idx);
    if (!state) return std::nullopt;
    const auto unreachable = [](const auto&) -> std::optional<uint64_t> {
        fatal("internal error: entered unreachable code");
    };
    if (anchor) {
        // Text positions are counted in Unicode scalar values, the unit of events too.
        return std::visit(
            Overloaded{
                [&](const std::unique_ptr<ListState>& list) -> std::optional<uint64_t> {
                    return list->find_index_of_id(anchor->peer, anchor->counter);
                },
                [&](const std::unique_ptr<MovableListState>& list) -> std::optional<uint64_t> {
                    uint64_t visible = 0;
                    for (const MovableListItem& item : list->list()) {
                        if (item.id.peer == anchor->peer && item.id.counter == anchor->counter)
                            return visible;
                        // Items that nothing points to take up no position. In the order a, hidden
                        // b, c, the anchor a gives 0, while b and c both give 1, so a hidden
                        // anchor lands on the next visible item.
                        if (item.pointed_by) ++visible;
                    }
                    return std::nullopt;
                },
                [&](const std::unique_ptr<RichtextState>& text) -> std::optional<uint64_t> {
                    return richtext_find_index_of_id(text->inner(), anchor->peer, anchor->counter);
                },
                unreachable,
            },
            state->variant());
    }
    // Without an anchor, a side of -1 means the start, and every other value means the end.
    const bool at_start = side == -1;
    return std::visit(
        Overloaded{
            [&](const std::unique_ptr<ListState>& list) -> std::optional<uint64_t> {
                return at_start ? 0 : list->len();
            },
            [&](const std::unique_ptr<MovableListState>& list) -> std::optional<uint64_t> {
                return at_start ? 0 : list->len();
            },
            [&](const std::unique_ptr<RichtextState>& text) -> std::optional<uint64_t> {
                return at_start ? 0 : text->built().len(richtext::PosUnit::Unicode);
            },
            unreachable,
        },
        state->variant());
}

std::vector<std::optional<uint64_t>> DocState::find_text_positions_of_ids(const ContainerID& text,
                                                                          std::span<const ID> ids) {
    ContainerState* state = decoded_state(arena_->register_container(text));
    const auto* richtext =
        state ? std::get_if<std::unique_ptr<RichtextState>>(&state->variant()) : nullptr;
    // A container that is missing or is not a text still yields one empty entry per ID, so callers
    // can match results to `ids` by index.
    if (!richtext) return std::vector<std::optional<uint64_t>>(ids.size());
    return richtext_find_indexes_of_ids((*richtext)->inner(), ids);
}

}  // namespace vorn
