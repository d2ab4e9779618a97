// Three peers edit containers of every kind: the root map with lists, texts, movable lists,
// counters and trees under it (and maps under it and under tree nodes), a root list, a styled
// root text, a root movable list holding maps and texts, a root tree and a root counter. One
// document state then walks the history's versions in random order, each step and its way back
// checked against a state checked out from the empty version; the events it records, applied
// to the value before a step, must give the value after it, and the root text's styles too.
#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "diff_calc_driver_test_support.h"
#include "doc_event_apply_test_support.h"
#include "doc_state_test_support.h"
#include "richtext_state_test_support.h"
#include "vorn/state/doc/doc_state.h"
#include "vorn/state/movable_list/movable_list_state.h"

namespace vorn {
namespace PENLOFT_FILE_LOCAL {

using namespace driver_test;
using event_apply_test::styled_form;
using event_apply_test::StyledText;

// A document state at `to`, checked out from the empty version.
std::unique_ptr<DocState> checkout(DocHistory& h, const VersionVector& to) {
    auto state = std::make_unique<DocState>(h.arena, h.oplog.config(),
                                            std::make_shared<std::atomic<PeerID>>(9));
    DiffCalculator calc(DiffCalculator::RetainMode::Once);
    DiffCalcResult result = h.diff(calc, {}, to);
    EXPECT_TRUE(
        state
            ->apply_diff(DiffBatch{InternalString("fresh"), h.oplog.dag().vv_to_frontiers(to),
                                   std::move(result.diffs), EventTrigger::Checkout},
                         result.mode)
            .has_value());
    return state;
}

template <class State>
State* state_of(DocState& doc, ContainerIdx idx) {
    auto state = doc.store().get_state_mut_if_exists(idx);
    EXPECT_TRUE(state.has_value());
    return state && *state ? (*state)->get<State>() : nullptr;
}

// The ops that RandomDoc leaves out: children of every kind under the root map and their
// edits, movable-list edits, text styles and deletes, and trees below the root map. Positions
// and ids are read from a document state checked out at the acting peer's version.
class MoreOps {
public:
    explicit MoreOps(RandomDoc& doc) : doc_(doc), h_(doc.h) {}

    std::vector<NewOp> operator()(PeerID, const VersionVector& at, ID first) {
        const std::unique_ptr<DocState> seen = checkout(h_, at);
        std::vector<Child> known;
        for (const Child& child : children_)
            if (at.includes_id(child.made)) known.push_back(child);
        const size_t kind = doc_.pick(8);
        if (kind == 0 || (kind >= 4 && known.empty())) return {new_child(first)};
        if (kind <= 2) return movable_ops(*seen, h_.movable, first);
        if (kind == 3) return text_ops(*seen, h_.text);
        const Child& child = known[doc_.pick(known.size())];
        switch (child.type.kind()) {
            case ContainerType::Kind::List:
                return doc_.sequence_ops(at, child.idx, h_.text);
            case ContainerType::Kind::Text:
                return doc_.chance(2) ? text_ops(*seen, child.idx)
                                      : doc_.sequence_ops(at, h_.list, child.idx);
            case ContainerType::Kind::MovableList:
                return movable_ops(*seen, child.idx, first);
            case ContainerType::Kind::Tree:
                return {tree_op_in(*seen, child.idx, first)};
            case ContainerType::Kind::Map:
                return {doc_.chance(4) ? del(child.idx, "m")
                                       : set(child.idx, doc_.chance(2) ? "m" : "n",
                                             static_cast<int64_t>(doc_.pick(3)))};
            default:
                return {inc(child.idx, static_cast<double>(doc_.pick(9)) - 4.0)};
        }
    }

private:
    struct Child {
        ID made;
        ContainerIdx idx;
        ContainerType type;
    };

    NewOp new_child(ID at) {
        static const ContainerType kinds[] = {ContainerType::List, ContainerType::Text,
                                              ContainerType::MovableList, ContainerType::Counter,
                                              ContainerType::Tree};
        const ContainerType type = kinds[doc_.pick(std::size(kinds))];
        NewOp op =
            h_.set_child(h_.map, std::string(1, static_cast<char>('a' + doc_.pick(3))), at, type);
        children_.push_back(
            {at, h_.arena->register_container(ContainerID::normal(at, type)), type});
        return op;
    }

    // An insert (now and then of a new map or text), a delete, a move or a set.
    std::vector<NewOp> movable_ops(DocState& seen, ContainerIdx idx, ID first) {
        const MovableListState* list = state_of<MovableListState>(seen, idx);
        const size_t len = list ? list->len() : 0;
        const size_t kind = doc_.pick(4);
        if (len == 0 || kind == 0) {
            std::vector<VornValue> values;
            for (size_t k = 0, n = 1 + doc_.pick(2); k < n; ++k) {
                if (!doc_.chance(4)) {
                    values.push_back(VornValue::from_i64(static_cast<int64_t>(doc_.pick(100))));
                    continue;
                }
                const ID made{first.peer, first.counter + static_cast<Counter>(k)};
                const ContainerType type =
                    doc_.chance(2) ? ContainerType::Map : ContainerType::Text;
                children_.push_back({made, h_.child(made, idx, type), type});
                values.push_back(VornValue::from_container(ContainerID::normal(made, type)));
            }
            return {{idx, LocalOpContent(
                              LocalOpContent::Insert{std::move(values), doc_.pick(len + 1)})}};
        }
        const size_t from = doc_.pick(len);
        const IdLp elem = *list->element_id_at(from);
        if (kind == 1) {
            const IdFull item =
                list->list().elem(*list->list_item_leaf(list->element_at(from)->pos)).id;
            return {{idx, LocalOpContent(ListOpContent::Delete{
                              {item.id(), DeleteSpan{static_cast<int64_t>(from), 1}}})}};
        }
        if (kind == 2) {
            return {
                {idx, LocalOpContent(ListOpContent::Move{static_cast<uint32_t>(from), elem,
                                                         static_cast<uint32_t>(doc_.pick(len))})}};
        }
        return {{idx, LocalOpContent(ListOpContent::Set{
                          elem, VornValue::from_i64(static_cast<int64_t>(doc_.pick(100)))})}};
    }

    // A style over a range, or a delete of a run of characters.
    std::vector<NewOp> text_ops(DocState& seen, ContainerIdx idx) {
        RichtextState* text = state_of<RichtextState>(seen, idx);
        if (!text) return {};
        richtext::RichtextState& inner = text->built();
        const uint64_t len = inner.len(richtext::PosUnit::Unicode);
        if (len == 0) return {};
        const uint64_t start = doc_.pick(len);
        if (doc_.chance(3)) {
            const std::vector<richtext::EntityRangeWithId> ranges =
                inner.entity_ranges_for_text_range(
                    start, 1 + doc_.pick(std::min<uint64_t>(3, len - start)),
                    richtext::PosUnit::Unicode);
            const richtext::EntityRangeWithId& run = ranges.at(0);
            return {{idx, LocalOpContent(ListOpContent::Delete{
                              {ID{run.peer, run.counter},
                               DeleteSpan{static_cast<int64_t>(run.entity_start),
                                          static_cast<int64_t>(run.len)}}})}};
        }
        const uint64_t end = start + 1 + doc_.pick(len - start);
        const richtext::MarkRange range =
            inner.entity_range_for_mark(start, end, richtext::PosUnit::Unicode);
        const bool bold = doc_.chance(2);
        return {
            {idx, LocalOpContent(ListOpContent::StyleStart{
                      static_cast<uint32_t>(range.start), static_cast<uint32_t>(range.end),
                      InternalString(bold ? "bold" : "link"),
                      bold ? VornValue::from_bool(doc_.chance(3) == false)
                           : VornValue::from_i64(static_cast<int64_t>(doc_.pick(3))),
                      bold ? richtext::testing::kExpandAfter : richtext::testing::kExpandNone})},
            {idx, LocalOpContent(ListOpContent::StyleEnd{})}};
    }

    // A create, a move (never under the node itself as this peer sees the tree) or a delete.
    NewOp tree_op_in(DocState& seen, ContainerIdx idx, ID at) {
        const TreeState* tree = state_of<TreeState>(seen, idx);
        std::vector<TreeID> live;
        if (tree)
            for (const TreeNodeInfo& node : tree->alive_nodes_breadth_first())
                live.push_back(node.id);
        const auto some_parent = [&]() -> std::optional<TreeID> {
            if (live.empty() || doc_.chance(3)) return std::nullopt;
            return live[doc_.pick(live.size())];
        };
        const size_t kind = doc_.pick(3);
        const FractionalIndex position = pos(static_cast<uint8_t>(1 + doc_.pick(250)));
        if (live.empty() || kind == 0) {
            const ContainerIdx meta = h_.child(at, idx);
            children_.push_back({at, meta, ContainerType::Map});
            return tree_op(idx, TreeOp::Kind::Create, TreeID{at.peer, at.counter}, some_parent(),
                           position);
        }
        const TreeID target = live[doc_.pick(live.size())];
        if (kind == 1) {
            std::optional<TreeID> parent = some_parent();
            if (parent &&
                (*parent == target || tree->is_ancestor_of(target, TreeParent::node(*parent))))
                parent.reset();
            return tree_op(idx, TreeOp::Kind::Move, target, parent, position);
        }
        return tree_op(idx, TreeOp::Kind::Delete, target, kDeletedTreeRoot, std::nullopt);
    }

    RandomDoc& doc_;
    DocHistory& h_;
    std::vector<Child> children_;
};

// The roots under their names, each as its deep value.
VornValue doc_value(DocHistory& h, DocState& state) {
    ValueMap roots;
    for (const ContainerIdx idx : {h.map, h.tree, h.counter, h.list, h.text, h.movable})
        roots.emplace(h.arena->idx_to_id(idx)->name().str(), state.get_deep_value_of(idx));
    return VornValue::from_map(std::move(roots));
}

StyledText styled_text(DocHistory& h, DocState& state) {
    RichtextState* text = state_of<RichtextState>(state, h.text);
    return text ? event_apply_test::styled_from_delta(text->built().get_delta()) : StyledText{};
}

// Where an event puts a change: shallower paths first, then roots, then normal containers by
// counter.
std::pair<size_t, int64_t> order_key(const ContainerChange& change) {
    return {change.path.size(),
            change.container.is_root() ? 0 : int64_t{change.container.counter()} + 1};
}

// A version's value and root text as a state checked out from the empty version shows them,
// kept per version.
struct Expected {
    VornValue value;
    StyledText text;
};

// One document state, recording, that walks from version to version.
class Walker {
public:
    explicit Walker(DocHistory& h) : h_(h) { state_.start_recording(); }

    void go(const VersionVector& to) {
        SCOPED_TRACE(debug(at_) + " -> " + debug(to));
        const VornValue before = doc_value(h_, state_);
        StyledText styled = styled_text(h_, state_);
        const Frontiers from = state_.frontiers();
        DiffCalcResult result = h_.diff(calc_, at_, to);
        const Frontiers target = h_.oplog.dag().vv_to_frontiers(to);
        ASSERT_TRUE(state_
                        .apply_diff(DiffBatch{InternalString("walk"), target,
                                              std::move(result.diffs), EventTrigger::Checkout},
                                    result.mode)
                        .has_value());
        at_ = to;
        const Expected& expected = expected_at(to);
        const VornValue after = doc_value(h_, state_);
        EXPECT_TRUE(after == expected.value) << debug(after) << "\n" << debug(expected.value);
        EXPECT_EQ(styled_form(styled_text(h_, state_)), styled_form(expected.text));

        state_.diffs_to_events();
        const std::vector<StateEvent> events = state_.take_events();
        ASSERT_LE(events.size(), 1u);
        VornValue replayed = before;
        if (!events.empty()) {
            const StateEvent& event = events[0];
            EXPECT_EQ(event.from, from);
            EXPECT_EQ(event.to, target);
            EXPECT_EQ(event.trigger, EventTrigger::Checkout);
            for (size_t i = 0; i < event.changes.size(); ++i) {
                const ContainerChange& change = event.changes[i];
                SCOPED_TRACE(debug(change.container));
                ASSERT_FALSE(change.path.empty());
                EXPECT_EQ(change.path.back().container, change.container);
                const PathStep& first = change.path.front();
                EXPECT_TRUE(first.container.is_root());
                EXPECT_EQ(first.key, ChildKey::map_key(first.container.name()));
                if (i > 0) {
                    EXPECT_LE(order_key(event.changes[i - 1]), order_key(change));
                }
                event_apply_test::apply_change(replayed, change);
                if (change.idx == h_.text) {
                    const auto* delta = std::get_if<TextDeltaRope>(&change.diff);
                    ASSERT_NE(delta, nullptr);
                    event_apply_test::apply_text(styled, *delta);
                }
            }
        }
        EXPECT_TRUE(replayed == after) << debug(replayed) << "\n" << debug(after);
        // The root text's styles too, as the events give them.
        EXPECT_EQ(styled_form(styled), styled_form(expected.text));
    }

private:
    const Expected& expected_at(const VersionVector& version) {
        std::vector<std::pair<PeerID, Counter>> key;
        for (const auto& [peer, counter] : version)
            if (counter > 0) key.emplace_back(peer, counter);
        std::sort(key.begin(), key.end());
        auto found = expected_.find(key);
        if (found != expected_.end()) return found->second;
        const std::unique_ptr<DocState> fresh = checkout(h_, version);
        return expected_.emplace(key, Expected{doc_value(h_, *fresh), styled_text(h_, *fresh)})
            .first->second;
    }

    DocHistory& h_;
    DocState state_{h_.arena, h_.oplog.config(), std::make_shared<std::atomic<PeerID>>(8)};
    DiffCalculator calc_{DiffCalculator::RetainMode::Reusable};
    VersionVector at_;
    std::map<std::vector<std::pair<PeerID, Counter>>, Expected> expected_;
};

TEST(DocStateRandom, AnyVersionToAnyOtherAndBackWithItsEvents) {
    // Children that lost their place in their parents are left out of events with a warning.
    const doc_state_test::Warnings warnings;
    for (uint32_t seed = 0; seed < 60; ++seed) {
        SCOPED_TRACE(seed);
        RandomDoc doc(seed);
        doc.more_ops = MoreOps(doc);
        for (int i = 0; i < 80; ++i)
            doc.step();
        Walker walker(doc.h);
        VersionVector at;
        for (int i = 0; i < 40; ++i) {
            const VersionVector to = doc.some_version();
            walker.go(to);
            walker.go(at);
            walker.go(to);
            at = to;
            if (::testing::Test::HasFailure()) return;
        }
        walker.go({});
    }
}

}  // namespace
}  // namespace vorn
