// The public form of document events: each internal diff kind converted item by item, child
// containers turned into attached handlers, and events keeping their order, origin and flags.
#include "vorn/doc/doc_event.h"
#include "vorn/doc/document_record.h"

#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "doc_test_support.h"

namespace vorn {
namespace PENLOFT_FILE_LOCAL {

using namespace doc_test;
using event::ContainerDiffView;
using event::Diff;
using event::diff_to_public;
using event::DocEvent;
using event::ListDelete;
using event::ListInsert;
using event::ListRetain;
using event::to_public_event;
using event::TreeChange;
using event::UnknownChange;

StyleMap bold() {
    return StyleMap{{"bold", VornValue::from_bool(true)}};
}

// With the default empty styles the item still carries a TextMeta, and the conversion is expected
// to turn that into absent attributes.
TextDeltaItem text_retain(uint64_t len, StyleMap styles = {}) {
    return TextDeltaItem::retain(len, TextMeta{std::move(styles)});
}

// One item can insert and delete together: an empty text leaves a pure delete, and a `deleted` of
// 0 leaves a pure insert.
TextDeltaItem text_replace(std::string_view text, uint64_t deleted, StyleMap styles = {}) {
    return TextDeltaItem::insert(StringSlice::owned(text), TextMeta{std::move(styles)}, deleted);
}

// Runs the items through the same entry point as the other diff kinds. If the result held another
// alternative, std::get would throw and fail the test.
std::vector<TextDelta> text_of(std::vector<TextDeltaItem> items, const VornDoc& doc) {
    Diff diff = diff_to_public(ResolvedDiff(TextDeltaRope::from_items(std::move(items))), doc);
    return std::get<std::vector<TextDelta>>(diff);
}

// One internal replace can become two public items, the insert first and the delete after it,
// while a side with nothing in it yields no item.
TEST(PublicDiff, TextItemsBecomeRetainInsertDelete) {
    const VornDoc doc = auto_doc();
    struct Case {
        const char* name;
        std::vector<TextDeltaItem> items;
        std::vector<TextDelta> expected;
    };
    // In the fourth case the delete of 3 is the item's own count, carried over next to the
    // inserted text and its styles. The styles stay with the insert; a delete has none.
    const Case cases[] = {
        {"retain without styles has absent attributes",
         {text_retain(4)},
         {TextDeltaRetain{4, std::nullopt}}},
        {"retain with styles keeps them", {text_retain(2, bold())}, {TextDeltaRetain{2, bold()}}},
        {"empty text that deletes gives only a delete", {text_replace("", 5)}, {TextDeltaDelete{5}}},
        {"insert then delete of one replace",
         {text_retain(1), text_replace("hé", 3, bold())},
         {TextDeltaRetain{1, std::nullopt}, TextDeltaInsert{"hé", bold()}, TextDeltaDelete{3}}},
        {"plain insert", {text_replace("abc", 0)}, {TextDeltaInsert{"abc", std::nullopt}}},
    };
    for (const Case& c : cases) {
        // The name goes into the failure message, since all cases share this one assertion.
        EXPECT_EQ(text_of(c.items, doc), c.expected) << c.name;
    }
}

// Consecutive integers, so numbers(8, 4) gives 8, 9, 10, 11 and continues numbers(0, 8) without a
// gap.
std::vector<VornValue> numbers(int64_t from, int64_t count) {
    std::vector<VornValue> values;
    for (int64_t i = 0; i < count; ++i)
        values.push_back(VornValue::from_i64(from + i));
    return values;
}

// Builds a single item from the first run only, so the values passed must fit in one run. This is
// why the twelve-value case below makes two items, of 8 and 4, instead of one call with twelve
// values.
ListDeltaItem<VornValue> list_replace(std::vector<VornValue> values, uint64_t deleted,
                                      bool from_move = false) {
    std::vector<ListValueRun<VornValue>> runs = list_values_to_delta_runs<VornValue>(values);
    // A delete-only item has no values and therefore may have no runs; calling front() on an empty
    // vector would be undefined, so an empty run stands in.
    ListValueRun<VornValue> run = runs.empty() ? ListValueRun<VornValue>{} : runs.front();
    return ListDeltaItem<VornValue>::insert(run, ListDeltaMeta{from_move}, deleted);
}

// "I3" for an insert of three values, "I3m" when it comes by a move, "D2", "R1".
std::vector<std::string> shape_of(const std::vector<event::ListDeltaItem>& items) {
    // Records the kind and size of each item but not the values, which the test on value order
    // checks separately.
    std::vector<std::string> out;
    for (const event::ListDeltaItem& item : items) {
        if (const auto* insert = std::get_if<ListInsert>(&item)) {
            out.push_back(
                fmt::format("I{}{}", insert->insert.size(), insert->from_move ? "m" : ""));
        } else if (const auto* del = std::get_if<ListDelete>(&item)) {
            out.push_back(fmt::format("D{}", del->delete_));
        } else {
            // The last alternative is fetched with std::get, so an item that is none of the three
            // kinds would throw instead of being passed off as a retain.
            out.push_back(fmt::format("R{}", std::get<ListRetain>(item).retain));
        }
    }
    return out;
}

// Each internal item is converted by itself. Two neighbouring inserts stay "I8", "I4" and do not
// become "I12", and a replace gives its insert before its delete.
TEST(PublicDiff, ListItemsAreNeverMerged) {
    const VornDoc doc = auto_doc();
    struct Case {
        const char* name;
        std::vector<ListDeltaItem<VornValue>> items;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"three values replacing two", {list_replace(numbers(0, 3), 2)}, {"I3", "D2"}},
        {"delete only", {ListDeltaItem<VornValue>::retain(1), list_replace({}, 4)}, {"R1", "D4"}},
        {"twelve values as runs of 8 and 4",
         {list_replace(numbers(0, 8), 0), list_replace(numbers(8, 4), 0)},
         {"I8", "I4"}},
        {"a move keeps its mark", {list_replace(numbers(0, 1), 0, true)}, {"I1m"}},
    };
    for (const Case& c : cases) {
        Diff diff =
            diff_to_public(ResolvedDiff(ListDeltaRope<VornValue>::from_items(c.items)), doc);
        EXPECT_EQ(shape_of(std::get<std::vector<event::ListDeltaItem>>(diff)), c.expected)
            << c.name;
    }
}

TEST(PublicDiff, ListValuesKeepTheirOrderAndChildContainersBecomeAttachedHandlers) {
    const VornDoc doc = auto_doc();
    const ContainerID text = ContainerID::normal(7, 1, ContainerType::Text);
    const ContainerID tree = ContainerID::normal(7, 2, ContainerType::Tree);
    // A reference one level down, inside a list value, to contrast with the same text container
    // given directly as an element.
    const VornValue ref_value = VornValue::from_list({VornValue::from_container(text)});
    Diff diff = diff_to_public(ResolvedDiff(ListDeltaRope<VornValue>::from_items({list_replace(
                                   {VornValue::from_i64(1), VornValue::from_container(text),
                                    VornValue::from_container(tree), ref_value},
                                   0)})),
                               doc);
    const auto& items = std::get<std::vector<event::ListDeltaItem>>(diff);
    // These are ASSERTs because the lines after them index into the vectors; going on with a
    // shorter one would read out of bounds.
    ASSERT_EQ(items.size(), 1u);
    const std::vector<VornItem>& inserted = std::get<ListInsert>(items[0]).insert;
    ASSERT_EQ(inserted.size(), 4u);
    EXPECT_EQ(std::get<VornValue>(inserted[0]), VornValue::from_i64(1));
    // Positions 1 and 2 hold the direct references; 0 and 3 are checked as plain values outside
    // the loop.
    const struct {
        size_t at;
        ContainerID id;
        VornContainer::Kind kind;
    } children[] = {{1, text, VornContainer::Kind::Text}, {2, tree, VornContainer::Kind::Tree}};
    for (const auto& child : children) {
        // Throws if the element was left as a plain value, so this line already shows that the
        // reference was turned into a container.
        const VornContainer& handle = std::get<VornContainer>(inserted[child.at]);
        EXPECT_EQ(handle.id(), child.id);
        EXPECT_EQ(handle.kind(), child.kind);
        // The kind is checked twice, once on the public wrapper and once on the handler inside it,
        // against the type that the id itself carries.
        EXPECT_EQ(handle.handler().container_type(), child.id.container_type());
        // Attached to this document, under the arena's index of the id.
        EXPECT_EQ(doc->arena->id_to_idx(child.id).has_value(), true);
    }
    // Only a top-level reference names a child; nested ones are plain data.
    EXPECT_EQ(std::get<VornValue>(inserted[3]), ref_value);
}

TEST(PublicDiff, MapUpdatesAreKeyedByTextWithDeletionsAbsent) {
    const VornDoc doc = auto_doc();
    const ContainerID child = ContainerID::normal(3, 0, ContainerType::Map);
    ResolvedMapDelta delta;
    // The absent value marks a deletion. The three entries cover the three outcomes: a deleted
    // key, a child container and a plain value.
    delta.updated.emplace(InternalString("gone"), ResolvedMapValue{std::nullopt, IdLp{1, 3}});
    delta.updated.emplace(InternalString("child"),
                          ResolvedMapValue{VornValue::from_container(child), IdLp{2, 3}});
    delta.updated.emplace(InternalString("a longer key"),
                          ResolvedMapValue{VornValue::from_double(3.5), IdLp{3, 3}});
    Diff diff = diff_to_public(ResolvedDiff(delta), doc);
    const event::MapDelta& map = std::get<event::MapDelta>(diff);
    // A count of three shows that the deleted key stays in the public map as an entry without a
    // value; leaving it out would hide the deletion from a subscriber.
    ASSERT_EQ(map.updated.size(), 3u);
    EXPECT_FALSE(map.updated.at("gone").has_value());
    const VornContainer& handle = std::get<VornContainer>(*map.updated.at("child"));
    EXPECT_EQ(handle.kind(), VornContainer::Kind::Map);
    EXPECT_EQ(handle.id(), child);
    // Asserted rather than expected, because the next check dereferences the pointer.
    ASSERT_NE(handle.handler().as_map(), nullptr);
    EXPECT_TRUE(handle.handler().as_map()->is_attached());
    EXPECT_EQ(std::get<VornValue>(*map.updated.at("a longer key")), VornValue::from_double(3.5));
}

TEST(PublicDiff, TreeIsBorrowedCounterAndUnknownCarriedOver) {
    const VornDoc doc = auto_doc();
    // Kept in a named variable because the public form borrows it: the TreeChange points into this
    // object, so it has to outlive public_tree. A temporary passed here would leave the reference
    // dangling.
    const ResolvedDiff tree =
        TreeDiff{{TreeDiffItem{TreeID{1, 2}, TreeDiffAction::Delete{TreeParent::root(), 0}}}};
    Diff public_tree = diff_to_public(tree, doc);
    const TreeChange& change = std::get<TreeChange>(public_tree);
    EXPECT_TRUE(change.is_borrowed());
    // Comparing addresses, not contents, is what proves that the tree diff was not copied.
    EXPECT_EQ(&change.get(), &std::get<TreeDiff>(tree));

    // A temporary is fine for these two kinds, as the result is read before the full expression
    // ends.
    EXPECT_EQ(std::get<double>(diff_to_public(ResolvedDiff(CounterDiff{2.5}), doc)), 2.5);
    EXPECT_TRUE(
        std::holds_alternative<UnknownChange>(diff_to_public(ResolvedDiff(UnknownDiff{}), doc)));

    // The owning form holds its own TreeDiff, so it equals the source by value while reporting
    // that it is not borrowed.
    const TreeChange owned = TreeChange::owned(std::get<TreeDiff>(tree));
    EXPECT_FALSE(owned.is_borrowed());
    EXPECT_EQ(owned.get(), std::get<TreeDiff>(tree));
}

// Supplies counter changes for building events by hand. A counter diff is a single number, which
// makes it easy to tell which change ended up in which entry.
class PublicEventTest : public ::testing::Test {
protected:
    // Registers the id in the document's arena to get the index the change needs. The path has
    // exactly one step, and the unknown flag is true only for ids of type unknown(9), whatever the
    // diff holds.
    ContainerChange counter_change(ContainerID id, double amount) {
        return ContainerChange{id,
                               CounterDiff{amount},
                               {PathStep{id, ChildKey::map_key(InternalString("k"))}},
                               doc->arena->register_container(id),
                               id.container_type() == ContainerType::unknown(9)};
    }

    // GoogleTest builds a new fixture for every test, so the tests do not share a document.
    VornDoc doc = auto_doc();
};

TEST_F(PublicEventTest, EntriesKeepTheDeliveredOrderIdsPathsAndUnknownFlag) {
    // Must live as long as the public event, whose entries point at the ids and paths inside these
    // changes.
    StateEvent state;
    state.origin = InternalString("origin");
    state.trigger = EventTrigger::Import;
    const ContainerID a = ContainerID::new_root("a", ContainerType::Counter);
    const ContainerID b = ContainerID::normal(1, 0, ContainerType::unknown(9));
    // The amounts 1, 2, 3 number the changes in the event's order, so the reversed delivery must
    // read 3, 2, 1. Container a appears twice on purpose, and its two changes must stay separate
    // entries. The vector must not grow after this, as `delivered` holds pointers into it.
    state.changes = {counter_change(a, 1), counter_change(b, 2), counter_change(a, 3)};
    // Delivered out of the event's own order: the view keeps the delivery's.
    const std::vector<const ContainerChange*> delivered{&state.changes[2], &state.changes[1],
                                                        &state.changes[0]};
    const std::optional<ContainerID> target = a;
    const DocEvent out = to_public_event(SubscriberEvent{target, delivered, state}, doc);
    EXPECT_EQ(out.target, target);
    EXPECT_EQ(out.origin, "origin");
    EXPECT_EQ(out.trigger, EventTrigger::Import);
    // The loop below indexes three entries, so a wrong count has to stop the test here.
    ASSERT_EQ(out.container_diffs.size(), 3u);
    const double amounts[] = {3, 2, 1};
    for (size_t i = 0; i < 3; ++i) {
        const ContainerDiffView& view = out.container_diffs[i];
        // Pointer equality shows that the id is borrowed from the delivered change; the path's
        // data pointer is compared for the same reason.
        EXPECT_EQ(view.id, &delivered[i]->container);
        EXPECT_EQ(view.path.data(), delivered[i]->path.data());
        EXPECT_EQ(view.path.size(), 1u);
        EXPECT_EQ(std::get<double>(view.diff), amounts[i]);
        // Only the middle entry is container b, the one with the unknown type; reversing three
        // entries leaves it in the middle.
        EXPECT_EQ(view.is_unknown_kind, i == 1) << i;
    }
}

TEST_F(PublicEventTest, OriginsOfEveryLengthComeOutUnchangedAndEmptyEventsStayFilled) {
    // The origins have 0, 7, 8 and 25 characters, so an empty text, two neighbouring short lengths
    // and a clearly longer one are all covered.
    for (const char* origin : {"", "sevenby", "eightbyt", "a much longer origin text"}) {
        StateEvent state;
        state.origin = InternalString(origin);
        state.trigger = EventTrigger::Checkout;
        // An event without a target and without delivered changes must still carry its origin and
        // trigger.
        const std::optional<ContainerID> none;
        const DocEvent out = to_public_event(SubscriberEvent{none, {}, state}, doc);
        EXPECT_EQ(out.origin, origin);
        EXPECT_EQ(out.trigger, EventTrigger::Checkout);
        EXPECT_FALSE(out.target.has_value());
        EXPECT_TRUE(out.container_diffs.empty());
        // A capacity of zero shows that no storage was reserved for the entries when there is
        // nothing to convert.
        EXPECT_EQ(out.container_diffs.capacity(), 0u) << origin;
    }
}

}  // namespace
}  // namespace vorn
