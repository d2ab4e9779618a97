// The document record, its transaction and its commit: counters, lamports and deps of the
// change a commit makes, when automatic commit commits, and what a refused op leaves behind.
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "doc_test_support.h"
#include "vorn/common/debug.h"
#include "vorn/doc/document_record.h"
#include "vorn/doc/export.h"
#include "vorn/doc/import.h"
#include "vorn/handler/handler.h"
#include "vorn/handler/text_handler.h"
#include "vorn/handler/tree_handler.h"

namespace vorn {
namespace PENLOFT_FILE_LOCAL {

using namespace doc_test;

// Leaves the message and origin unset, so the time gap is what decides whether a commit folds into
// the change before it. With the default merge interval of 1000, a gap of 5000 keeps two changes
// apart and a gap of 100 lets them join.
CommitOptions at_time(int64_t seconds) {
    CommitOptions options;
    options.timestamp = seconds;
    return options;
}

CommitOptions renewing() {
    CommitOptions options;
    options.immediate_renew = true;
    return options;
}

TEST(DocRecord, ANewDocumentIsEmptyAndManual) {
    const VornDoc doc = VornDoc::new_doc();
    EXPECT_EQ(doc.pending_txn_len(), 0u);
    EXPECT_TRUE(doc.state_frontiers().empty());
    EXPECT_FALSE(doc.is_detached());
    EXPECT_FALSE(doc.auto_commit());
    // The value with all bits set, the largest peer id, must not be handed to a new document.
    EXPECT_NE(doc.peer_id(), ~PeerID{0});
    // Op ids pair a peer with a counter starting at 0, so two documents with the same peer would
    // give different edits the same ids.
    EXPECT_NE(VornDoc::new_doc().peer_id(), doc.peer_id());
}

TEST(DocRecord, MapAndCounterEditsCommitAsOneChange) {
    const VornDoc doc = auto_doc();
    const PeerID peer = doc.peer_id();
    const MapHandler map = get_map(doc, "m");
    const CounterHandler counter = get_counter(doc, "c");
    ASSERT_TRUE(map.insert("a", VornValue::from_i64(1)).has_value());
    ASSERT_TRUE(map.insert("b", VornValue::from_str("x")).has_value());
    ASSERT_TRUE(counter.increment(2.5).has_value());
    // The three edits take counters 0, 1 and 2, one atom apiece.
    EXPECT_EQ(doc.pending_txn_len(), 3u);
    // The state runs ahead of the history: its frontier already names the last pending op, counter
    // 2, while the lookup below finds no stored change yet.
    EXPECT_EQ(doc.state_frontiers(), single(peer, 2));
    EXPECT_FALSE(change_at(doc, ID{peer, 0}));

    commit_with(doc, CommitOptions{});
    EXPECT_EQ(doc.pending_txn_len(), 0u);
    // The commit brings the history up to the state; the state's frontier does not move, because
    // the ops were applied to it when they were made.
    EXPECT_EQ(doc.oplog_frontiers(), single(peer, 2));
    EXPECT_EQ(doc.state_frontiers(), single(peer, 2));
    const std::optional<Change> first = change_at(doc, ID{peer, 0});
    ASSERT_TRUE(first);
    EXPECT_EQ(first->id, (ID{peer, 0}));
    EXPECT_EQ(first->lamport, 0u);
    EXPECT_TRUE(first->deps.empty());
    EXPECT_EQ(first->atom_len(), 3u);
    // No timestamp was given and stamping is off by default, so the stored time is 0.
    EXPECT_EQ(first->timestamp, 0);

    // The next change starts after the first and depends on it; its time keeps the store
    // from folding it into the first.
    ASSERT_TRUE(map.delete_("a").has_value());
    commit_with(doc, at_time(5000));
    const std::optional<Change> second = change_at(doc, ID{peer, 3});
    ASSERT_TRUE(second);
    // The first change starts at lamport 0 and has three atoms, so the next one starts at 0 + 3.
    EXPECT_EQ(second->lamport, 3u);
    EXPECT_EQ(second->deps, single(peer, 2));
    EXPECT_EQ(map.get_value(), VornValue::from_map({{"b", VornValue::from_str("x")}}));
    EXPECT_EQ(counter.get_value(), VornValue::from_double(2.5));
}

TEST(DocRecord, ARefusedOpLeavesNothingPending) {
    const VornDoc doc = auto_doc();
    const PeerID peer = doc.peer_id();
    // Registers the tree with the arena directly, because the op below is built by hand and handed
    // to the transaction without a handler.
    const ContainerIdx tree =
        doc->arena->register_container(ContainerID::new_root("t", ContainerType::Tree));
    {
        // The guard's block must end before the edits and the commit further down: they need the
        // same lock, and a thread that locks it twice is stopped.
        auto slot = doc->txn->lock();
        ASSERT_TRUE(*slot);
        // A node created under a parent that does not exist is refused by the state.
        const TreeOp op{TreeOp::Kind::Create, TreeID{peer, 0}, TreeID{9, 9}, FractionalIndex()};
        // The op arrives with an event hint, so a refusal that came too late would show up in the
        // hint list as well as in the op list.
        Result<void, VornError> refused = (*slot)->apply_local_op(
            *doc, tree, TreeOpRef(std::make_shared<const TreeOp>(op)), EventHint::Counter{0});
        EXPECT_FALSE(refused.has_value());
        // The refused op must not use up its ids. Had the counter advanced, the next op would
        // start at 1 and leave a gap in the peer's history.
        EXPECT_EQ((*slot)->next_counter(), 0);
        EXPECT_EQ((*slot)->next_lamport(), 0u);
        EXPECT_TRUE((*slot)->local_ops().empty());
        EXPECT_TRUE((*slot)->event_hints().empty());
    }
    EXPECT_EQ(doc.pending_txn_len(), 0u);
    EXPECT_TRUE(doc.state_frontiers().empty());

    ASSERT_TRUE(get_map(doc, "m").insert("k", VornValue::from_i64(1)).has_value());
    commit_with(doc, CommitOptions{});
    // The map edit takes counter 0, the very id the refused op would have had, and is the change's
    // single op.
    const std::optional<Change> change = change_at(doc, ID{peer, 0});
    ASSERT_TRUE(change);
    EXPECT_EQ(change->atom_len(), 1u);
    EXPECT_TRUE(change->ops[0].content.get<MapSet>());
}

// A transaction keeps the memory of the one before, never its content: the ops and hints it
// holds are its own, and the commits store each edit once.
TEST(DocRecord, EachTransactionHoldsOnlyItsOwnOpsAndHints) {
    const VornDoc doc = auto_doc();
    const TextHandler text = get_text(doc, "t");
    // Checks the open transaction's op count and its hints, which are grouped by container. The
    // steps below edit one container per transaction, so there is one group or none. A failed
    // assertion in here leaves the lambda, not the test.
    const auto expect_open = [&](size_t ops, const std::vector<EventHint>& hints) {
        auto slot = doc->txn->lock();
        ASSERT_TRUE(*slot);
        EXPECT_EQ((*slot)->local_ops().size(), ops);
        const auto& all = (*slot)->event_hints();
        ASSERT_EQ(all.size(), hints.empty() ? 0u : 1u);
        if (!hints.empty()) {
            EXPECT_EQ(all.begin()->second, hints);
        }
    };
    ASSERT_TRUE(text.insert(0, "ab", richtext::PosUnit::Unicode).has_value());
    commit_with(doc, CommitOptions{});
    // The commit has opened the next transaction already, and it starts empty.
    expect_open(0, {});
    ASSERT_TRUE(text.insert(2, "c", richtext::PosUnit::Unicode).has_value());
    // The hint starts at 2 with the new character alone. The earlier insert of "ab" ended at 2 and
    // would have been continued by this one, had its hint survived the commit.
    expect_open(1, {EventHint::InsertText{2, 1, 1, {}}});
    commit_with(doc, CommitOptions{});
    ASSERT_TRUE(get_counter(doc, "n").increment(1).has_value());
    expect_open(1, {EventHint::Counter{1}});
    commit_with(doc, CommitOptions{});
    ASSERT_TRUE(text.delete_(0, 1, richtext::PosUnit::Unicode).has_value());
    expect_open(1, {EventHint::DeleteText{1, DeleteSpan{0, 1}}});
    commit_with(doc, CommitOptions{});

    EXPECT_EQ(text.get_value().as_string(), "bc");
    const std::optional<Change> stored = change_at(doc, ID{doc.peer_id(), 0});
    ASSERT_TRUE(stored);
    // The four commits have equal timestamps and merged into one change: 2 atoms for "ab", then 1
    // each for "c", the increment and the delete. An op stored twice would raise this sum.
    EXPECT_EQ(stored->atom_len(), 5u);
}

TEST(DocRecord, ReleasingTheLastHandleCommits) {
    std::shared_ptr<VornMutex<OpLog>> oplog;
    PeerID peer = 0;
    {
        VornDoc doc = auto_doc();
        peer = doc.peer_id();
        // Shares the history apart from the document, so that it can still be read after the last
        // handle has gone and does not count as a handle itself.
        oplog = doc->op_log;
        MapHandler map = get_map(doc, "m");
        ASSERT_TRUE(map.insert("a", VornValue::from_i64(1)).has_value());
        VornDoc other = doc;
        // The assignment releases the second handle to the first document while `doc` and `map`
        // still refer to it.
        other = VornDoc::new_doc();  // another handle going commits nothing
        EXPECT_FALSE(change_at(doc, ID{peer, 0}));
    }
    // The handles go at the end of the block above. The pending insert can have reached the
    // history through that release alone, as nothing here commits.
    EXPECT_EQ(oplog->lock()->frontiers(), single(peer, 0));
}

TEST(DocRecord, AHandlerKeepsTheDocumentAndCommitsWhenItGoes) {
    std::shared_ptr<VornMutex<OpLog>> oplog;
    // An optional lets the test choose the moment the handler goes, after the block that owned the
    // document has ended.
    std::optional<MapHandler> map;
    PeerID peer = 0;
    {
        VornDoc doc = auto_doc();
        peer = doc.peer_id();
        oplog = doc->op_log;
        // From the end of this block on, the handler is what keeps the document alive, and the
        // insert below still has to work through it.
        map = get_map(doc, "m");
    }
    ASSERT_TRUE(map->insert("a", VornValue::from_i64(1)).has_value());
    // Looks in the history itself, since there is no document handle left to ask.
    const auto committed = [&] {
        return oplog->lock()->change_store().get_change(ID{peer, 0}).has_value();
    };
    EXPECT_FALSE(committed());
    map.reset();
    EXPECT_TRUE(committed());
}

TEST(DocRecord, NoCommitWithoutAutomaticCommit) {
    const VornDoc doc = VornDoc::new_doc();
    {
        auto slot = doc->txn->lock();
        Result<Transaction, VornError> txn = doc.txn_with_origin("");
        ASSERT_TRUE(txn.has_value());
        // Places a transaction in the slot by hand, so that one is open although automatic commit
        // was not turned on.
        slot->emplace(std::move(*txn));
    }
    // Asks for renewal and for carried settings, and still gets the slot back as it was: the open
    // transaction belongs to whoever placed it.
    CommitOutcome outcome = commit_internal(doc, renewing(), true);
    ASSERT_TRUE(outcome.txn_lock);
    // One star reaches the guard in the optional, the second the slot under the lock.
    EXPECT_TRUE(**outcome.txn_lock);
    EXPECT_FALSE(outcome.carried);
}

TEST(DocRecord, AutomaticStartKeepsAnOpenTransaction) {
    const VornDoc doc = auto_doc();
    ASSERT_TRUE(get_map(doc, "m").insert("a", VornValue::from_i64(1)).has_value());
    // Starting again must not replace the open transaction, or the insert pending in it would be
    // lost.
    start_auto_commit_txn(doc);
    EXPECT_EQ(doc.pending_txn_len(), 1u);
    // Opening a second transaction by hand is refused with its own error, rather than closing the
    // first.
    EXPECT_EQ(doc.txn_with_origin("").error(), VornError(VornError::DuplicatedTransactionError{}));
}

TEST(DocRecord, CommitRenewsTheAutomaticTransaction) {
    const VornDoc doc = auto_doc();
    ASSERT_TRUE(get_map(doc, "m").insert("a", VornValue::from_i64(1)).has_value());
    commit_with(doc, CommitOptions{});
    // The guard is a temporary that goes with this statement, so the commit on the next line can
    // take the lock.
    EXPECT_TRUE(*doc->txn->lock());
    // Unlike `commit_with`, this commit does not refill the slot. It returns the lock on the
    // emptied slot, so no other thread can open a transaction until `held` goes.
    CommitOutcome held = commit_internal(doc, CommitOptions{}, true);
    ASSERT_TRUE(held.txn_lock);
    EXPECT_FALSE(**held.txn_lock);
}

TEST(DocRecord, AnEmptyTransactionHandsItsSettingsOn) {
    struct Case {
        const char* name;
        CommitOptions given;
        bool carry;
        std::optional<CommitOptions> carried;
    };
    // The settings go on a transaction that will hold no op: origin "o", message "msg" and
    // timestamp 7.
    CommitOptions own = set_commit_msg(set_commit_origin(CommitOptions{}, "o"), "msg");
    own.timestamp = 7;
    CommitOptions carried_all = own;
    // Carried settings also ask for an immediate renewal, whether or not the transaction's own
    // settings did.
    carried_all.immediate_renew = true;
    CommitOptions without_origin = carried_all;
    // An origin named by the caller wins over the pending one. For "p" against "o" the carried
    // settings keep message and timestamp but have no origin, not "p".
    without_origin.origin.reset();
    const Case cases[] = {
        {"carried", CommitOptions{}, true, carried_all},
        {"caller origin drops it", set_commit_origin(CommitOptions{}, "p"), true, without_origin},
        {"not carried", CommitOptions{}, false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const VornDoc doc = auto_doc();
        // Changes settings without making an op, so the commit below finds the transaction empty.
        doc.set_txn_options(own);
        CommitOutcome outcome = commit_internal(doc, c.given, c.carry);
        EXPECT_EQ(outcome.carried, c.carried);
        ASSERT_TRUE(outcome.txn_lock);
        EXPECT_FALSE(**outcome.txn_lock);
        // An empty transaction adds no change to the history, even with a message and a timestamp
        // set on it.
        EXPECT_TRUE(doc.oplog_frontiers().empty());
    }
}

TEST(DocRecord, TimestampsNeverGoBelowTheBase) {
    const VornDoc doc = auto_doc();
    const PeerID peer = doc.peer_id();
    const MapHandler map = get_map(doc, "m");
    ASSERT_TRUE(map.insert("a", VornValue::from_i64(1)).has_value());
    commit_with(doc, at_time(100));
    ASSERT_TRUE(map.insert("a", VornValue::from_i64(2)).has_value());
    // Asks for 50 when the last stored change has 100, so the time is raised to 100.
    commit_with(doc, at_time(50));
    ASSERT_TRUE(map.insert("a", VornValue::from_i64(3)).has_value());
    // The floor holds without a given timestamp as well: the result is 100, not the 0 that a first
    // commit would get.
    commit_with(doc, CommitOptions{});
    EXPECT_EQ(change_at(doc, ID{peer, 0})->timestamp, 100);
    EXPECT_EQ(change_at(doc, ID{peer, 1})->timestamp, 100);
    EXPECT_EQ(change_at(doc, ID{peer, 2})->timestamp, 100);

    // With stamping on, a commit that names no time gets one from the clock. It lies far more than
    // the merge interval past 100, so this change stays separate and shows its own time.
    doc->config.stamp_changes->store(true);
    ASSERT_TRUE(map.insert("a", VornValue::from_i64(4)).has_value());
    commit_with(doc, CommitOptions{});
    EXPECT_GT(change_at(doc, ID{peer, 3})->timestamp, 1'700'000'000);
}

// A change that merges into the one before is stored under that one's timestamp, and that
// stored timestamp, not the merged change's own, is the next transaction's floor.
TEST(DocRecord, TheFloorAfterAMergedChangeIsTheStoredTimestamp) {
    const VornDoc doc = auto_doc();
    const PeerID peer = doc.peer_id();
    const MapHandler map = get_map(doc, "m");
    ASSERT_TRUE(map.insert("a", VornValue::from_i64(1)).has_value());
    commit_with(doc, at_time(100));
    ASSERT_TRUE(map.insert("a", VornValue::from_i64(2)).has_value());
    // 200 is within the merge interval of 100, so this change joins the first and its own time is
    // dropped.
    commit_with(doc, at_time(200));
    // A message keeps the third change apart, so its own timestamp shows.
    ASSERT_TRUE(map.insert("a", VornValue::from_i64(3)).has_value());
    // 150 lies between the stored 100 and the dropped 200. With a floor of 200 it would be raised;
    // it stays 150 because the floor is 100.
    commit_with(doc, set_commit_msg(at_time(150), "third"));
    // Counter 1 lies inside the merged change, so looking it up finds the change that starts at
    // counter 0, with time 100.
    EXPECT_EQ(change_at(doc, ID{peer, 1})->timestamp, 100);
    EXPECT_EQ(change_at(doc, ID{peer, 2})->timestamp, 150);
}

TEST(DocRecord, DetachedWithoutDetachedEditingOpensNothing) {
    const VornDoc doc = VornDoc::new_doc();
    // Sets the flag directly, so the document counts as detached while its state is still the
    // empty one.
    doc->detached.store(true);
    const Result<Transaction, VornError> refused = doc.txn_with_origin("");
    ASSERT_FALSE(refused.has_value());
    const std::string text =
        "VornDoc is in readonly detached mode. To make it writable in detached mode, call "
        "`set_detached_editing(true)`.";
    // Pins the length of the two joined literals, so that a space lost or doubled where they meet
    // is noticed.
    EXPECT_EQ(text.size(), 110u);
    EXPECT_EQ(refused.error(), VornError(VornError::TransactionError{text}));
    // Automatic commit is turned on even though no transaction may be opened now. The setting and
    // the open transaction are separate things.
    start_auto_commit_txn(doc);
    EXPECT_TRUE(doc.auto_commit());
    EXPECT_FALSE(*doc->txn->lock());
    // The edit reports that automatic commit has not started, not the readonly text, because it
    // finds no transaction in the slot.
    EXPECT_EQ(get_map(doc, "m").insert("a", VornValue::null()).error(),
              VornError(VornError::AutoCommitNotStarted{}));

    // Allowing detached edits is enough: the same insert now succeeds without a further start, so
    // the missing transaction is opened on the way.
    doc->config.detached_editing->store(true);
    EXPECT_TRUE(get_map(doc, "m").insert("a", VornValue::null()).has_value());
}

TEST(DocRecord, RenewingThePeerCommitsUnderTheOldOne) {
    const VornDoc doc = auto_doc();
    const PeerID old_peer = doc.peer_id();
    const MapHandler map = get_map(doc, "m");
    ASSERT_TRUE(map.insert("a", VornValue::from_i64(1)).has_value());
    // The pending insert has its id under the old peer already, so it must be committed before the
    // peer changes.
    doc.renew_peer_id();
    const PeerID new_peer = doc.peer_id();
    EXPECT_NE(new_peer, old_peer);
    EXPECT_EQ(doc.oplog_frontiers(), single(old_peer, 0));
    ASSERT_TRUE(map.insert("a", VornValue::from_i64(2)).has_value());
    commit_with(doc, CommitOptions{});
    // Counters are per peer and start again at 0, while the lamport goes on past the old peer's 0
    // to 1 and the dependency names the old peer's last op.
    const std::optional<Change> change = change_at(doc, ID{new_peer, 0});
    ASSERT_TRUE(change);
    EXPECT_EQ(change->lamport, 1u);
    EXPECT_EQ(change->deps, single(old_peer, 0));
}

TEST(DocRecord, CommitRecordsTheEventDiffs) {
    const VornDoc doc = auto_doc();
    const PeerID peer = doc.peer_id();
    // Must exist before the commit: the log gathers events as they are delivered.
    EventLog log(doc);
    const MapHandler map = get_map(doc, "m");
    const CounterHandler counter = get_counter(doc, "c");
    ASSERT_TRUE(map.insert("a", VornValue::from_i64(1)).has_value());
    ASSERT_TRUE(counter.increment(2.5).has_value());
    // Key "b" was not set before, yet deleting it makes an op. It takes counter 2 and appears in
    // the diff as a key without a value.
    ASSERT_TRUE(map.delete_("b").has_value());
    commit_with(doc, CommitOptions{});
    const std::vector<StateEvent>& events = log.events;
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].to, single(peer, 2));
    ASSERT_EQ(events[0].changes.size(), 2u);
    // The loop tells the containers apart by id, so the test does not depend on their order in the
    // event.
    for (const ContainerChange& change : events[0].changes) {
        if (change.container == ContainerID::new_root("c", ContainerType::Counter)) {
            EXPECT_EQ(change.diff, ResolvedDiff(CounterDiff{2.5}));
            continue;
        }
        // Each entry carries the lamport of its own op, whichever container came first.
        ResolvedMapDelta expected;
        expected.updated.emplace(InternalString("a"),
                                 ResolvedMapValue{VornValue::from_i64(1), IdLp{0, peer}});
        // The counter's increment took lamport 1 between the two map edits, so the map's entries
        // carry 0 and 2.
        expected.updated.emplace(InternalString("b"),
                                 ResolvedMapValue{std::nullopt, IdLp{2, peer}});
        EXPECT_EQ(change.diff, ResolvedDiff(expected));
    }
}

// Root containers of one commit come in an order that how earlier commits grouped their edits
// does not change.
TEST(DocRecord, AnEventsContainerOrderIgnoresEarlierCommits) {
    // Runs the same 52 increments either way and returns the container order of the last event;
    // the flag decides only whether the 40 wide ones share a commit.
    const auto second_order = [](bool wide_in_one_commit) {
        const VornDoc doc = auto_doc();
        EventLog log(doc);
        for (int i = 0; i < 40; ++i) {
            EXPECT_TRUE(get_counter(doc, "wide" + std::to_string(i)).increment(1).has_value());
            if (!wide_in_one_commit) commit_with(doc, CommitOptions{});
        }
        // When the wide counters were committed one by one, nothing is pending here and this
        // commit is empty.
        commit_with(doc, CommitOptions{});
        for (int i = 0; i < 12; ++i)
            EXPECT_TRUE(get_counter(doc, "narrow" + std::to_string(i)).increment(1).has_value());
        commit_with(doc, CommitOptions{});
        std::vector<std::string> order;
        for (const ContainerChange& change : log.events.back().changes)
            order.push_back(debug(change.container));
        return order;
    };
    const std::vector<std::string> after_narrow_commits = second_order(false);
    // Without this count, two empty lists would compare equal and prove nothing.
    EXPECT_EQ(after_narrow_commits.size(), 12u);
    EXPECT_EQ(second_order(true), after_narrow_commits);
}

// A commit over several root containers lists them as it would after a commit that touched
// them all, whichever one container the commit before it edited.
TEST(DocRecord, AnEventsContainerOrderIgnoresTheContainerEditedBefore) {
    // Counts on through all the cases and documents, so a map edit does not repeat a value that
    // its key already holds.
    int64_t edits = 0;
    const auto edit = [&](const VornDoc& doc, char container) {
        ++edits;
        if (container == 't') {
            EXPECT_TRUE(get_text(doc, "t").insert(0, "x", richtext::PosUnit::Unicode).has_value());
        } else if (container == 'm') {
            // A new value each time: setting the one a key holds makes no op.
            EXPECT_TRUE(get_map(doc, "m").insert("k", VornValue::from_i64(edits)).has_value());
        } else {
            EXPECT_TRUE(get_counter(doc, "c").increment(1).has_value());
        }
    };
    // The first commit edits `before` alone or every container; the last one, `last`.
    const auto last_order = [&](const std::string& before, const std::string& last) {
        const VornDoc doc = auto_doc();
        EventLog log(doc);
        for (const char container : before)
            edit(doc, container);
        commit_with(doc, CommitOptions{});
        for (const char container : last)
            edit(doc, container);
        commit_with(doc, CommitOptions{});
        std::vector<std::string> order;
        for (const ContainerChange& change : log.events.back().changes)
            order.push_back(debug(change.container));
        return order;
    };
    // The container of the first commit comes first, last or in the middle of the later edits, or
    // is missing from them, as in "t" then "cm".
    const struct {
        std::string before;
        std::string last;
    } cases[] = {{"t", "tm"}, {"t", "mt"}, {"m", "tmc"}, {"c", "mct"}, {"t", "cm"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.before + " then " + c.last);
        // The same containers, opened in the same order, all in the first commit.
        std::string all = c.before;
        // Adds what is missing in the order of the later edits: "m" then "tmc" gives "mtc", so
        // each container is first opened at the same point in both runs.
        for (const char container : c.last)
            if (all.find(container) == std::string::npos) all += container;
        const std::vector<std::string> expected = last_order(all, c.last);
        EXPECT_EQ(expected.size(), c.last.size());
        EXPECT_EQ(last_order(c.before, c.last), expected);
    }
}

TEST(DocRecord, WithoutRecordingACommitDeliversNoEvent) {
    const VornDoc doc = auto_doc();
    // Subscribes at the observer directly and turns no recording on, so a call of this callback is
    // itself the failure.
    const Subscription quiet = doc->observer->subscribe(
        SubscriptionTarget::root(), [](const SubscriberEvent&) { FAIL() << "no recording"; });
    ASSERT_TRUE(get_map(doc, "m").insert("a", VornValue::from_i64(1)).has_value());
    commit_with(doc, CommitOptions{});
    // The event was not kept back for later either: the state has nothing pending.
    EXPECT_TRUE(drop_pending_events(*doc->state).empty());
    EXPECT_TRUE(doc.shallow_start_frontiers().empty());
}

// The commit hands its event to the subscribers and leaves none pending.
TEST(DocRecord, CommitDeliversOneEventPerCommit) {
    const VornDoc doc = auto_doc();
    EventLog log(doc);
    ASSERT_TRUE(get_map(doc, "m").insert("a", VornValue::from_i64(2)).has_value());
    commit_with(doc, CommitOptions{});
    EXPECT_EQ(log.events.size(), 1u);
    // Taking the event out on delivery is what keeps the second commit from sending the first
    // event again.
    EXPECT_TRUE(drop_pending_events(*doc->state).empty());
    ASSERT_TRUE(get_map(doc, "m").insert("a", VornValue::from_i64(3)).has_value());
    commit_with(doc, CommitOptions{});
    EXPECT_EQ(log.events.size(), 2u);
}

// A muted transaction keeps no hints, yet its change is the one an unmuted transaction makes;
// the muting ends with the commit, and the next edit is heard.
TEST(DocRecord, AMutedTransactionCommitsTheSameChangeWithoutHints) {
    // Runs the same edits muted or not and returns the exported bytes for comparison.
    const auto written = [](bool muted) {
        const VornDoc doc = auto_doc();
        // A fixed peer gives both runs the same ids; with random peers the exports could not be
        // equal.
        EXPECT_TRUE(doc.set_peer_id(7));
        if (muted) {
            // Muted before the first edit, while the transaction is still empty.
            EXPECT_TRUE(mute_open_txn(doc).has_value());
        }
        const TreeHandler tree = get_tree(doc, "tree");
        const std::vector<TreeID> nodes = tree.create_children(TreeParent::root(), 0, 2).value();
        const MapHandler meta = tree.meta_map(nodes[1]).value();
        EXPECT_TRUE(meta.insert("kind", VornValue::from_str("text")).has_value());
        // The detached text is put in the map, and the returned handler is the attached one, which
        // the insert below must use to reach the document.
        const Handler text =
            meta.insert_container("text", Handler(TextHandler::new_detached())).value();
        EXPECT_TRUE(text.as_text()->insert(0, "ab", richtext::PosUnit::Unicode).has_value());
        EXPECT_TRUE(get_counter(doc, "c").increment(2).has_value());
        {
            auto slot = doc->txn->lock();
            // Proves that the flag had its effect; otherwise equal exports might come from two
            // unmuted runs.
            EXPECT_EQ((*slot)->event_hints().empty(), muted);
        }
        commit(doc);
        // Listens from after the muted commit, so the one event counted below belongs to the
        // increment that follows.
        EventLog log(doc);
        EXPECT_TRUE(get_counter(doc, "c").increment(1).has_value());
        commit(doc);
        EXPECT_EQ(log.events.size(), 1u);
        return export_(doc, ExportMode::snapshot()).value();
    };
    EXPECT_EQ(written(true), written(false));
}

TEST(VornMutexTest, IsLockedNeverWaits) {
    VornMutex<int> mutex(LockKind::State, 3);
    EXPECT_FALSE(mutex.is_locked());
    {
        auto guard = mutex.lock();
        EXPECT_TRUE(mutex.is_locked());
        EXPECT_EQ(*guard, 3);
    }
    EXPECT_FALSE(mutex.is_locked());
    EXPECT_EQ(mutex.kind(), LockKind::State);
}

TEST(VornMutexTest, KnowsItsHolderAndRefusesToWaitForItself) {
    VornMutex<int> mutex(LockKind::Txn, 0);
    EXPECT_FALSE(mutex.held_by_this_thread());
    auto guard = mutex.lock();
    EXPECT_TRUE(mutex.held_by_this_thread());
    // Asks from a second thread while this one holds the lock: the answer depends on who asks, not
    // on whether the mutex is taken.
    std::thread([&] { EXPECT_FALSE(mutex.held_by_this_thread()); }).join();
    // Waiting would hang for good, as the one thread able to release is the one waiting. The death
    // test runs the call in a child process, so this process still holds its guard afterwards.
    EXPECT_DEATH((void)mutex.lock(), "locked again by the thread that holds it");
    guard.release();
    EXPECT_FALSE(mutex.held_by_this_thread());
}

// Takes and drops a lock of its own when it goes, as a commit in a destructor does.
struct LocksWhenDropped {
    VornMutex<int>& mutex;
    ~LocksWhenDropped() { *mutex.lock() += 1; }
};

TEST(VornMutexTest, OnlyAGuardDroppedByUnwindingPoisons) {
    VornMutex<int> unwound(LockKind::State, 0);
    try {
        auto guard = unwound.lock();
        throw std::runtime_error("edit failed");
    } catch (const std::runtime_error&) {
    }
    // No guard is left, but the mutex still counts as locked: the value may have been left half
    // changed by the edit that threw.
    EXPECT_TRUE(unwound.is_locked());

    // Taken and dropped inside a destructor run by the unwinding: no failure of its holder.
    VornMutex<int> in_destructor(LockKind::State, 0);
    try {
        // Its destructor runs while the exception is in flight. One exception is in flight both
        // when its guard is made and when it goes, so the guard did not fail.
        LocksWhenDropped dropped{in_destructor};
        throw std::runtime_error("edit failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_FALSE(in_destructor.is_locked());
    EXPECT_EQ(*in_destructor.lock(), 1);

    // Dropped while the failure is being handled: it has been caught already.
    VornMutex<int> in_handler(LockKind::State, 0);
    try {
        throw std::runtime_error("edit failed");
    } catch (const std::runtime_error&) {
        // An exception counts as caught once its handler is entered, so this guard goes in the
        // ordinary way.
        auto guard = in_handler.lock();
    }
    EXPECT_FALSE(in_handler.is_locked());
}

// Under contention each holder sees the value alone, and a lock that threads wait for passes
// to one of them when it is released.
struct Tally {
    uint64_t count = 0;
    // Written by every holder and checked by the next: two holders at once would tear it.
    uint64_t last_seen = 0;
    // Stays set once a holder has found a mismatch, so one bad round among many still fails the
    // test.
    bool torn = false;
};

TEST(VornMutexTest, ContendingThreadsEachHoldItAlone) {
    constexpr int kThreads = 6;
    constexpr uint64_t kRounds = 20000;
    VornMutex<Tally> tally(LockKind::State);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            for (uint64_t round = 0; round < kRounds; ++round) {
                auto held = tally.lock();
                // The check comes before the writes. A second holder between the two writes below
                // would see `count` one ahead of `last_seen`.
                if (held->last_seen != held->count) held->torn = true;
                held->count += 1;
                held->last_seen = held->count;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    auto held = tally.lock();
    // 6 threads times 20000 rounds make 120000. A lost increment would lower the sum even if no
    // holder saw a mismatch.
    EXPECT_EQ(held->count, kThreads * kRounds);
    EXPECT_FALSE(held->torn);
}

TEST(VornMutexTest, AWaiterTakesItWhenTheHolderLetsGo) {
    VornMutex<int> value(LockKind::OpLog, 0);
    auto held = value.lock();
    EXPECT_TRUE(value.is_locked());
    EXPECT_TRUE(value.held_by_this_thread());
    // The lock is taken before this thread starts, so the waiter cannot add its 1 before 41 is
    // written.
    std::thread waiter([&] {
        auto taken = value.lock();
        *taken += 1;
    });
    // The waiter may or may not be asleep yet; either way it gets the lock after this.
    std::this_thread::yield();
    *held = 41;
    // Must come before the join: the waiter cannot end without the lock, and joining while holding
    // it would wait forever.
    held.release();
    waiter.join();
    EXPECT_FALSE(value.is_locked());
    EXPECT_EQ(*value.lock(), 42);
}

TEST(EventHintTest, OnlyContinuingListEditsMerge) {
    // A negative length marks a backward delete, as repeated backspaces make.
    const auto del = [](int64_t pos, int64_t len) {
        return EventHint(EventHint::DeleteList{DeleteSpan{pos, len}});
    };
    // The length comes first here and the position second, the other way round from `del`.
    const auto ins = [](uint32_t len, uint64_t pos) {
        return EventHint(EventHint::InsertList{len, pos});
    };
    struct Case {
        EventHint last;
        EventHint next;
        bool merges;
    };
    const Case cases[] = {
        {ins(1, 0), ins(1, 1), true},
        {ins(2, 3), ins(1, 5), true},
        {ins(1, 0), ins(1, 5), false},
        {del(5, -1), del(4, -1), true},
        {del(5, 1), del(5, 1), true},
        {del(5, 1), del(7, 1), false},
        {EventHint::Map{InternalString("k"), std::nullopt},
         EventHint::Map{InternalString("k"), std::nullopt}, false},
        {EventHint::Counter{1}, EventHint::Counter{1}, false},
        {ins(1, 0), del(1, 1), false},
    };
    // Inserts join when the next starts where the last ended: 3 + 2 = 5. Forward deletes join at
    // the same position, since the rest moves up to it, and backspaces one position lower. Hints
    // of other kinds stay apart even when equal.
    for (const Case& c : cases) {
        EXPECT_EQ(c.last.can_merge(c.next), c.merges);
    }
    EventHint typed = ins(1, 0);
    typed.merge(ins(1, 1));
    // The merged hint keeps the start, 0, and adds the lengths, 1 + 1.
    EXPECT_EQ(typed, ins(2, 0));
    EventHint backspaces = del(5, -1);
    backspaces.merge(del(4, -1));
    // The length is a count without a sign, though the span runs backwards.
    EXPECT_EQ(backspaces.len(), 2u);
}

TEST(DocRecord, ALongTransactionCommitsEveryOpInOrder) {
    // Past the length at which the pending list grows by moving over op by op.
    constexpr int64_t kOps = 70000;
    const VornDoc doc = auto_doc();
    const MapHandler map = get_map(doc, "m");
    for (int64_t i = 0; i < kOps; ++i)
        ASSERT_TRUE(map.insert("k" + std::to_string(i % 1000), VornValue::from_i64(i)));
    (void)commit_now(doc);
    // Replayed from the history alone, the last write of each key wins: the ops came in order.
    const VornDoc replayed = auto_doc();
    // An empty version vector asks for updates since the beginning, so the whole history is sent.
    ASSERT_TRUE(import(replayed, *export_(doc, ExportMode::updates(VersionVector()))));
    const MapHandler copy = get_map(replayed, "m");
    for (int64_t key = 0; key < 1000; ++key) {
        // Key 5 is written at 5, 1005 and so on, last at 69005, which is 70000 - 1000 + 5. An op
        // out of order would leave an older value.
        ASSERT_EQ(copy.current_value("k" + std::to_string(key)),
                  VornValue::from_i64(kOps - 1000 + key))
            << key;
    }
}

}  // namespace
}  // namespace vorn
