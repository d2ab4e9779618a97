// Snapshots of a past version: the history up to the version and the state at it, loaded as a
// copy of the document as it stood; the document left where it was, also when the way back
// fails; versions the document does not hold.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "doc_test_support.h"
#include "snapshot_test_support.h"
#include "vorn/doc/checkout.h"
#include "vorn/doc/snapshot_export.h"

namespace vorn {
namespace PENLOFT_FILE_LOCAL {

using namespace snapshot_test;

class ThreeRounds : public ::testing::Test {
protected:
    void SetUp() override {
        for (int round = 0; round < 3; ++round) {
            edit_every_kind(source, round);
            versions.push_back(source.oplog_frontiers());
            vvs.push_back(vv_of(source));
        }
    }

    // The document as it stood at round `i`, read by checking a copy out there.
    AllValues values_at(size_t i) {
        const VornDoc copy = peer_doc(B);
        EXPECT_TRUE(import(copy, snapshot_of(source)));
        EXPECT_TRUE(checkout_and_emit(copy, versions[i]).has_value());
        return all_values(copy);
    }

    VornDoc source = peer_doc(A);
    std::vector<Frontiers> versions;
    std::vector<VersionVector> vvs;
};

TEST_F(ThreeRounds, ALoadedSnapshotIsTheDocumentAtThatVersion) {
    for (size_t i = 0; i < versions.size(); ++i) {
        SCOPED_TRACE(i);
        const AllValues expected = values_at(i);
        const VornDoc copy = peer_doc(B);
        ASSERT_TRUE(import(copy, snapshot_at(source, versions[i])));
        EXPECT_EQ(vv_of(copy), vvs[i]);
        EXPECT_EQ(copy.oplog_frontiers(), versions[i]);
        EXPECT_EQ(copy.state_frontiers(), versions[i]);
        EXPECT_FALSE(copy.is_detached());
        EXPECT_EQ(all_values(copy), expected);
    }
}

TEST_F(ThreeRounds, TheDocumentStaysWhereItWasAndHearsNothing) {
    struct Case {
        const char* name;
        bool detached_at_first;
    };
    for (const Case c : {Case{"attached", false}, Case{"detached at the first round", true}}) {
        SCOPED_TRACE(c.name);
        if (c.detached_at_first) {
            ASSERT_TRUE(checkout_and_emit(source, versions[0]).has_value());
        }
        const Frontiers shown = source.state_frontiers();
        const AllValues before = all_values(source);
        doc_test::EventLog log(source);
        (void)snapshot_at(source, versions[1]);
        EXPECT_TRUE(log.events.empty());
        EXPECT_EQ(source.is_detached(), c.detached_at_first);
        EXPECT_EQ(source.state_frontiers(), shown);
        EXPECT_EQ(all_values(source), before);
    }
}

TEST_F(ThreeRounds, ADocumentDetachedAtItsLatestVersionStaysDetached) {
    detach(source);
    (void)snapshot_at(source, versions[2]);
    EXPECT_TRUE(source.is_detached());
    (void)snapshot_at(source, versions[0]);
    EXPECT_TRUE(source.is_detached());
    EXPECT_EQ(source.state_frontiers(), versions[2]);
}

TEST_F(ThreeRounds, VersionsTheDocumentDoesNotHoldAreNotFound) {
    const Counter next = vvs.back().get_or_zero(A);
    struct Case {
        const char* name;
        Frontiers version;
    };
    const std::vector<Case> cases = {
        {"a counter not yet reached", Frontiers(ID{A, next})},
        {"an unknown peer", Frontiers(ID{999, 0})},
        {"a negative counter", Frontiers(ID{A, -1})},
    };
    const AllValues before = all_values(source);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = export_(source, ExportMode{ExportMode::SnapshotAt{c.version}});
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error(),
                  VornEncodeError(VornEncodeError::FrontiersNotFound{debug(c.version)}));
        EXPECT_EQ(result.error().message(),
                  "The frontiers are not found in this doc: " + debug(c.version));
        EXPECT_FALSE(source.is_detached());
        EXPECT_EQ(all_values(source), before);
    }
}

TEST(SnapshotAt, AChangeStraddlingTheVersionIsCut) {
    const VornDoc source = peer_doc(A);
    const TextHandler text = get_text(source, "t");
    ASSERT_TRUE(text.insert(0, "abcdefghij", PosUnit::Unicode));
    commit_with(source, CommitOptions{});
    const VornDoc copy = peer_doc(B);
    ASSERT_TRUE(import(copy, snapshot_at(source, Frontiers(ID{A, 4}))));
    EXPECT_EQ(vv_of(copy).get_or_zero(A), 5);
    EXPECT_EQ(get_text(copy, "t").get_value(), VornValue::from_str("abcde"));
}

TEST(SnapshotAt, TwoPeersAtAConcurrentVersion) {
    const VornDoc a = peer_doc(A);
    const VornDoc b = peer_doc(B);
    edit_every_kind(a, 0);
    edit_every_kind(b, 1);
    ASSERT_TRUE(import(a, updates_since(b, {})));
    const Frontiers merged = a.oplog_frontiers();
    edit_every_kind(a, 2);
    const VornDoc copy = peer_doc(99);
    ASSERT_TRUE(import(copy, snapshot_at(a, merged)));
    EXPECT_EQ(copy.oplog_frontiers(), merged);
    ASSERT_TRUE(checkout_and_emit(a, merged).has_value());
    EXPECT_EQ(all_values(copy), all_values(a));
}

// A container deleted at the version keeps its state in the snapshot: an edit of it made
// concurrently with the deletion, after the version, still lands when the copy catches up.
TEST(SnapshotAt, ADeletedContainerTakesEditsConcurrentWithItsDeletion) {
    const VornDoc a = peer_doc(A);
    const VornDoc b = peer_doc(B);
    const Handler child =
        *get_list(a, "l").insert_container(0, Handler::new_detached(ContainerType::MovableList));
    commit_with(a, CommitOptions{});
    ASSERT_TRUE(import(b, updates_since(a, {})));
    ASSERT_TRUE(get_list(b, "l").delete_(0, 1));
    commit_with(b, CommitOptions{});
    const MovableListHandler& inner = *child.as_movable_list();
    ASSERT_TRUE(inner.insert(0, VornValue::from_i64(1)));
    commit_with(a, CommitOptions{});
    Frontiers version = a.oplog_frontiers();
    ASSERT_TRUE(inner.insert(1, VornValue::from_i64(2)));
    commit_with(a, CommitOptions{});
    ASSERT_TRUE(import(a, updates_since(b, {})));
    b.oplog_frontiers().for_each([&](ID id) { frontiers_push(version, id); });

    const VornDoc copy = peer_doc(99);
    ASSERT_TRUE(import(copy, snapshot_at(a, version)));
    const auto caught_up = import(copy, updates_since(a, vv_of(copy)));
    ASSERT_TRUE(caught_up.has_value()) << caught_up.error().message();
    EXPECT_EQ(all_values(copy), all_values(a));
}

// A version can name a mark's start anchor without its end: at every version of a styled
// insert the loaded text reads as the exporter's text there.
TEST(SnapshotAt, VersionsInsideAMarkLoadAsTheTextThere) {
    const VornDoc source = peer_doc(A);
    const TextHandler text = get_text(source, "t");
    ASSERT_TRUE(text.insert(0, "\n\u65e5\u672c", PosUnit::Unicode));
    ASSERT_TRUE(text.mark(1, 3, "bold", VornValue::from_bool(true), PosUnit::Unicode));
    commit_with(source, CommitOptions{});
    const Counter end = vv_of(source).get_or_zero(A);
    for (Counter last = 0; last < end; ++last) {
        SCOPED_TRACE(last);
        const Frontiers version(ID{A, last});
        const Bytes blob = snapshot_at(source, version);
        const VornDoc copy = peer_doc(B);
        const auto status = import(copy, blob);
        ASSERT_TRUE(status.has_value()) << status.error().message();
        ASSERT_TRUE(checkout_and_emit(source, version).has_value());
        EXPECT_EQ(get_text(copy, "t").to_delta(), get_text(source, "t").to_delta());
        EXPECT_EQ(copy.oplog_frontiers(), version);
        checkout_to_latest(source);
        // The loaded document saves and loads back as itself.
        const VornDoc again = peer_doc(99);
        ASSERT_TRUE(import(again, snapshot_of(copy)));
        EXPECT_EQ(get_text(again, "t").to_delta(), get_text(copy, "t").to_delta());
    }
}

// A document can hold a style's start without its end as its latest version, by importing a
// span that cuts the mark; its own snapshot loads back as itself.
TEST(SnapshotAt, AFullSnapshotOfAHalfImportedMarkLoadsBack) {
    const VornDoc source = peer_doc(A);
    const TextHandler text = get_text(source, "t");
    ASSERT_TRUE(text.insert(0, "\n\u65e5\u672c", PosUnit::Unicode));
    ASSERT_TRUE(text.mark(1, 3, "bold", VornValue::from_bool(true), PosUnit::Unicode));
    commit_with(source, CommitOptions{});
    const VornDoc half = peer_doc(B);
    ASSERT_TRUE(import(half, updates_in(source, {IdSpan{A, {0, 4}}})));
    ASSERT_EQ(half.oplog_frontiers(), Frontiers(ID{A, 3}));

    const VornDoc copy = peer_doc(99);
    const auto status = import(copy, snapshot_of(half));
    ASSERT_TRUE(status.has_value()) << status.error().message();
    EXPECT_EQ(get_text(copy, "t").to_delta(), get_text(half, "t").to_delta());
    EXPECT_EQ(vv_of(copy), vv_of(half));
    EXPECT_EQ(copy.state_frontiers(), half.oplog_frontiers());
    // The rest of the mark arrives later, in both.
    for (const VornDoc& doc : {half, copy})
        ASSERT_TRUE(import(doc, updates_since(source, vv_of(doc))));
    EXPECT_EQ(get_text(copy, "t").to_delta(), get_text(source, "t").to_delta());
}

// A document whose history starts at a shallow root has no state before it to write: refused,
// at the root and after it alike, with the document left where it was.
TEST_F(ThreeRounds, AShallowDocumentIsRefused) {
    const Result<Bytes, VornEncodeError> shallow_blob =
        export_(source, ExportMode{ExportMode::ShallowSnapshot{versions[1]}});
    ASSERT_TRUE(shallow_blob.has_value());
    const VornDoc shallow = peer_doc(B);
    ASSERT_TRUE(import(shallow, *shallow_blob));
    const AllValues before = all_values(shallow);
    doc_test::EventLog log(shallow);
    for (const Frontiers& version : {versions[1], versions[2]}) {
        SCOPED_TRACE(debug(version));
        const auto refused = export_(shallow, ExportMode{ExportMode::SnapshotAt{version}});
        ASSERT_FALSE(refused.has_value());
        EXPECT_EQ(refused.error().message(),
                  "Export failed: Not implemented: fork_at on shallow docs");
        EXPECT_FALSE(shallow.is_detached());
        EXPECT_EQ(shallow.state_frontiers(), versions[2]);
        EXPECT_EQ(all_values(shallow), before);
        EXPECT_TRUE(log.events.empty());
    }
}

}  // namespace
}  // namespace vorn
