// Shared pieces of the movable-list state tests: short builders for local ops and diff steps,
// and a plain vector that a list event is applied to, standing for what an event reader sees.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "vorn/common/debug.h"
#include "vorn/common/local_op.h"
#include "vorn/oplog/common_ancestors.h"
#include "vorn/state/movable_list/movable_list_state.h"

namespace vorn::movable_test {

using Mode = VersionMoveMode;
using Step = MovableListDeltaItem;
using Event = ListDeltaRope<VornValue>;

inline const ContainerIdx kListIdx =
    ContainerIdx::from_type_and_slot(ContainerType::MovableList, 1);

inline VornValue str(std::string_view text) {
    return VornValue::from_str(text);
}

inline std::vector<VornValue> strs(std::initializer_list<std::string_view> texts) {
    std::vector<VornValue> out;
    for (const std::string_view text : texts)
        out.push_back(str(text));
    return out;
}

inline VornValue child(Counter counter) {
    return VornValue::from_container(ContainerID::normal(7, counter, ContainerType::Map));
}

// The op (peer, lamport, counter).
inline IdFull op(PeerID peer, Lamport lamport, Counter counter) {
    return {peer, lamport, counter};
}
inline IdLp lp(PeerID peer, Lamport lamport) {
    return {lamport, peer};
}

inline LocalOpContent insert(std::vector<VornValue> values, uint64_t pos) {
    return LocalOpContent::Insert{std::move(values), pos};
}
inline LocalOpContent remove(int64_t pos, int64_t len) {
    return ListOpContent::Delete{DeleteSpanWithId{ID{}, DeleteSpan{pos, len}}};
}
inline LocalOpContent move(uint32_t from, uint32_t to, IdLp elem) {
    return ListOpContent::Move{from, elem, to};
}
inline LocalOpContent set(IdLp elem, VornValue value) {
    return ListOpContent::Set{elem, std::move(value)};
}

inline Step retain(uint64_t len) {
    return Step::Retain{len};
}
inline Step insert_items(std::vector<IdFull> ids) {
    return Step::Insert{std::move(ids)};
}
inline Step delete_items(uint64_t len) {
    return Step::Delete{len};
}
inline ElementDelta place(std::optional<IdLp> pos, std::optional<IdLp> value_id = std::nullopt,
                          VornValue value = {}, bool value_updated = false) {
    return {pos, value_id, std::move(value), value_updated};
}

// The ids of the items in list order, and which of them show an element.
inline std::vector<IdFull> item_ids(const MovableListState& state) {
    std::vector<IdFull> out;
    for (const MovableListItem& item : state.list())
        out.push_back(item.id);
    return out;
}
inline std::vector<bool> item_visibility(const MovableListState& state) {
    std::vector<bool> out;
    for (const MovableListItem& item : state.list())
        out.push_back(item.pointed_by.has_value());
    return out;
}

// A value as an event reader sees it, with whether its insert came from a move.
struct Shown {
    VornValue value;
    bool from_move = false;
    bool operator==(const Shown&) const = default;
};

inline void debug_fmt(DebugOut& out, const Shown& shown) {
    DebugStruct(out, "Shown")
        .field("value", shown.value)
        .field("from_move", shown.from_move)
        .finish();
}

// Applies an event to a plain vector. A step past the end fails the test and stops.
inline void apply_event(std::vector<Shown>& doc, const Event& event) {
    size_t at = 0;
    for (const auto& item : event) {
        if (const auto* retain = item.as_retain()) {
            at += retain->len;
            ASSERT_LE(at, doc.size()) << debug(event);
            continue;
        }
        const auto* replace = item.as_replace();
        for (const VornValue& value : replace->value)
            doc.insert(doc.begin() + static_cast<ptrdiff_t>(at++),
                       {value, replace->attr.from_move});
        ASSERT_LE(at + replace->delete_, doc.size()) << debug(event);
        doc.erase(doc.begin() + static_cast<ptrdiff_t>(at),
                  doc.begin() + static_cast<ptrdiff_t>(at + replace->delete_));
    }
}

inline std::vector<VornValue> shown_values(const std::vector<Shown>& doc) {
    std::vector<VornValue> out;
    for (const Shown& shown : doc)
        out.push_back(shown.value);
    return out;
}

inline std::vector<Shown> shown_of(const std::vector<VornValue>& values) {
    std::vector<Shown> out;
    for (const VornValue& value : values)
        out.push_back({value, false});
    return out;
}

// Applies the diff and checks that its event turns the values before into the values after.
inline std::vector<Shown> apply_and_show(MovableListState& state, MovableListInnerDelta diff,
                                         Mode mode) {
    std::vector<Shown> doc = shown_of(state.iter_values());
    const Event event = state.apply_diff(std::move(diff), mode);
    state.check();
    apply_event(doc, event);
    EXPECT_EQ(shown_values(doc), state.iter_values()) << debug(event);
    return doc;
}

}  // namespace vorn::movable_test
