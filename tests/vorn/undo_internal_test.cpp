// The document's revert of a span of its own ops, called directly: carried past later local
// and remote edits, cut where the span depends on another peer, refused for a span the op log
// does not hold, committed with the undo origin, and equal to the revert read off the whole
// document's diffs though it reads only what the span touched.
#include "vorn/undo/undo_internal.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "undo_test_support.h"
#include "vorn/doc/apply_diff.h"
#include "vorn/doc/checkout.h"
#include "vorn/doc/doc_subscriptions.h"
#include "vorn/doc/document_record.h"

namespace vorn {
namespace PENLOFT_FILE_LOCAL {

using namespace undo_test;

// Each call makes its own commit, and each character takes one counter: typing "ab" in a new
// document uses 0 and 1. A failed insertion ends this helper but not the test that called it.
void type_at(const VornDoc& doc, uint64_t pos, std::string_view s) {
    ASSERT_TRUE(get_text(doc, "t").insert(pos, s, PosUnit::Unicode).has_value());
    commit_with(doc, CommitOptions{});
}

// Reverts the half-open span [start, end) of A's ops. undo_internal hands back a commit that is
// still pending, and release() completes it, so the result is ready to read when this returns. The
// remap is local, so container replacements are not carried from one call to the next.
Result<void, VornError> revert(const VornDoc& doc, Counter start, Counter end) {
    ContainerRemap replaced;
    Result<PendingUndoCommit, VornError> pending =
        undo_internal(doc, IdSpan{A, CounterSpan{start, end}}, replaced, nullptr, {});
    if (!pending) return std::unexpected(pending.error());
    pending->release();
    return {};
}

TEST(UndoInternal, RevertsASpanPastEverythingAfterIt) {
    struct Case {
        const char* name;
        Counter start;
        Counter end;
        std::string expected;
    };
    // A types "ab" (0..2), B's "X" comes in, A types "cd" after it (2..4), then "ef" (4..6).
    const Case cases[] = {
        {"the newest commit", 4, 6, "abXcd"},
        {"an older commit, later ones kept", 0, 2, "Xcdef"},
        {"a span across the other peer's change", 0, 4, "Xef"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const VornDoc doc = peer_doc(A);
        const VornDoc other = peer_doc(B);
        type_at(doc, 0, "ab");
        // The syncs go back and forth so that each edit builds on the last. Without them the
        // inserts would be concurrent, and the span 0..4 would not cross a dependency on B.
        sync(doc, other);
        type_at(other, 2, "X");
        sync(other, doc);
        type_at(doc, 3, "cd");
        type_at(doc, 5, "ef");
        ASSERT_EQ(text_of(doc), "abXcdef");
        ASSERT_TRUE(revert(doc, c.start, c.end).has_value());
        EXPECT_EQ(text_of(doc), c.expected);
    }
}

TEST(UndoInternal, ASpanTheOpLogDoesNotHoldIsRefusedAndEditingGoesOn) {
    const VornDoc doc = peer_doc(A);
    type_at(doc, 0, "ab");
    ASSERT_TRUE(get_text(doc, "t").insert(2, "c", PosUnit::Unicode).has_value());  // pending
    // The document holds counters 0 to 2, the pending "c" included, so a span up to 10 reaches
    // past its end. The error names counter 9, the last one in the half-open span.
    const auto refused = revert(doc, 0, 10);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), VornError(VornError::UndoInvalidIdSpan{ID{A, 9}}));
    EXPECT_EQ(refused.error().message(), "The given ID (9@11) is not contained by the doc");
    // The pending edit was committed and a new transaction is open.
    EXPECT_EQ(counter_end(doc, A), 3);
    // Typing and committing again shows that the refusal left neither a lock held nor the document
    // without a transaction.
    type_at(doc, 3, "d");
    EXPECT_EQ(text_of(doc), "abcd");
}

TEST(UndoInternal, TheCommitCarriesTheUndoOriginUnlessItHasOne) {
    const VornDoc doc = peer_doc(A);
    std::vector<std::string> origins;
    const Subscription sub = subscribe_document_events(
        doc, [&](const event::DocEvent& e) { origins.emplace_back(e.origin); });
    type_at(doc, 0, "abc");
    // Removes the "c" at counter 2. The deletion gets a new counter, so the span 1..2 used below
    // still means the "b".
    ASSERT_TRUE(revert(doc, 2, 3).has_value());
    ContainerRemap replaced;
    // Called directly and not through revert(), because the commit has to stay open while its
    // options are changed.
    auto pending = undo_internal(doc, IdSpan{A, CounterSpan{1, 2}}, replaced, nullptr, {});
    ASSERT_TRUE(pending.has_value());
    // This has to come between the undo and release(): the commit happens on release, and an
    // origin set by then takes the place of "undo".
    doc.set_txn_options(set_commit_origin(CommitOptions{}, "mine"));
    pending->release();
    EXPECT_EQ(origins, (std::vector<std::string>{"", "undo", "mine"}));
    EXPECT_EQ(text_of(doc), "a");
}

// The revert of a span inside one node of the version graph as the whole document's diffs give
// it: every container checked out around the span and carried past all that followed. Applied
// to `doc` and committed.
void revert_through_whole_diffs(const VornDoc& doc, IdSpan span) {
    // The version just before the span. If the span opens its graph node, that is the node's own
    // dependencies; otherwise it is the peer's previous op, so a span from 4 in a node from 0
    // gives counter 3.
    Frontiers deps;
    {
        // The block ends the op log lock before the document is committed and diffed below.
        auto oplog = doc->op_log->lock();
        const DagNodeRef node = oplog->dag().get_node(ID{span.peer, span.counter.start});
        ASSERT_TRUE(node);
        // The span must end inside the node it starts in. Past that end, later ops may depend on
        // other peers' changes, and a single set of dependencies would no longer describe the
        // version before the span.
        ASSERT_GE(int64_t{node->cnt} + static_cast<int64_t>(node->len), span.counter.end);
        deps = node->cnt == span.counter.start ? node->deps
                                               : Frontiers(ID{span.peer, span.counter.start - 1});
    }
    const Frontiers latest = doc.oplog_frontiers();
    const Frontiers last(ID{span.peer, span.counter.end - 1});
    ContainerRemap replaced;
    // The outcome keeps the transaction lock until the release further down, so no new edit can
    // come between the two diffs.
    CommitOutcome outcome = commit_internal(doc, CommitOptions{}, true);
    // Read backwards, from the span's last op to the version before it, this diff is the revert at
    // the time of the span. The transform then carries it past everything up to the latest
    // version.
    ContainerDiffBatch revert = diff_between(doc, last, deps);
    revert.transform(diff_between(doc, last, latest), true, replaced);
    // As undo does: a node it deletes keeps its attributes.
    std::vector<ContainerID> metas;
    // The ids are gathered first and erased in a loop of their own, so the batch does not change
    // while its order is being walked.
    for (const ContainerID& id : revert.order()) {
        if (const auto* tree = std::get_if<TreeDiff>(revert.get(id))) {
            for (const TreeDiffItem& item : tree->diff)
                if (item.action.get<TreeDiffAction::Delete>())
                    metas.push_back(ContainerID::normal(item.target.id(), ContainerType::Map));
        }
    }
    for (const ContainerID& meta : metas)
        revert.erase(meta);
    outcome.txn_lock->release();
    // The batch now describes a change to the latest version, so the document is brought there
    // before it is applied.
    checkout_to_latest(doc);
    ASSERT_TRUE(apply_diff_batch(doc, std::move(revert).into_apply_batch(), replaced, true));
    commit_with(doc, CommitOptions{});
}

// Runs the same step twice, once reverted by undo_internal and once through whole-document diffs,
// and expects equal documents. The cases differ in what happens around the step: later writes,
// concurrent writes, and writes into something the step itself made.
TEST(UndoInternal, EqualsTheRevertOfTheWholeDocumentsDiffs) {
    struct Case {
        const char* name;
        // Edits of A and B before A's step, A's step, and what both do after it.
        void (*before)(const VornDoc& a, const VornDoc& b);
        void (*step)(const VornDoc& a);
        void (*after)(const VornDoc& a, const VornDoc& b);
    };
    // The cases hold plain function pointers, and a lambda converts to one only if it captures
    // nothing. Being static, these helpers can be used inside the case lambdas without a capture.
    // The twenty keys give the map far more content than a step touches.
    static constexpr auto many_keys = +[](const VornDoc& a, const VornDoc&) {
        for (int i = 0; i < 20; ++i)
            ASSERT_TRUE(get_map(a, "m").insert("k" + std::to_string(i), VornValue::from_i64(i)));
        commit_with(a, CommitOptions{});
    };
    // Both peers share the two named top-level nodes before the step, so each can then edit them
    // without waiting for the other.
    static constexpr auto shared_tree = +[](const VornDoc& a, const VornDoc& b) {
        const TreeHandler tree = get_tree(a, "tree");
        for (const char* name : {"p", "q"}) {
            const TreeID id = *tree.create_under(TreeParent::root());
            ASSERT_TRUE(tree.meta_map(id)->insert("name", VornValue::from_str(name)));
        }
        commit_with(a, CommitOptions{});
        sync(a, b);
    };
    // Finds a top-level node by its place in the given document. The answer depends on when it is
    // called, as a move changes the places.
    static const auto node = [](const VornDoc& d, size_t at) {
        return get_tree(d, "tree").children(TreeParent::root())->at(at);
    };
    const Case cases[] = {
        {"one key of a map that holds many, written again later",
         many_keys,
         [](const VornDoc& a) {
             // The step overwrites one key and deletes another. The write to k7 comes after the
             // span ends, so it is not among the ops to revert.
             ASSERT_TRUE(get_map(a, "m").insert("k3", VornValue::from_i64(33)));
             ASSERT_TRUE(get_map(a, "m").delete_("k5"));
         },
         [](const VornDoc& a, const VornDoc&) {
             ASSERT_TRUE(get_map(a, "m").insert("k7", VornValue::from_i64(77)));
         }},
        {"a key the other writer wrote at the same time",
         [](const VornDoc& a, const VornDoc& b) {
             many_keys(a, b);
             sync(a, b);
         },
         [](const VornDoc& a) { ASSERT_TRUE(get_map(a, "m").insert("k1", VornValue::from_i64(2))); },
         [](const VornDoc& a, const VornDoc& b) {
             // B writes k1 before it has received A's step, so the two writes are concurrent, and
             // both documents learn the winner in the syncs that follow.
             ASSERT_TRUE(get_map(b, "m").insert("k1", VornValue::from_i64(3)));
             ASSERT_TRUE(get_map(b, "m").insert("k2", VornValue::from_i64(4)));
             commit_with(b, CommitOptions{});
             sync(b, a);
             sync(a, b);
         }},
        {"a child map made in the step and written by the other writer",
         many_keys,
         [](const VornDoc& a) {
             const Handler child =
                 *get_map(a, "m").insert_container("child", MapHandler::new_detached());
             ASSERT_TRUE(child.as_map()->insert("x", VornValue::from_i64(1)));
         },
         [](const VornDoc& a, const VornDoc& b) {
             // B must receive the step first, since the child map it writes to was made there. Its
             // key y thus lives inside a container that the revert takes away.
             sync(a, b);
             const std::optional<ValueOrHandler> child = get_map(b, "m").get("child");
             ASSERT_TRUE(child && child->as_handler() && child->as_handler()->as_map());
             ASSERT_TRUE(child->as_handler()->as_map()->insert("y", VornValue::from_i64(2)));
             commit_with(b, CommitOptions{});
             sync(b, a);
         }},
        {"text and a key in one step, the other writer typing at the same time",
         [](const VornDoc& a, const VornDoc& b) {
             many_keys(a, b);
             type_at(a, 0, "abcdef");
             sync(a, b);
         },
         [](const VornDoc& a) {
             ASSERT_TRUE(get_text(a, "t").insert(3, "XYZ", PosUnit::Unicode));
             ASSERT_TRUE(get_map(a, "m").insert("k0", VornValue::from_i64(10)));
         },
         [](const VornDoc& a, const VornDoc& b) {
             // B has not seen "XYZ" yet. Its "uv" and the later "w" both land in front of it, so
             // the inserted text moves from 3 to 5 and then to 6, and the deletion has to follow
             // it there.
             type_at(b, 1, "uv");
             sync(b, a);
             type_at(a, 0, "w");
         }},
        {"a node made with its attributes, moved and renamed by the other writer",
         shared_tree,
         [](const VornDoc& a) {
             const TreeHandler tree = get_tree(a, "tree");
             const TreeID made = *tree.create_under(TreeParent::node(node(a, 0)));
             ASSERT_TRUE(tree.meta_map(made)->insert("name", VornValue::from_str("n")));
         },
         [](const VornDoc& a, const VornDoc& b) {
             sync(a, b);
             const TreeHandler tree = get_tree(b, "tree");
             // After the sync the new node is the first child of B's first node, and B moves it
             // under the second. The revert therefore has to delete it from a parent it was not
             // made under.
             const TreeID made = tree.children(TreeParent::node(node(b, 0)))->at(0);
             ASSERT_TRUE(tree.move_to_end(made, TreeParent::node(node(b, 1))));
             ASSERT_TRUE(tree.meta_map(made)->insert("name", VornValue::from_str("m")));
             commit_with(b, CommitOptions{});
             sync(b, a);
         }},
        {"a node renamed while the other writer moved it and gave it another attribute",
         shared_tree,
         [](const VornDoc& a) {
             ASSERT_TRUE(get_tree(a, "tree").meta_map(node(a, 1))->insert(
                 "name", VornValue::from_str("r")));
         },
         [](const VornDoc& a, const VornDoc& b) {
             const TreeHandler tree = get_tree(b, "tree");
             // Looked up before the move. Afterwards the top level has a single node, and place 1
             // would be out of range.
             const TreeID moved = node(b, 1);
             ASSERT_TRUE(tree.meta_map(moved)->insert("seen", VornValue::from_bool(true)));
             ASSERT_TRUE(tree.move_to_end(moved, TreeParent::node(node(b, 0))));
             commit_with(b, CommitOptions{});
             sync(b, a);
             sync(a, b);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const VornDoc doc = peer_doc(A);
        const VornDoc other = peer_doc(B);
        c.before(doc, other);
        // Read on both sides of the step, with the step committed in between, so the span covers
        // just its ops. What `after` adds stays outside.
        const Counter start = counter_end(doc, A);
        c.step(doc);
        commit_with(doc, CommitOptions{});
        const IdSpan span{A, CounterSpan{start, counter_end(doc, A)}};
        c.after(doc, other);
        // The second document takes the whole history under the same peer id, so its revert
        // numbers its ops just as the first one does. The two are not synced with each other
        // afterwards, where equal ids for separate ops would clash.
        const VornDoc whole = peer_doc(A);
        ASSERT_TRUE(import(whole, updates_since(doc, {})).has_value());
        const VornValue before = doc.get_deep_value();

        ASSERT_TRUE(revert(doc, span.counter.start, span.counter.end).has_value());
        revert_through_whole_diffs(whole, span);
        // Without this check the comparison would also hold if both reverts did nothing.
        EXPECT_NE(doc.get_deep_value(), before);
        EXPECT_EQ(doc.get_deep_value(), whole.get_deep_value())
            << debug(doc.get_deep_value()) << "\n" << debug(whole.get_deep_value());
        // Equal versions mean that both ways wrote the same number of ops, so the narrower reading
        // adds no needless writes that the final values would hide.
        EXPECT_EQ(doc.oplog_vv(), whole.oplog_vv());
    }
}

}  // namespace
}  // namespace vorn
