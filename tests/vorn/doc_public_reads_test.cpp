// What the layers above read of a document through its own calls: versions and their vectors,
// the settings, the committed changes with their metadata, the whole value, and the containers
// looked up without stopping the program.
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "doc_test_support.h"
#include "vorn/doc/checkout.h"
#include "vorn/doc/container_access.h"
#include "vorn/doc/export.h"
#include "vorn/doc/import.h"

namespace vorn {
namespace PENLOFT_FILE_LOCAL {

using namespace doc_test;
using richtext::PosUnit;

constexpr PeerID kA = 1;
constexpr PeerID kB = 2;

// The peer is set before any edit, so every operation carries it. The check is not fatal because a
// fatal assertion cannot be used in a function that returns a value.
VornDoc doc_of(PeerID peer) {
    VornDoc doc = auto_doc();
    EXPECT_TRUE(doc.set_peer_id(peer).has_value());
    return doc;
}

// Appends at the end, with length and position in the same unit, then commits. Each character
// takes one counter: "ab" on a new document moves its peer's end from 0 to 2.
void type(const VornDoc& doc, std::string_view text) {
    const TextHandler t = get_text(doc, "t");
    ASSERT_TRUE(t.insert(t.len_in_unit(PosUnit::Unicode), text, PosUnit::Unicode).has_value());
    commit(doc);
}

TEST(DocPublicReads, VersionVectorsFollowTheStateAndTheOpLog) {
    const VornDoc doc = doc_of(kA);
    type(doc, "ab");
    // Frontiers name the last operation, {kA, 1} here, while vectors hold the exclusive end, 2.
    // The conversions below must bridge that difference both ways.
    const Frontiers first = doc.oplog_frontiers();
    type(doc, "cd");

    VersionVector four;
    four.set(kA, 4);
    EXPECT_EQ(doc.oplog_vv(), four);
    EXPECT_EQ(doc.state_vv(), four);

    VersionVector two;
    two.set(kA, 2);
    EXPECT_EQ(doc.frontiers_to_vv(first), two);
    EXPECT_EQ(doc.vv_to_frontiers(two), first);
    // The document holds nothing from kB, so this version cannot be turned into a vector and the
    // answer is none.
    EXPECT_EQ(doc.frontiers_to_vv(Frontiers(ID{kB, 0})), std::nullopt);

    // A checkout moves the state back to "ab" but drops no history, so the two vectors part: 2 for
    // the state, 4 for the op log.
    ASSERT_TRUE(checkout_and_emit(doc, first).has_value());
    EXPECT_EQ(doc.state_vv(), two);
    EXPECT_EQ(doc.oplog_vv(), four);
}

TEST(DocPublicReads, ChangesCarryTheirMessageTimeAndPlaceInCausalOrder) {
    const VornDoc a = doc_of(kA);
    a.set_record_timestamp(true);
    // The checks below count on "x" and "yz" staying two changes although they are committed back
    // to back.
    a.set_change_merge_interval(0);
    type(a, "x");
    const TextHandler t = get_text(a, "t");
    ASSERT_TRUE(t.insert(1, "yz", PosUnit::Unicode).has_value());
    // Committed by hand because `type` attaches no message.
    commit_with(a, set_commit_msg(CommitOptions{}, "second"));

    const VornDoc b = doc_of(kB);
    ASSERT_TRUE(import(b, *export_(a, ExportMode::snapshot())).has_value());
    type(b, "!");

    const std::vector<ChangeMeta> changes = b.changes();
    ASSERT_EQ(changes.size(), 3u);
    EXPECT_EQ(changes[0].id, (ID{kA, 0}));
    EXPECT_EQ(changes[0].message, std::nullopt);
    EXPECT_GT(changes[0].timestamp, 0);
    EXPECT_EQ(changes[1].id, (ID{kA, 1}));
    // Two characters in one insert: this change covers counters 1 and 2 and depends on the "x" at
    // counter 0.
    EXPECT_EQ(changes[1].len, 2u);
    EXPECT_EQ(changes[1].message, "second");
    EXPECT_EQ(changes[1].deps, Frontiers(ID{kA, 0}));
    EXPECT_EQ(changes[2].id, (ID{kB, 0}));
    // The three operations of kA take lamports 0 to 2, and this change follows them all, so it
    // starts at 3.
    EXPECT_EQ(changes[2].lamport, 3);
    // Unstamped, it still never stands before what it follows.
    EXPECT_EQ(changes[2].timestamp, changes[1].timestamp);

    // Any operation inside a change finds the whole change: counter 2 is the last one of the
    // change starting at 1. Counter 3 is one past the end, so there is nothing to find.
    EXPECT_EQ(b.change_at(ID{kA, 2}), changes[1]);
    EXPECT_EQ(b.change_at(ID{kA, 3}), std::nullopt);
}

TEST(DocPublicReads, TheTextStyleConfigurationDecidesWhichKeysMark) {
    const VornDoc doc = doc_of(kA);
    type(doc, "abc");
    const TextHandler t = get_text(doc, "t");
    // A key without a configured style is refused with an error.
    EXPECT_FALSE(t.mark(0, 1, "shout", VornValue::from_bool(true), PosUnit::Unicode).has_value());

    // Extends the default styles, so the new key is added to them.
    StyleConfigMap config = StyleConfigMap::default_rich_text();
    config.insert(InternalString("shout"), ExpandType::After);
    doc.config_text_style(std::move(config));
    // The same handler now succeeds, so the configuration is looked up when marking and not fixed
    // when the handler is made.
    EXPECT_TRUE(t.mark(0, 1, "shout", VornValue::from_bool(true), PosUnit::Unicode).has_value());
}

TEST(DocPublicReads, TheWholeValueHoldsEveryRootWithContent) {
    const VornDoc doc = doc_of(kA);
    type(doc, "hi");
    ASSERT_TRUE(get_map(doc, "m").insert("k", VornValue::from_i64(7)).has_value());
    (void)get_list(doc, "only looked at");
    commit(doc);

    // The expected value has no entry for the list: looking a root up without writing to it must
    // not make it show.
    ValueMap map;
    map.insert_or_assign("k", VornValue::from_i64(7));
    ValueMap roots;
    roots.insert_or_assign("t", VornValue::from_str("hi"));
    roots.insert_or_assign("m", VornValue::from_map(map));
    EXPECT_EQ(doc.get_deep_value(), VornValue::from_map(roots));

    const VornDoc copy = doc_of(kB);
    ASSERT_TRUE(import(copy, *export_(doc, ExportMode::snapshot())).has_value());
    EXPECT_EQ(copy.get_deep_value(), doc.get_deep_value());
}

TEST(DocPublicReads, TryGettersAnswerNoneWhereTheGettersWouldStop) {
    const VornDoc doc = doc_of(kA);
    Result<Handler, VornError> inserted =
        get_map(doc, "m").insert_container("c", Handler::new_detached(ContainerType::Text));
    ASSERT_TRUE(inserted.has_value());
    // The id comes from the returned handler, which is the attached child; the one passed in was
    // detached.
    const ContainerID child = inserted->id();
    commit(doc);
    // An id made by kB, from whom this document has no operations.
    const ContainerID unknown = ContainerID::normal(kB, 5, ContainerType::Text);

    // Roots are addressed by name and kind, so one name answers for every kind without anything
    // having been written there.
    EXPECT_TRUE(try_get_text(doc, "any root").has_value());
    EXPECT_TRUE(try_get_list(doc, "any root").has_value());
    EXPECT_TRUE(try_get_movable_list(doc, "any root").has_value());
    EXPECT_TRUE(try_get_counter(doc, "any root").has_value());
    EXPECT_TRUE(try_get_tree(doc, "any root").has_value());
    EXPECT_TRUE(try_get_map(doc, "any root").has_value());
    EXPECT_TRUE(try_get_text(doc, child).has_value());
    // The child exists but is a text, so asking for a map gives none, the same answer as for an id
    // the document does not know.
    EXPECT_FALSE(try_get_map(doc, child).has_value());
    EXPECT_FALSE(try_get_text(doc, unknown).has_value());
    EXPECT_FALSE(get_container(doc, unknown).has_value());
    EXPECT_EQ(get_container(doc, child)->id(), child);
}

}  // namespace
}  // namespace vorn
