// The document model's commits and root lookups, map writes through the automatic
// transaction, map entries as public items, and times read from values.
#include <chrono>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "doc_test_support.h"
#include "vorn/doc/commit.h"
#include "vorn/doc/container_access.h"
#include "vorn/doc/document_record.h"
#include "vorn/doc/value_time.h"
#include "vorn/doc/vorn_container.h"

namespace vorn {
namespace PENLOFT_FILE_LOCAL {

using namespace doc_test;

// The guard from lock() lives only for this expression, so the caller can commit or write right
// after it.
bool txn_open(const VornDoc& doc) {
    return doc->txn->lock()->has_value();
}

TEST(ModelCommits, CommitNowRecordsTheChangeAndReopensTheTransaction) {
    const VornDoc doc = auto_doc();
    ASSERT_TRUE(get_counter(doc, "c").increment(2).has_value());
    // commit_now gives nullopt after recording a change as well as when there is nothing to
    // commit, so the result alone does not tell the two apart. The checks below look at the change
    // and the transaction instead.
    EXPECT_EQ(commit_now(doc), std::nullopt);
    // The increment is this peer's first operation, so it sits at counter 0.
    EXPECT_TRUE(change_at(doc, ID{doc.peer_id(), 0}).has_value());
    EXPECT_TRUE(txn_open(doc));
    EXPECT_EQ(doc.pending_txn_len(), 0u);
    // An empty transaction's settings are not carried by this commit.
    doc.set_txn_options(set_commit_origin(CommitOptions{}, "kept?"));
    EXPECT_EQ(commit_now(doc), std::nullopt);
    // Both dereferences rely on commit_now having opened a new transaction; the slot would be
    // empty otherwise.
    EXPECT_EQ((*doc->txn->lock())->origin().as_str(), "");
}

// The counterpart of the case above: commit_and_renew also finds nothing to commit, but hands
// origin, message and timestamp to the transaction it opens.
TEST(ModelCommits, CommitAndRenewCarriesAnEmptyTransactionsSettings) {
    const VornDoc doc = auto_doc();
    CommitOptions options = set_commit_msg(set_commit_origin(CommitOptions{}, "import"), "note");
    options.timestamp = 42;
    doc.set_txn_options(options);
    commit_and_renew(doc);
    // The guard stays in slot until the test ends, so calls that lock the transaction themselves
    // belong before this line.
    auto slot = doc->txn->lock();
    ASSERT_TRUE(slot->has_value());
    EXPECT_EQ((*slot)->origin().as_str(), "import");
    // The message comes as a pointer, so it is tested before the next line reads through it.
    ASSERT_NE((*slot)->commit_msg(), nullptr);
    EXPECT_EQ(*(*slot)->commit_msg(), "note");
    EXPECT_EQ((*slot)->timestamp(), 42);
}

// new_doc starts without automatic commit. Both commit calls must then leave the transaction slot
// empty and the log without a frontier, rather than open a transaction nobody asked for.
TEST(ModelCommits, WithoutAutomaticCommitNothingIsCommittedOrOpened) {
    const VornDoc doc = VornDoc::new_doc();
    commit_and_renew(doc);
    EXPECT_EQ(commit_now(doc), std::nullopt);
    EXPECT_FALSE(txn_open(doc));
    EXPECT_TRUE(doc.oplog_frontiers().empty());
}

TEST(RootLookups, RootsComeBackAttachedAndTheSameEachTime) {
    const VornDoc doc = auto_doc();
    const std::optional<TreeHandler> tree = try_get_tree(doc, "penloft");
    ASSERT_TRUE(tree.has_value());
    EXPECT_EQ(tree->id(), ContainerID::new_root("penloft", ContainerType::Tree));
    const std::optional<MapHandler> comments = try_get_map(doc, "comments");
    ASSERT_TRUE(comments.has_value());
    EXPECT_EQ(comments->id(), ContainerID::new_root("comments", ContainerType::Map));
    // Their empty states exist now.
    EXPECT_TRUE(doc->state->lock()->container_exists(tree->id()));
    EXPECT_TRUE(doc->state->lock()->container_exists(comments->id()));

    const std::optional<MapHandler> again = try_get_map(doc, "comments");
    ASSERT_TRUE(again.has_value());
    // The two handlers are separate objects, so sameness is shown by the container index that both
    // hold.
    EXPECT_EQ((*again->inner_state())->idx, (*comments->inner_state())->idx);
    EXPECT_EQ(try_get_tree(doc, "penloft")->id(), tree->id());
}

TEST(MapWrites, AnAttachedWriteOpensTheAutomaticTransactionAndEqualValuesRecordNothing) {
    const VornDoc doc = VornDoc::new_doc();
    const MapHandler comments = *try_get_map(doc, "comments");
    // Looking up a root creates its state but does not open a transaction; only the insert below
    // does.
    EXPECT_FALSE(txn_open(doc));
    ASSERT_TRUE(comments.insert("body", VornValue::from_str("text")).has_value());
    // The first attached write has switched automatic commit on for a document that began without
    // it.
    EXPECT_TRUE(doc.auto_commit());
    EXPECT_EQ(doc.pending_txn_len(), 1u);
    // Writing the value already there succeeds yet adds no operation, so the pending length stays
    // at 1.
    ASSERT_TRUE(comments.insert("body", VornValue::from_str("text")).has_value());
    EXPECT_EQ(doc.pending_txn_len(), 1u);

    // A detached map belongs to no document and needs no transaction: writes go to its own
    // content, where the later value replaces the earlier one.
    const VornMap detached = new_detached_map();
    ASSERT_TRUE(detached.handler().insert("k", VornValue::from_i64(1)).has_value());
    ASSERT_TRUE(detached.handler().insert("k", VornValue::from_i64(2)).has_value());
    EXPECT_EQ(std::get<VornValue>(*detached.get("k")), VornValue::from_i64(2));
}

TEST(PublicMap, EntriesComeBackAsValuesOrHandlesOfTheirKind) {
    const VornDoc doc = auto_doc();
    const VornMap map(get_map(doc, "m"));
    ASSERT_TRUE(map.handler().insert("n", VornValue::from_double(3.5)).has_value());
    // The list goes in detached. The returned handler, not the one passed in, carries the ID that
    // the map entry is compared with below.
    const Result<Handler, VornError> list =
        map.handler().insert_container("l", ListHandler::new_detached());
    ASSERT_TRUE(list.has_value());

    EXPECT_FALSE(map.get("missing").has_value());
    EXPECT_EQ(std::get<VornValue>(*map.get("n")), VornValue::from_double(3.5));
    const std::optional<VornItem> entry = map.get("l");
    ASSERT_TRUE(entry.has_value());
    // std::get throws when the item holds a plain value, so a wrong kind fails the test here.
    const VornContainer& handle = std::get<VornContainer>(*entry);
    EXPECT_EQ(handle.kind(), VornContainer::Kind::List);
    EXPECT_EQ(handle.id(), list->id());
    ASSERT_NE(handle.handler().as_list(), nullptr);
    EXPECT_TRUE(handle.handler().as_list()->is_attached());

    EXPECT_FALSE(new_detached_map().get("n").has_value());
    EXPECT_FALSE(new_detached_map().handler().is_attached());
}

// The public kinds are listed in another order than the handlers' own.
TEST(PublicMap, HandleKindsFollowTheContainerTypeByName) {
    const VornDoc doc = auto_doc();
    const struct {
        ContainerType type;
        VornContainer::Kind kind;
    } cases[] = {
        {ContainerType::Text, VornContainer::Kind::Text},
        {ContainerType::Map, VornContainer::Kind::Map},
        {ContainerType::List, VornContainer::Kind::List},
        {ContainerType::MovableList, VornContainer::Kind::MovableList},
        {ContainerType::Tree, VornContainer::Kind::Tree},
        {ContainerType::Counter, VornContainer::Kind::Counter},
        {ContainerType::unknown(7), VornContainer::Kind::Unknown},
    };
    for (const auto& c : cases) {
        const ContainerID id = ContainerID::normal(4, 0, c.type);
        // No operation creates this container in the document; the item gets its kind from the
        // type in the ID alone.
        const VornItem item = to_item(ValueOrHandler(Handler::new_attached(id, doc)));
        const VornContainer& handle = std::get<VornContainer>(item);
        EXPECT_EQ(handle.kind(), c.kind) << debug(c.type);
        EXPECT_EQ(handle.id(), id);
    }
    EXPECT_EQ(std::get<VornValue>(to_item(ValueOrHandler(VornValue::from_i64(1)))),
              VornValue::from_i64(1));
}

// The mark runs from 0 up to but not including 2, so "abc" splits into "ab" with the style and "c"
// without. An empty text gives no runs at all, not one empty run.
TEST(PublicText, StyledRunsAreTheTextsInsertsInOrder) {
    const VornDoc doc = auto_doc();
    const VornText text(get_text(doc, "t"));
    EXPECT_TRUE(text.styled_runs().empty());
    ASSERT_TRUE(text.handler().insert(0, "abc", TextHandler::PosUnit::Unicode).has_value());
    ASSERT_TRUE(text.handler()
                    .mark(0, 2, "bold", VornValue::from_bool(true), TextHandler::PosUnit::Unicode)
                    .has_value());
    StyleMap bold;
    bold.emplace("bold", VornValue::from_bool(true));
    EXPECT_EQ(text.styled_runs(),
              (std::vector<TextDelta>{TextDeltaInsert{"ab", bold}, TextDeltaInsert{"c", {}}}));
}

TEST(PublicTree, MovesAreTheHandlersAndKeysReadAsHexText) {
    const VornDoc doc = auto_doc();
    // The same steps run on a tree in a document and on a detached one, as the public tree must
    // behave alike over both.
    for (const TreeHandler& handler : {get_tree(doc, "t"), TreeHandler::new_detached()}) {
        SCOPED_TRACE(handler.is_attached() ? "attached" : "detached");
        const VornTree tree(handler);
        const TreeID a = *handler.create_at(TreeParent::root(), 0);
        const TreeID b = *handler.create_at(TreeParent::root(), 1);
        // The order starts as a, b. Moving b before a gives b, a, and moving it after a restores
        // a, b.
        ASSERT_TRUE(tree.move_before(b, a).has_value());
        EXPECT_EQ(handler.children(TreeParent::root()), (std::vector<TreeID>{b, a}));
        ASSERT_TRUE(tree.move_after(b, a).has_value());
        EXPECT_EQ(handler.children(TreeParent::root()), (std::vector<TreeID>{a, b}));
        // Errors are the handler's own.
        const TreeID missing{77, 7};
        EXPECT_EQ(tree.move_before(missing, a).error(), handler.move_before(missing, a).error());
        EXPECT_FALSE(tree.fractional_index_text(missing).has_value());
        const std::optional<std::string> key = tree.fractional_index_text(a);
        ASSERT_TRUE(key.has_value());
        EXPECT_EQ(*key, to_string(*handler.get_position(a)));
    }
    // Two upper-case digits per byte: 0x0A prints as "0A" with its zero, otherwise different keys
    // could read the same.
    EXPECT_EQ(to_string(FractionalIndex::from_key_bytes(Bytes{0x80, 0x0A})), "800A");
    EXPECT_EQ(VornTree(TreeHandler::new_detached()).fractional_index_text(TreeID{1, 1}),
              std::nullopt);
}

TEST(ValueTime, Rfc3339TextsGiveTheirInstantInUtc) {
    using namespace std::chrono;
    // Builds the expected instant from calendar parts as UTC, apart from the parser under test.
    const auto at = [](int y, unsigned m, unsigned d, int h, int min, int s) {
        return UtcTime(sys_days(year(y) / month(m) / day(d))) + hours(h) + minutes(min) +
               seconds(s);
    };
    struct Case {
        const char* text;
        std::optional<UtcTime> expected;
    };
    // The offset is subtracted: 10:00 at +02:00 is 08:00 UTC, and 23:30 at -01:00 is 00:30 on the
    // next day. "T", "t" or a space may part date and time, and "z" works like "Z". Refused are a
    // text without an offset, 29 February outside a leap year, hour 24, a dot without digits, a
    // one-digit month and anything after the offset.
    const Case cases[] = {
        {"2024-05-01T10:00:00+02:00", at(2024, 5, 1, 8, 0, 0)},
        {"2024-05-01 10:00:00Z", at(2024, 5, 1, 10, 0, 0)},
        {"2024-05-01t23:30:00-01:00", at(2024, 5, 2, 0, 30, 0)},
        {"2024-05-01T10:00:00.25z", at(2024, 5, 1, 10, 0, 0) + milliseconds(250)},
        {"2024-02-29T00:00:00Z", at(2024, 2, 29, 0, 0, 0)},
        {"2023-02-29T00:00:00Z", std::nullopt},
        {"2024-05-01T10:00:00", std::nullopt},
        {"2024-05-01T24:00:00Z", std::nullopt},
        {"2024-05-01T10:00:00.Z", std::nullopt},
        {"2024-05-01T10:00:00Z ", std::nullopt},
        {"2024-5-01T10:00:00Z", std::nullopt},
        {"2024-05-01X10:00:00Z", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(time_of_value(VornValue::from_str(c.text)), c.expected) << c.text;
    }
    // Only texts are read as times; a number that looks like a date is not.
    EXPECT_EQ(time_of_value(VornValue::from_i64(20240501)), std::nullopt);
}

}  // namespace
}  // namespace vorn
