// Deep values (children replaced by their own values) and stable cursor positions.
#include <utility>

#include "vorn/common/fatal.h"
#include "vorn/common/mergeable.h"
#include "vorn/common/overloaded.h"
#include "vorn/state/doc/doc_state.h"

namespace vorn {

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

VornValue DocState::get_deep_value_of(ContainerIdx idx) {
    Result<std::optional<VornValue>, VornError> shallow = store_->try_get_value(idx);
    if (!shallow) fatal("snapshot-backed container should decode: " + shallow.error().message());
    if (!*shallow) return default_value(idx.get_type());
    VornValue value = std::move(**shallow);
    const auto deep_of = [this](const ContainerID& child) {
        return get_deep_value_of(arena_->register_container(child));
    };

    switch (value.kind()) {
        case VornValue::Kind::List: {
            if (idx.get_type() == ContainerType::Tree) {
                TreeState::resolve_meta_values(value, deep_of);
                return value;
            }
            const std::vector<VornValue>& items = value.as_list();
            bool has_child = false;
            for (const VornValue& item : items)
                has_child = has_child || item.kind() == VornValue::Kind::Container;
            if (!has_child) return value;
            for (VornValue& item : value.list_mut()) {
                if (item.kind() == VornValue::Kind::Container) item = deep_of(item.as_container());
            }
            return value;
        }
        case VornValue::Kind::Map: {
            std::vector<std::pair<InternalString, ContainerID>> mergeable;
            if (std::optional<ContainerID> id = arena_->idx_to_id(idx))
                mergeable = mergeable_children_of_map(*id, value.as_map());
            bool has_child = !mergeable.empty();
            for (const auto& [key, entry] : value.as_map())
                has_child = has_child || entry.kind() == VornValue::Kind::Container;
            if (!has_child) return value;
            ValueMap& map = value.map_mut();
            for (auto& [key, entry] : map) {
                if (entry.kind() == VornValue::Kind::Container)
                    entry = deep_of(entry.as_container());
            }
            for (const auto& [key, child] : mergeable)
                map.insert_or_assign(key.str(), deep_of(child));
            return value;
        }
        case VornValue::Kind::Container:
            fatal("internal error: entered unreachable code");
        default:
            return value;
    }
}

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

}  // namespace vorn
