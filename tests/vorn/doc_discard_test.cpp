// Discarding the open transaction: the document returns to the version the transaction began
// from, with its value, versions and peer counter as they were, for every container kind and
// for child containers the discarded ops made; later commits carry no trace of the discarded
// ops for a peer, a subscriber or an undo manager; attached, detached for editing and shallow.
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "random_edit_support.h"
#include "snapshot_test_support.h"
#include "viewed_doc_support.h"
#include "vorn/doc/checkout.h"
#include "vorn/undo/undo_manager.h"

namespace vorn {
namespace PENLOFT_FILE_LOCAL {

using namespace snapshot_test;
using random_edit::styled_value;
using random_edit::StyledValue;

// Each test follows one path: bring a document to a known point, take a snapshot of what can be
// observed, edit without committing, discard, and compare with the snapshot. The edit functions
// share one signature, so a table can run them one by one and edit_everything can chain them in a
// single transaction. Tests that go on after the discard compare the document with a reference
// that never saw the discarded edits, or with a peer that imports its updates. The random runs do
// the same over many batches, from three different starting points.
constexpr PeerID kOther = 33;

// The counter the next op of the open transaction takes.
Counter next_counter(const VornDoc& doc) {
    // The guard holds the transaction slot until the function returns, so the counter is read from
    // a transaction that cannot be swapped meanwhile. An empty slot gives -1, which makes "no
    // transaction" differ from a fresh one at counter 0.
    auto slot = doc->txn->lock();
    return *slot ? (*slot)->next_counter() : -1;
}

// Everything a discard must put back.
struct Seen {
    StyledValue value;
    VornValue deep;
    // The state and op log versions are kept apart because they differ on a detached document, and
    // a discard may move neither.
    Frontiers state_frontiers;
    Frontiers oplog_frontiers;
    VersionVector state_vv;
    VersionVector oplog_vv;
    uint64_t pending = 0;
    // Catches a discard that restores the values but leaves the counters of the dropped ops used
    // up.
    Counter next = 0;
    bool operator==(const Seen&) const = default;
};

// GoogleTest finds this by argument-dependent lookup when a comparison of two Seen values fails,
// so it has to stay in the namespace of Seen. The deep value takes part in the comparison but is
// not printed.
void PrintTo(const Seen& s, std::ostream* os) {
    random_edit::PrintTo(s.value, os);
    *os << "\n  state " << debug(s.state_frontiers) << " " << debug(s.state_vv) << "\n  oplog "
        << debug(s.oplog_frontiers) << " " << debug(s.oplog_vv) << "\n  pending " << s.pending
        << " next " << s.next;
}

Seen seen(const VornDoc& doc) {
    // Aggregate initialisation: the order here must match the order of the fields in Seen. Both
    // frontiers share a type, as do both version vectors, so a swapped pair would still compile.
    return {styled_value(doc), doc.get_deep_value(), doc.state_frontiers(), doc.oplog_frontiers(),
            doc.state_vv(),    doc.oplog_vv(),       doc.pending_txn_len(), next_counter(doc)};
}

void discard(const VornDoc& doc) {
    // A fatal assertion needs a void function and leaves only this helper, so after a failed
    // discard the calling test still runs on to its own checks.
    const Result<void, VornError> done = discard_open_txn(doc);
    ASSERT_TRUE(done.has_value()) << done.error().message();
}

// The discarded edits of one case; `made` receives the containers they create.
struct DiscardCase {
    const char* name;
    // Edits without committing. Only containers the edit itself creates belong in `made`, because
    // the test expects each of them to be dead after the discard.
    std::function<void(const VornDoc&, std::vector<Handler>& made)> edit;
};

void edit_text(const VornDoc& doc, std::vector<Handler>&) {
    const TextHandler text = get_text(doc, "t");
    // Needs at least one older character. With "ab" the text becomes "azzb", the link covers
    // "azz", and the delete removes "a", so new and old characters both carry discarded changes.
    ASSERT_TRUE(text.insert(1, "zz", PosUnit::Unicode));
    ASSERT_TRUE(text.mark(0, 3, "link", VornValue::from_str("u"), PosUnit::Unicode));
    ASSERT_TRUE(text.unmark(0, 2, "bold", PosUnit::Unicode));
    ASSERT_TRUE(text.delete_(0, 1, PosUnit::Unicode));
}

void edit_map(const VornDoc& doc, std::vector<Handler>&) {
    const MapHandler map = get_map(doc, "m");
    // Overwrites one key, adds another and deletes a key holding a child container, so the discard
    // has to restore an old value, remove a key and bring a child back.
    ASSERT_TRUE(map.insert("k0", VornValue::from_str("over")));
    ASSERT_TRUE(map.insert("fresh", VornValue::from_i64(3)));
    ASSERT_TRUE(map.delete_("nested0"));
}

void edit_list(const VornDoc& doc, std::vector<Handler>&) {
    const ListHandler list = get_list(doc, "l");
    // With one older element x the list goes from [x] to [new, x], then [new, x, true], then [new,
    // true]: the delete hits the older element between two new ones. Index 2 is valid only if the
    // list was not empty.
    ASSERT_TRUE(list.insert(0, VornValue::from_str("new")));
    ASSERT_TRUE(list.insert(2, VornValue::from_bool(true)));
    ASSERT_TRUE(list.delete_(1, 1));
}

void edit_movable_list(const VornDoc& doc, std::vector<Handler>&) {
    const MovableListHandler list = get_movable_list(doc, "ml");
    ASSERT_TRUE(list.insert(0, VornValue::from_str("n")));
    // Moves the element inserted just above, so a single element has both its creation and a move
    // to discard. Target index 2 needs at least two older elements.
    ASSERT_TRUE(list.move(0, 2));
    ASSERT_TRUE(list.move(1, 0));
    ASSERT_TRUE(list.delete_(1, 1));
}

void edit_tree(const VornDoc& doc, std::vector<Handler>& made) {
    const TreeHandler tree = get_tree(doc, "tr");
    // Read before the new node is created, so old[0] is a node that was there when this function
    // began.
    const std::vector<TreeID> old = random_edit::live_nodes(tree);
    ASSERT_FALSE(old.empty());
    const auto fresh = tree.create_under(TreeParent::root());
    ASSERT_TRUE(fresh);
    const auto meta = tree.meta_map(*fresh);
    ASSERT_TRUE(meta);
    ASSERT_TRUE(meta->insert("name", VornValue::from_str("fresh")));
    made.push_back(Handler(*meta));
    // The older node is moved under the new one, renamed and then deleted, so the discard must
    // undo its position, its metadata and its deletion, while the parent it was moved to
    // disappears.
    ASSERT_TRUE(tree.move_to(old[0], TreeParent::node(*fresh), 0));
    const auto old_meta = tree.meta_map(old[0]);
    ASSERT_TRUE(old_meta);
    ASSERT_TRUE(old_meta->insert("name", VornValue::from_str("renamed")));
    ASSERT_TRUE(tree.delete_node(old[0]));
}

void edit_counter(const VornDoc& doc, std::vector<Handler>&) {
    // The increments add up to 3.5 rather than zero, since the calling test requires the edited
    // value to differ from the one before.
    ASSERT_TRUE(get_counter(doc, "c").increment(4));
    ASSERT_TRUE(get_counter(doc, "c").increment(-0.5));
}

// Children of every kind, made and filled by the discarded ops, and an older child edited.
void edit_nested(const VornDoc& doc, std::vector<Handler>& made) {
    // insert_container returns a handler for the child inside the document, and the later edits go
    // through that one, not through the detached handler passed in.
    const auto map =
        get_map(doc, "m").insert_container("deep", Handler::new_detached(ContainerType::Map));
    ASSERT_TRUE(map);
    const auto text =
        map->as_map()->insert_container("txt", Handler::new_detached(ContainerType::Text));
    ASSERT_TRUE(text);
    ASSERT_TRUE(text->as_text()->insert(0, "hello", PosUnit::Unicode));
    ASSERT_TRUE(text->as_text()->mark(0, 2, "bold", VornValue::from_bool(true), PosUnit::Unicode));
    const auto movable =
        get_list(doc, "l").insert_container(0, Handler::new_detached(ContainerType::MovableList));
    ASSERT_TRUE(movable);
    ASSERT_TRUE(movable->as_movable_list()->insert(0, VornValue::from_i64(1)));
    const auto counter = get_movable_list(doc, "ml").insert_container(
        0, Handler::new_detached(ContainerType::Counter));
    ASSERT_TRUE(counter);
    ASSERT_TRUE(counter->as_counter()->increment(2));
    const TreeHandler tree = get_tree(doc, "tr");
    const auto node = tree.create_under(TreeParent::root());
    ASSERT_TRUE(node);
    const auto meta = tree.meta_map(*node);
    ASSERT_TRUE(meta);
    const auto sub = meta->insert_container("sub", Handler::new_detached(ContainerType::Tree));
    ASSERT_TRUE(sub);
    ASSERT_TRUE(sub->as_tree()->create_under(TreeParent::root()));
    // This list existed before the transaction, so it is left out of `made`: the discard must drop
    // the inserted item but keep the container alive.
    const auto older = get_map(doc, "m").get("nested0");
    ASSERT_TRUE(older && older->as_handler() && older->as_handler()->as_list());
    ASSERT_TRUE(older->as_handler()->as_list()->insert(0, VornValue::from_str("more")));
    // Assigns rather than appends, so whatever the caller had in `made` is lost.
    made = {*map, *text, *movable, *counter, Handler(*meta), *sub};
}

void edit_everything(const VornDoc& doc, std::vector<Handler>& made) {
    // The order matters: edit_nested looks up "nested0" in the map, which edit_map deletes.
    // Running edit_list after edit_nested also means its delete at index 1 hits the movable list
    // just inserted, so a child is both made and deleted in one transaction.
    for (const auto& edit : {edit_text, edit_nested, edit_map, edit_list, edit_movable_list,
                             edit_tree, edit_counter}) {
        // A fresh vector for each edit, because edit_nested overwrites the one it is given.
        std::vector<Handler> more;
        edit(doc, more);
        made.insert(made.end(), more.begin(), more.end());
    }
}

const std::vector<DiscardCase>& discard_cases() {
    // Built on first use and shared by later calls. The name becomes the trace label that tells
    // which case failed.
    static const std::vector<DiscardCase> cases = {
        {"text", edit_text},
        {"map", edit_map},
        {"list", edit_list},
        {"movable list", edit_movable_list},
        {"tree", edit_tree},
        {"counter", edit_counter},
        {"nested children", edit_nested},
        {"everything", edit_everything},
    };
    return cases;
}

TEST(DiscardOpenTxn, PutsEveryKindBackAndLeavesNoTraceInLaterCommits) {
    for (const DiscardCase& c : discard_cases()) {
        SCOPED_TRACE(c.name);
        // Both documents write as the same peer, so equal edits must get equal op IDs and their
        // changes can be compared directly.
        const VornDoc doc = peer_doc(A);
        const VornDoc reference = peer_doc(A);
        for (const VornDoc& d : {doc, reference})
            edit_every_kind(d, 0);
        // Taken before the discard and used after it, to show that a handler to an older container
        // survives the transaction being replaced.
        const TextHandler held = get_text(doc, "t");
        const Seen before = seen(doc);

        std::vector<Handler> made;
        c.edit(doc, made);
        // This and the next check keep the case from passing without effect: there must be pending
        // ops, and they must have changed the visible value.
        ASSERT_GT(doc.pending_txn_len(), 0u);
        ASSERT_NE(styled_value(doc), before.value);
        discard(doc);
        EXPECT_EQ(seen(doc), before);
        for (const Handler& child : made) {
            // A handler to a discarded child can still be queried: its container counts as not
            // alive and it reads as the default value of its kind.
            EXPECT_FALSE(doc->state->lock()->is_container_alive(child.id())) << debug(child.id());
            EXPECT_EQ(child.get_deep_value(), default_value(child.container_type()))
                << debug(child.id());
        }

        // The same edits on both, through a handler held across the discard on one.
        ASSERT_TRUE(held.insert(0, "again", PosUnit::Unicode));
        ASSERT_TRUE(get_text(reference, "t").insert(0, "again", PosUnit::Unicode));
        for (const VornDoc& d : {doc, reference})
            edit_every_kind(d, 1);
        EXPECT_EQ(all_values(doc), all_values(reference));
        EXPECT_EQ(doc.get_deep_value(), reference.get_deep_value());
        // Values alone could agree by chance of merging; equal changes also show that the counters
        // freed by the discard were used again without a gap.
        EXPECT_EQ(doc.changes(), reference.changes());

        const VornDoc peer = peer_doc(B);
        // Exports from the empty version, so the peer must rebuild the whole history from what the
        // document sends.
        ASSERT_TRUE(import(peer, updates_since(doc, {})));
        EXPECT_EQ(all_values(peer), all_values(doc));
        EXPECT_EQ(peer.oplog_vv(), doc.oplog_vv());
    }
}

TEST(DiscardOpenTxn, AnEmptyOrMissingTransactionIsLeftAlone) {
    const VornDoc doc = peer_doc(A);
    edit_every_kind(doc, 0);
    const Seen before = seen(doc);
    discard(doc);
    EXPECT_EQ(seen(doc), before);

    // A document made this way has no pending ops, and the helper asserts success, so discarding
    // here must be a no-op and not an error.
    const VornDoc manual = VornDoc::new_doc();
    discard(manual);
    EXPECT_EQ(manual.pending_txn_len(), 0u);
}

TEST(DiscardOpenTxn, ThreadHoldingTheSlotIsRefused) {
    const VornDoc doc = peer_doc(A);
    ASSERT_TRUE(get_counter(doc, "c").increment(1));
    {
        // The guard stays alive across the call on the same thread, so the discard has to report a
        // transaction error instead of waiting for a slot that this thread would never release.
        // The block ends the guard before the pending length is read.
        auto slot = doc->txn->lock();
        const Result<void, VornError> refused = discard_open_txn(doc);
        ASSERT_FALSE(refused.has_value());
        EXPECT_TRUE(refused.error().get<VornError::TransactionError>())
            << refused.error().message();
    }
    // The refused call must leave the one counter op pending.
    EXPECT_EQ(doc.pending_txn_len(), 1u);
}

TEST(DiscardOpenTxn, TheFreshTransactionKeepsItsOptions) {
    const VornDoc doc = peer_doc(A);
    // The options are set on the transaction that is about to be discarded, so the message can
    // reach the later commit only if the replacement transaction takes them over.
    doc.set_txn_options(
        set_commit_msg(set_commit_origin(CommitOptions{}, "writer"), "the message"));
    ASSERT_TRUE(get_counter(doc, "c").increment(1));
    discard(doc);
    ASSERT_TRUE(get_counter(doc, "c").increment(2));
    doc_test::commit(doc);
    // The discarded increment had counter 0 and the new one takes it again, so the committed
    // change is found at counter 0 and holds exactly one op.
    const std::optional<Change> change = doc_test::change_at(doc, ID{A, 0});
    ASSERT_TRUE(change);
    ASSERT_TRUE(change->message);
    EXPECT_EQ(*change->message, "the message");
    EXPECT_EQ(change->atom_len(), 1u);
}

TEST(DiscardOpenTxn, SubscribersHearOnlyOfCommittedEdits) {
    random_edit::ViewedDoc viewed(A);
    const VornDoc& doc = viewed.doc;
    edit_every_kind(doc, 0);
    ASSERT_EQ(viewed.view, random_edit::doc_value(doc));
    const VornValue before = viewed.view;

    std::vector<Handler> made;
    edit_everything(doc, made);
    discard(doc);
    // The view changes only through events, so an unchanged view means that neither the edits nor
    // their removal were reported.
    EXPECT_EQ(viewed.view, before);

    edit_every_kind(doc, 1);
    std::vector<Handler> more;
    edit_nested(doc, more);
    // edit_nested leaves its ops pending, so they must be committed before the view can match the
    // document.
    doc_test::commit(doc);
    EXPECT_EQ(viewed.view, random_edit::doc_value(doc));
}

TEST(DiscardOpenTxn, TheUndoManagerRecordsNothingOfIt) {
    const VornDoc doc = peer_doc(A);
    UndoManager undo(doc);
    const TextHandler text = get_text(doc, "t");
    ASSERT_TRUE(text.insert(0, "one ", PosUnit::Unicode));
    doc_test::commit(doc);
    ASSERT_TRUE(text.insert(4, "two", PosUnit::Unicode));
    doc_test::commit(doc);
    // Two commits must give two separate undo steps; the sequences below rely on them not being
    // merged.
    ASSERT_EQ(undo.undo_count(), 2u);

    ASSERT_TRUE(text.insert(0, "gone ", PosUnit::Unicode));
    ASSERT_TRUE(get_map(doc, "m").insert("k", VornValue::from_i64(1)));
    discard(doc);
    EXPECT_EQ(undo.undo_count(), 2u);

    // Position 7 is the end of "one two", which holds only once the discarded "gone " has left the
    // text.
    ASSERT_TRUE(text.insert(7, "!", PosUnit::Unicode));
    doc_test::commit(doc);
    const auto shown = [&] { return std::string(text.get_value().as_string()); };
    for (const char* expected : {"one two", "one ", ""}) {
        // The result must be a success and also true, meaning that a step was really undone. Three
        // undos go through "one two" and "one " to the empty text, and three redos climb back to
        // "one two!".
        const Result<bool, VornError> undone = undo.undo();
        ASSERT_TRUE(undone && *undone);
        EXPECT_EQ(shown(), expected);
    }
    for (const char* expected : {"one ", "one two", "one two!"}) {
        const Result<bool, VornError> redone = undo.redo();
        ASSERT_TRUE(redone && *redone);
        EXPECT_EQ(shown(), expected);
    }
    // The map key was set only in the discarded transaction, so neither undo nor redo may bring it
    // back.
    EXPECT_EQ(get_map(doc, "m").get_deep_value(), VornValue::from_map(ValueMap{}));
}

TEST(DiscardOpenTxn, DetachedEditingReturnsToTheCheckedOutVersion) {
    const VornDoc doc = peer_doc(A);
    edit_every_kind(doc, 0);
    // The second round moves the op log past this version, so after the checkout the state and the
    // op log differ, and a discard that returned to the latest version would be caught.
    const Frontiers earlier = doc.oplog_frontiers();
    edit_every_kind(doc, 1);
    set_detached_editing(doc, true);
    ASSERT_TRUE(checkout_and_emit(doc, earlier));
    ASSERT_TRUE(doc.is_detached());
    const Seen before = seen(doc);
    ASSERT_EQ(before.state_frontiers, earlier);

    std::vector<Handler> made;
    edit_everything(doc, made);
    discard(doc);
    EXPECT_EQ(seen(doc), before);
    EXPECT_TRUE(doc.is_detached());

    edit_every_kind(doc, 2);
    // The new edits branch off the earlier version. The peer holds the second round as well, so it
    // must check out this frontier before its values can be compared.
    const Frontiers edited = doc.state_frontiers();
    const VornDoc peer = peer_doc(B);
    ASSERT_TRUE(import(peer, updates_since(doc, {})));
    EXPECT_EQ(peer.oplog_vv(), doc.oplog_vv());
    ASSERT_TRUE(checkout_and_emit(peer, edited));
    EXPECT_EQ(all_values(peer), all_values(doc));
}

TEST(DiscardOpenTxn, ShallowDocumentRebuildsFromItsRoot) {
    const VornDoc full = peer_doc(A);
    edit_every_kind(full, 0);
    edit_every_kind(full, 1);
    const Frontiers root = full.oplog_frontiers();
    // Adds an op after the chosen root, so the snapshot has history on top of its starting state.
    ASSERT_TRUE(get_text(full, "t").insert(1, "after", PosUnit::Unicode));
    doc_test::commit(full);
    const Result<Bytes, VornEncodeError> blob =
        export_(full, ExportMode{ExportMode::ShallowSnapshot{root}});
    ASSERT_TRUE(blob);

    const VornDoc doc = peer_doc(B);
    ASSERT_TRUE(import(doc, *blob));
    // Confirms that the import really produced a shallow document; otherwise this would repeat the
    // plain case.
    ASSERT_FALSE(doc.shallow_start_frontiers().empty());
    const Seen before = seen(doc);
    std::vector<Handler> made;
    edit_everything(doc, made);
    discard(doc);
    EXPECT_EQ(seen(doc), before);

    edit_every_kind(doc, 2);
    // Taken before the import, so the export carries just what the full document lacks: the edits
    // committed after the discard.
    const VersionVector common = full.oplog_vv();
    ASSERT_TRUE(import(full, updates_since(doc, common)));
    EXPECT_EQ(all_values(full), all_values(doc));
}

// Where both documents of a random run start: holding another peer's history, checked out at
// an earlier version of it for editing, or loaded from a shallow snapshot of it.
enum class Start { Attached, Detached, Shallow };

struct History {
    // The complete history, which the final peer also needs when the document under test was
    // loaded from the shallow snapshot.
    Bytes updates;
    Bytes shallow;
    VersionVector vv;
    Frontiers middle;
};

History random_history(uint32_t seed) {
    const VornDoc source = peer_doc(kOther);
    // Changing the seed gives this editor a different random stream from the one run_batches
    // creates with the plain seed.
    random_edit::RandomEditor editor(seed ^ 0x5bd1e995u);
    History out;
    for (int i = 0; i < 30; ++i) {
        editor.edit(source);
        // Reached after 16 of the 30 edits, so 14 more follow the middle version. The commit comes
        // first so that pending ops are part of the recorded frontier.
        if (i == 15) {
            doc_test::commit(source);
            out.middle = source.oplog_frontiers();
        }
    }
    doc_test::commit(source);
    out.updates = updates_since(source, {});
    const Result<Bytes, VornEncodeError> shallow =
        export_(source, ExportMode{ExportMode::ShallowSnapshot{out.middle}});
    // A fatal assertion cannot be used in a function that returns a value. On failure the shallow
    // bytes stay empty, and the import in start_at then has nothing to load.
    EXPECT_TRUE(shallow);
    if (shallow) out.shallow = *shallow;
    out.vv = source.oplog_vv();
    return out;
}

void start_at(const VornDoc& doc, Start start, const History& history) {
    if (start == Start::Shallow) {
        ASSERT_TRUE(import(doc, history.shallow));
        return;
    }
    ASSERT_TRUE(import(doc, history.updates));
    if (start == Start::Detached) {
        set_detached_editing(doc, true);
        ASSERT_TRUE(checkout_and_emit(doc, history.middle));
        // Set after the checkout so that both documents write as this peer; run_batches compares
        // their version vectors and changes, which include peer IDs.
        ASSERT_TRUE(doc.set_peer_id(A));
    }
}

// Random edits in batches, some committed and some discarded, beside a reference document of
// the same peer that only ever makes the committed batches: the reference replays a committed
// batch from the editor's state at its start, so both make the same edits only while the
// discards leave nothing behind. With `any_text` the event view, which counts bytes as
// characters, is not compared.
void run_batches(uint32_t seed, Start start, bool any_text) {
    SCOPED_TRACE("seed " + std::to_string(seed) + " start " + std::to_string(int(start)) +
                 (any_text ? " any text" : ""));
    const History history = random_history(seed);
    random_edit::ViewedDoc viewed(A);
    const VornDoc& doc = viewed.doc;
    const VornDoc reference = peer_doc(A);
    for (const VornDoc& d : {doc, reference})
        start_at(d, start, history);
    // A fatal failure inside start_at returns only from that helper, so it has to be checked here
    // before going on.
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    random_edit::EditOptions options;
    options.any_text = any_text;
    // The editor must not commit by itself, or part of a batch meant for discarding would already
    // be permanent.
    options.no_commits = true;
    random_edit::RandomEditor editor(seed, options);
    // Batch sizes and the choice to discard come from their own generator, so replaying an editor
    // does not disturb them.
    std::mt19937 batches(seed);
    for (int round = 0; round < 40; ++round) {
        // Copies the editor with its random state, so the replay below can draw the same choices
        // again.
        const random_edit::RandomEditor at_start = editor;
        // Gives one to four edits per batch: a remainder of 3, for example, means four.
        const size_t edits = 1 + batches() % 4;
        for (size_t i = 0; i < edits; ++i)
            editor.edit(doc);
        if (batches() % 3 == 0) {
            // The reference skips this batch entirely. The editor is not rewound, and the next
            // round copies it as it now stands, so both documents still draw the same choices.
            discard(doc);
            continue;
        }
        doc_test::commit(doc);
        random_edit::RandomEditor replay = at_start;
        for (size_t i = 0; i < edits; ++i)
            replay.edit(reference);
        doc_test::commit(reference);
        // Fatal, so the run stops at the first round that differs; later rounds would only report
        // consequences of it.
        ASSERT_EQ(styled_value(doc), styled_value(reference)) << "round " << round;
        ASSERT_EQ(doc.oplog_vv(), reference.oplog_vv()) << "round " << round;
    }
    // Ends on a discard too: nothing of it shows.
    editor.edit(doc);
    discard(doc);
    EXPECT_EQ(styled_value(doc), styled_value(reference));
    if (!any_text) {
        EXPECT_EQ(viewed.view, random_edit::doc_value(doc)) << debug(viewed.view);
    }
    EXPECT_EQ(doc.changes(), reference.changes());

    const VornDoc peer = peer_doc(B);
    // The other peer's history comes first, because a document loaded from a shallow snapshot
    // cannot supply the ops before its root. The second import then adds what was committed on
    // top.
    ASSERT_TRUE(import(peer, history.updates));
    ASSERT_TRUE(import(peer, updates_since(doc, history.vv)));
    // A detached document shows a branch from the middle version, while the peer's latest version
    // also includes the later history, so the peer is moved to the same frontier first.
    if (doc.is_detached()) {
        ASSERT_TRUE(checkout_and_emit(peer, doc.state_frontiers()));
    }
    EXPECT_EQ(styled_value(peer), styled_value(doc));
}

void run_seed(uint32_t seed) {
    // Each seed makes six runs: three starting points, each with and without arbitrary text.
    for (const Start start : {Start::Attached, Start::Detached, Start::Shallow}) {
        run_batches(seed, start, false);
        run_batches(seed, start, true);
    }
}

TEST(DiscardOpenTxnRandom, DiscardedBatchesLeaveWhatTheCommittedOnesMade) {
    for (const uint32_t seed : {1u, 7u, 42u})
        run_seed(seed);
}

// Many seeds by hand: PENLOFT_SEEDS=first:count runs them, stopping at the first failure.
TEST(DiscardOpenTxnRandom, SeedsFromTheEnvironment) {
    const char* range = std::getenv("PENLOFT_SEEDS");
    if (range == nullptr) GTEST_SKIP();
    uint32_t first = 0;
    uint32_t count = 0;
    // Both numbers are required: "5:3" runs seeds 5, 6 and 7, while "5" alone fails here.
    ASSERT_EQ(std::sscanf(range, "%u:%u", &first, &count), 2);
    // HasFailure also counts non-fatal failures, so a failed EXPECT inside a run is enough to stop
    // before the next seed.
    for (uint32_t seed = first; seed < first + count && !HasFailure(); ++seed)
        run_seed(seed);
}

}  // namespace
}  // namespace vorn
