// Shared pieces of the list state tests: short builders for values, ids and diff items, and a
// flat view of a list event diff.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vorn/common/debug.h"
#include "vorn/state/list/list_state.h"

namespace vorn::list_test {

inline const ContainerIdx kListIdx = ContainerIdx::from_type_and_slot(ContainerType::List, 1);

inline VornValue num(int64_t n) {
    return VornValue::from_i64(n);
}

inline ContainerID child_id(Counter counter, ContainerType type = ContainerType::Text) {
    return ContainerID::normal(7, counter, type);
}

inline VornValue child(Counter counter, ContainerType type = ContainerType::Text) {
    return VornValue::from_container(child_id(counter, type));
}

inline std::vector<VornValue> nums(std::initializer_list<int64_t> ns) {
    std::vector<VornValue> out;
    for (const int64_t n : ns)
        out.push_back(num(n));
    return out;
}

// A list of `values` inserted one by one at the end, value k with id (1, k, k).
inline ListState list_of(const std::vector<VornValue>& values) {
    ListState state(kListIdx);
    for (size_t k = 0; k < values.size(); ++k) {
        const auto c = static_cast<Counter>(k);
        state.insert(k, values[k], IdFull{1, static_cast<Lamport>(c), c});
    }
    return state;
}

inline std::vector<IdFull> ids_of(const ListState& state) {
    std::vector<IdFull> out;
    state.for_each_item([&](const ListStateItem& item) { out.push_back(item.id); });
    return out;
}

inline SeqDeltaItem retain(uint64_t n) {
    return SeqRetain{n, {}};
}
inline SeqDeltaItem del(uint64_t n) {
    return SeqDelete{n, {}};
}
inline SeqDeltaItem insert_one(VornValue value, IdFull id) {
    return SeqInsert{SliceWithId{std::move(value), std::nullopt, id}, {}};
}
inline SeqDeltaItem insert_range(uint32_t start, uint32_t end, IdFull id) {
    return SeqInsert{SliceWithId{SliceRange{start, end}, std::nullopt, id}, {}};
}
inline Delta diff_of(std::vector<SeqDeltaItem> items) {
    return Delta{std::move(items)};
}

// An event diff's items as "r3", "d2", "i[1, 2]" (an insert's values) or "i[..]d2" (an insert
// that also removes).
inline std::vector<std::string> event_items(const ListEventDiff& event) {
    std::vector<std::string> out;
    for (const auto& item : event) {
        if (const auto* keep = item.as_retain()) {
            out.push_back("r" + std::to_string(keep->len));
            continue;
        }
        const auto* replace = item.as_replace();
        std::string text;
        if (!replace->value.empty()) {
            text = "i[";
            for (size_t i = 0; i < replace->value.size(); ++i)
                text += (i ? ", " : "") + debug(replace->value[i]);
            text += "]";
        }
        if (replace->delete_ > 0) text += "d" + std::to_string(replace->delete_);
        out.push_back(text);
    }
    return out;
}

}  // namespace vorn::list_test
