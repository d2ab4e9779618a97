// Checkout and the detached mode: the values an older version shows, which edits a detached
// document takes, the way back to the latest version, the events of a checkout, the new peers
// of detached editing, and what a refused checkout leaves behind.
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "doc_import_test_support.h"
#include "doc_test_support.h"
#include "vorn/common/debug.h"
#include "vorn/doc/checkout.h"
#include "vorn/doc/document_record.h"

namespace vorn {
namespace PENLOFT_FILE_LOCAL {

using namespace doc_test;

// Two committed versions of a map, a list, a text and a counter.
class TwoVersions : public ::testing::Test {
protected:
    // Both batches go through the same four handlers, and each version is read right after its
    // commit, so v1 and v2 mark the end of a whole batch. Tests rely on these exact values, so a
    // change here must be matched in readings().
    void SetUp() override {
        ASSERT_TRUE(map.insert("a", VornValue::from_i64(1)).has_value());
        ASSERT_TRUE(list.insert(0, VornValue::from_str("x")).has_value());
        ASSERT_TRUE(text.insert(0, "hello", TextHandler::PosUnit::Unicode).has_value());
        ASSERT_TRUE(counter.increment(1).has_value());
        commit_with(doc, CommitOptions{});
        v1 = doc.oplog_frontiers();

        ASSERT_TRUE(map.insert("a", VornValue::from_i64(2)).has_value());
        ASSERT_TRUE(map.insert("b", VornValue::from_bool(true)).has_value());
        ASSERT_TRUE(list.insert(1, VornValue::from_str("y")).has_value());
        ASSERT_TRUE(text.insert(5, " world", TextHandler::PosUnit::Unicode).has_value());
        ASSERT_TRUE(counter.increment(2).has_value());
        commit_with(doc, CommitOptions{});
        v2 = doc.oplog_frontiers();
        peer = doc.peer_id();
        // The dereference needs v2 to have one head. It does, because both batches come from this
        // one document in sequence. The next op this peer makes therefore has counter last + 1,
        // which several tests use as the first counter not yet in the op log.
        last = v2.as_single()->counter;
    }

    // The value is read through a function rather than stored, so one entry can be checked at
    // whichever version the document shows when read() is called.
    struct Reading {
        std::string name;
        std::function<VornValue()> read;
        VornValue at_v1;
        VornValue at_v2;
    };

    // The counter's values are running totals: 1 after the first batch, then 1 + 2 = 3 after the
    // second. They are doubles although the increments are written as whole numbers. The closures
    // capture this, so the result must not outlive the fixture.
    std::vector<Reading> readings() const {
        ValueMap m1;
        m1.emplace("a", VornValue::from_i64(1));
        ValueMap m2;
        m2.emplace("a", VornValue::from_i64(2));
        m2.emplace("b", VornValue::from_bool(true));
        return {
            {"map", [this] { return map.get_value(); }, VornValue::from_map(m1),
             VornValue::from_map(m2)},
            {"list", [this] { return list.get_value(); },
             VornValue::from_list({VornValue::from_str("x")}),
             VornValue::from_list({VornValue::from_str("x"), VornValue::from_str("y")})},
            {"text", [this] { return text.get_value(); }, VornValue::from_str("hello"),
             VornValue::from_str("hello world")},
            {"counter", [this] { return counter.get_value(); }, VornValue::from_double(1),
             VornValue::from_double(3)},
        };
    }

    // Pass true when the document should show v1 and false for v2. The trace names the container,
    // since the comparison line is shared by the four of them.
    void expect_values(bool at_v1) const {
        for (const Reading& r : readings()) {
            SCOPED_TRACE(r.name);
            EXPECT_EQ(r.read(), at_v1 ? r.at_v1 : r.at_v2);
        }
    }

    // Takes the slot's lock for the length of the expression. A test that already holds the slot
    // must ask its own guard instead, as AStateThatRefusesTheBatchLeavesTheDocumentAttached does.
    bool txn_open() const { return doc->txn->lock()->has_value(); }

    // The document has to stay declared before the handlers: members are initialised in
    // declaration order, and each handler is obtained from doc.
    VornDoc doc = auto_doc();
    MapHandler map = get_map(doc, "m");
    ListHandler list = get_list(doc, "l");
    TextHandler text = get_text(doc, "t");
    CounterHandler counter = get_counter(doc, "c");
    Frontiers v1;
    Frontiers v2;
    PeerID peer = 0;
    // Of v2's one head.
    Counter last = 0;
};

// The refusal met when a transaction is asked for directly. Edits made through a handler meet
// kAutoCommitText instead, so the two texts tell which path turned the caller away.
const std::string kReadonlyText =
    "Transaction error (VornDoc is in readonly detached mode. To make it writable in detached "
    "mode, call `set_detached_editing(true)`.)";
const std::string kAutoCommitText =
    "Auto commit has not started. The doc is readonly when detached and detached editing is not "
    "enabled.";

TEST_F(TwoVersions, AnOlderVersionShowsItsValuesAndTheLatestComesBack) {
    ASSERT_TRUE(checkout_and_emit(doc, v1).has_value());
    EXPECT_TRUE(doc.is_detached());
    EXPECT_EQ(doc.state_frontiers(), v1);
    // A checkout moves the state and leaves the op log alone. The two frontiers differ while an
    // older version is shown, and that is what makes the way back possible.
    EXPECT_EQ(doc.oplog_frontiers(), v2);
    expect_values(true);

    checkout_to_latest(doc);
    EXPECT_FALSE(doc.is_detached());
    EXPECT_EQ(doc.state_frontiers(), v2);
    expect_values(false);
    EXPECT_TRUE(txn_open());
    // Detached editing is off here, so the round trip keeps the peer. The insert below then
    // continues the same run of counters: one op after last gives last + 1 as the single head.
    EXPECT_EQ(doc.peer_id(), peer);
    ASSERT_TRUE(map.insert("c", VornValue::from_i64(3)).has_value());
    commit_with(doc, CommitOptions{});
    EXPECT_EQ(doc.oplog_frontiers(), single(peer, last + 1));
}

// An empty Frontiers is a valid target and means the version before the first op. The handlers
// stay usable there and read as empty values, with 0 for the counter, rather than failing.
TEST_F(TwoVersions, TheEmptyVersionShowsEmptyContainers) {
    ASSERT_TRUE(checkout_and_emit(doc, Frontiers{}).has_value());
    EXPECT_TRUE(doc.is_detached());
    EXPECT_EQ(map.get_value(), VornValue::from_map({}));
    EXPECT_EQ(list.get_value(), VornValue::from_list({}));
    EXPECT_EQ(text.get_value(), VornValue::from_str(""));
    EXPECT_EQ(counter.get_value(), VornValue::from_double(0));
    attach(doc);
    expect_values(false);
}

// Being detached is a mode of its own and does not follow from comparing versions: here the state
// equals the latest version and the document still has no open transaction. Checking out v2 by its
// frontiers does not attach it; checkout_to_latest does.
TEST_F(TwoVersions, CheckingOutTheLatestVersionKeepsADetachedDocumentDetached) {
    ASSERT_TRUE(checkout_and_emit(doc, v1).has_value());
    ASSERT_TRUE(checkout_and_emit(doc, v2).has_value());
    EXPECT_TRUE(doc.is_detached());
    EXPECT_EQ(doc.state_frontiers(), v2);
    expect_values(false);
    EXPECT_FALSE(txn_open());
    checkout_to_latest(doc);
    EXPECT_FALSE(doc.is_detached());
    EXPECT_TRUE(txn_open());
}

TEST_F(TwoVersions, CheckingOutTheCurrentVersionOfAnAttachedDocumentChangesNothing) {
    EventLog log(doc);
    ASSERT_TRUE(map.insert("k", VornValue::from_i64(9)).has_value());
    // The state's frontiers already count the insert that has not been committed yet, so this
    // names the version the op log will reach once the commit is done.
    const Frontiers pending = doc.state_frontiers();
    // The open transaction is committed first, so its version is the latest one.
    ASSERT_TRUE(checkout_and_emit(doc, pending).has_value());
    EXPECT_FALSE(doc.is_detached());
    EXPECT_TRUE(txn_open());
    EXPECT_EQ(doc.oplog_frontiers(), pending);
    // The one event is the commit of the insert, hence the Local trigger. As the state is already
    // at the target, no checkout event follows.
    ASSERT_EQ(log.events.size(), 1u);
    EXPECT_EQ(log.events[0].trigger, EventTrigger::Local);
}

TEST_F(TwoVersions, ADetachedDocumentRefusesEditsUnlessDetachedEditingIsOn) {
    ASSERT_TRUE(checkout_and_emit(doc, v1).has_value());
    EXPECT_FALSE(txn_open());

    struct Case {
        std::string name;
        std::function<Result<void, VornError>()> edit;
        std::string text;
    };
    // Each edit would fit the contents at v1: the list holds one element and the text is "hello",
    // so deleting one item at 0 is in range. A refusal therefore comes from the mode and not from
    // a bad argument. The order also suits the second loop, where each delete removes what the
    // insert before it put in.
    const std::vector<Case> cases{
        {"open a transaction",
         [&]() -> Result<void, VornError> {
             TRY(doc.txn_with_origin(""));
             return {};
         },
         kReadonlyText},
        {"map insert", [&] { return map.insert("a", VornValue::from_i64(5)); }, kAutoCommitText},
        {"map delete", [&] { return map.delete_("a"); }, kAutoCommitText},
        {"list insert", [&] { return list.insert(0, VornValue::null()); }, kAutoCommitText},
        {"list delete", [&] { return list.delete_(0, 1); }, kAutoCommitText},
        {"text insert", [&] { return text.insert(0, "z", TextHandler::PosUnit::Unicode); },
         kAutoCommitText},
        {"text delete", [&] { return text.delete_(0, 1, TextHandler::PosUnit::Unicode); },
         kAutoCommitText},
        {"counter increment", [&] { return counter.increment(1); }, kAutoCommitText},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Result<void, VornError> result = c.edit();
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().message(), c.text);
    }
    EXPECT_EQ(kReadonlyText.size(), 130u);
    // Nothing was applied, committed or opened.
    expect_values(true);
    EXPECT_EQ(doc.oplog_frontiers(), v2);
    EXPECT_FALSE(txn_open());
    // Asking for the automatic transaction does not get round the mode: with detached editing off,
    // the call leaves the slot empty.
    start_auto_commit_txn(doc);
    EXPECT_FALSE(txn_open());

    set_detached_editing(doc, true);
    EXPECT_TRUE(txn_open());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Skipped because the automatic transaction is already open at this point. The other cases
        // are edits that go into it.
        if (c.name == "open a transaction") continue;
        EXPECT_TRUE(c.edit().has_value());
    }
}

TEST_F(TwoVersions, DetachedEditingBranchesFromTheViewedVersionUnderANewPeer) {
    set_detached_editing(doc, true);
    EXPECT_EQ(doc.peer_id(), peer);  // attached: only the setting changes
    // With the setting on, this checkout both renews the peer and opens a transaction. The new
    // peer is needed because the old one already has ops after v1, and reusing it would give two
    // different ops the same ID.
    ASSERT_TRUE(checkout_and_emit(doc, v1).has_value());
    EXPECT_TRUE(doc.is_detached());
    const PeerID branch = doc.peer_id();
    EXPECT_NE(branch, peer);
    ASSERT_TRUE(txn_open());

    ASSERT_TRUE(map.insert("a", VornValue::from_i64(7)).has_value());
    commit_with(doc, CommitOptions{});
    EXPECT_TRUE(txn_open());
    // The new peer starts counting at 0, so its first op is found under that ID. Its deps being v1
    // shows that the edit hangs on the viewed version and not on the latest one.
    const std::optional<Change> change = change_at(doc, ID{branch, 0});
    ASSERT_TRUE(change);
    EXPECT_EQ(change->deps, v1);
    EXPECT_EQ(doc.state_frontiers(), single(branch, 0));
    // Neither branch contains the other, so the op log now has two heads. The state follows the
    // new branch alone, which is why the map below shows "a" as 7 and has no "b", a key first set
    // in v2.
    EXPECT_EQ(doc.oplog_frontiers(), Frontiers::from_ids({ID{peer, last}, ID{branch, 0}}));
    EXPECT_EQ(map.get_value(), VornValue::from_map({{"a", VornValue::from_i64(7)}}));

    // Back at the latest version, which joins both branches, under yet another peer.
    checkout_to_latest(doc);
    EXPECT_FALSE(doc.is_detached());
    EXPECT_NE(doc.peer_id(), branch);
    EXPECT_NE(doc.peer_id(), peer);
    EXPECT_EQ(doc.state_frontiers(), doc.oplog_frontiers());
    EXPECT_TRUE(txn_open());
}

// A handler kept from a later version names a container the viewed version has not made: an
// edit there would come before the op that makes its container, and no replay of the history
// would take it. The edit is refused, and the history still replays to the same document.
TEST_F(TwoVersions, DetachedEditingRefusesContainersMadeAfterTheViewedVersion) {
    struct Case {
        std::string name;
        std::function<Result<void, VornError>()> edit;
    };
    const TreeHandler tree = get_tree(doc, "tr");
    const Result<TreeID, VornError> node = tree.create_at(TreeParent::root(), 0);
    ASSERT_TRUE(node.has_value());
    const Result<MapHandler, VornError> meta = tree.meta_map(*node);
    ASSERT_TRUE(meta.has_value());
    const Result<Handler, VornError> inner =
        map.insert_container("inner", Handler(TextHandler::new_detached()));
    ASSERT_TRUE(inner.has_value());
    const TextHandler later_text = *inner->as_text();
    ASSERT_TRUE(later_text.insert(0, "abc", TextHandler::PosUnit::Unicode).has_value());
    // Committing puts the ops that make the node and the child text into the op log after v2, so
    // neither container exists at v1.
    commit_with(doc, CommitOptions{});
    const std::vector<Case> cases = {
        {"a tree node's attributes", [&] { return meta->insert("k", VornValue::from_i64(1)); }},
        {"typing into a child text",
         [&] { return later_text.insert(0, "x", TextHandler::PosUnit::Unicode); }},
    };
    // Turned on before the checkout so that a transaction is open at v1. Otherwise the edits below
    // would be refused for the detached mode and never reach the check on the container.
    set_detached_editing(doc, true);
    ASSERT_TRUE(checkout_and_emit(doc, v1).has_value());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Result<void, VornError> edited = c.edit();
        ASSERT_FALSE(edited.has_value());
        // The kind of error matters: it shows that the container was refused, not the document's
        // mode.
        EXPECT_TRUE(edited.error().get<VornError::ContainerDeleted>());
    }
    // The version shown still takes edits.
    ASSERT_TRUE(map.insert("a", VornValue::from_i64(9)).has_value());
    commit_with(doc, CommitOptions{});
    checkout_to_latest(doc);
    const VornDoc replay = doc_import_test::peer_doc(7);
    // An empty version vector asks for the updates from the very beginning, so the second document
    // rebuilds its content from the history alone.
    ASSERT_TRUE(import(replay, doc_import_test::updates_since(doc, VersionVector())).has_value());
    EXPECT_EQ(get_map(replay, "m").get_deep_value(), map.get_deep_value());
    EXPECT_EQ(get_tree(replay, "tr").get_deep_value(), tree.get_deep_value());
}

// An open the op log refuses leaves no transaction behind: asking again meets the same refusal,
// not a document stuck inside a transaction.
TEST_F(TwoVersions, AnOpenTheOpLogRefusesLeavesNothingOpen) {
    set_detached_editing(doc, true);
    ASSERT_TRUE(checkout_and_emit(doc, v1).has_value());
    // Empties the slot first, so that the calls below really try to open a transaction at v1.
    doc->txn->lock()->reset();
    {
        auto state = doc->state->lock();
        // Puts back the fixture's peer in place of the one the checkout gave, while the state's
        // lock is held. That peer's ops run on to last, past the viewed version, which sets up the
        // clash.
        doc->peer->store(peer);
    }
    // The viewed version lacks the peer's latest ops: new ones would be concurrent with them.
    const VornError concurrent(
        VornError::ConcurrentOpsWithSamePeerID{peer, v1.as_single()->counter, last + 1});
    // The second attempt is the real check: had the first left a transaction in the slot, it would
    // meet some other result than the same error.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const Result<Transaction, VornError> refused = doc.txn_with_origin("");
        ASSERT_FALSE(refused.has_value());
        EXPECT_EQ(refused.error(), concurrent);
    }
}

TEST_F(TwoVersions, TurningDetachedEditingOnInADetachedDocumentCommitsAndRenews) {
    ASSERT_TRUE(checkout_and_emit(doc, v1).has_value());
    set_detached_editing(doc, true);
    EXPECT_NE(doc.peer_id(), peer);
    EXPECT_TRUE(txn_open());
    // Turning the setting on changes the peer and opens a transaction but does not move the state,
    // so editing starts from v1.
    EXPECT_EQ(doc.state_frontiers(), v1);

    // Off again: the open transaction stays open and takes edits; the next is not opened.
    set_detached_editing(doc, false);
    EXPECT_TRUE(txn_open());
    ASSERT_TRUE(map.insert("z", VornValue::from_i64(1)).has_value());
    commit_with(doc, CommitOptions{});
    // The commit closes the transaction, and with the setting off again a detached document gets
    // no new one. The next insert fails for that reason.
    EXPECT_FALSE(txn_open());
    EXPECT_FALSE(map.insert("z", VornValue::from_i64(2)).has_value());
}

TEST_F(TwoVersions, ACheckoutDeliversOneEventWithTheCheckoutTrigger) {
    EventLog log(doc);
    ASSERT_TRUE(checkout_and_emit(doc, v1).has_value());
    ASSERT_EQ(log.events.size(), 1u);
    // This is a reference into the log, so it is read before the next checkout appends an event,
    // which may move the stored ones.
    const StateEvent& back = log.events[0];
    EXPECT_EQ(back.trigger, EventTrigger::Checkout);
    EXPECT_EQ(back.origin.as_str(), "checkout");
    EXPECT_EQ(back.from, v2);
    EXPECT_EQ(back.to, v1);
    std::vector<std::string> changed;
    for (const ContainerChange& change : back.changes)
        changed.push_back(debug(change.container));
    // Both lists are sorted by their debug text, so the test does not depend on the order in which
    // the event reports the containers.
    std::sort(changed.begin(), changed.end());
    std::vector<std::string> expected{debug(map.id()), debug(list.id()), debug(text.id()),
                                      debug(counter.id())};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(changed, expected);
    const auto counter_change = std::find_if(
        back.changes.begin(), back.changes.end(),
        [&](const ContainerChange& change) { return change.container == counter.id(); });
    ASSERT_NE(counter_change, back.changes.end());
    // The diff runs from the version left to the version reached: the counter goes from 3 to 1, so
    // the change is -2.
    EXPECT_EQ(counter_change->diff, ResolvedDiff(CounterDiff{-2}));

    checkout_to_latest(doc);
    ASSERT_EQ(log.events.size(), 2u);
    EXPECT_EQ(log.events[1].trigger, EventTrigger::Checkout);
    EXPECT_EQ(log.events[1].origin.as_str(), "checkout");
    EXPECT_EQ(log.events[1].from, v1);
    EXPECT_EQ(log.events[1].to, v2);

    // Attached already: a commit and a renewal, no event.
    checkout_to_latest(doc);
    EXPECT_EQ(log.events.size(), 2u);
    EXPECT_TRUE(txn_open());
}

TEST_F(TwoVersions, ARefusedCheckoutLeavesTheDocumentAsItWas) {
    // The first counter after the peer's last op, so it is the nearest ID the op log does not
    // hold.
    const ID past{peer, last + 1};
    struct Case {
        std::string name;
        bool start_detached;
        Frontiers target;
        VornError error;
        std::string text;
    };
    // In the case with two heads the first ID is known, so the error has to name the one that is
    // missing, not simply the first of the target.
    const std::vector<Case> cases{
        {"counter past the op log", false, Frontiers(past), VornError::FrontiersNotFound{past},
         fmt::format("The given ID ({}) is not contained by the doc", to_string(past))},
        {"counter past the op log, detached", true, Frontiers(past),
         VornError::FrontiersNotFound{past},
         fmt::format("The given ID ({}) is not contained by the doc", to_string(past))},
        {"negative counter", false, single(peer, -1), VornError::FrontiersNotFound{ID{peer, -1}},
         fmt::format("The given ID ({}) is not contained by the doc", to_string(ID{peer, -1}))},
        {"unknown peer among two heads", true, Frontiers::from_ids({ID{peer, 0}, ID{42, 0}}),
         VornError::FrontiersNotFound{ID{42, 0}},
         fmt::format("The given ID ({}) is not contained by the doc", to_string(ID{42, 0}))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.start_detached) {
            ASSERT_TRUE(checkout_and_emit(doc, v1).has_value());
        }
        const Frontiers before = doc.state_frontiers();
        // True for the cases that start attached and false for those that start at v1. A refused
        // checkout must leave the slot as it was found in both.
        const bool had_txn = txn_open();
        const Result<void, VornError> result = checkout_and_emit(doc, c.target);
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error(), c.error);
        EXPECT_EQ(result.error().message(), c.text);
        EXPECT_EQ(doc.is_detached(), c.start_detached);
        EXPECT_EQ(doc.state_frontiers(), before);
        EXPECT_EQ(txn_open(), had_txn);
        // A detached case starts at v1 and an attached one at v2, so the same flag picks the
        // expected values.
        expect_values(c.start_detached);
        // Attaches again at the latest version, so each case starts from the same place whatever
        // the one before it did.
        checkout_to_latest(doc);
    }
}

// Calls checkout directly, without first taking the slot's lock. The refusal comes before the
// state is touched, so the document stays attached at v2.
TEST_F(TwoVersions, CheckoutWithoutTheTransactionSlotHeldIsRefused) {
    const Result<void, VornError> result =
        checkout(doc, v1, true, kCheckoutOrigin, EventTrigger::Checkout);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().message(),
              "Transaction error (checkout requires the transaction mutex to be held)");
    EXPECT_EQ(doc.state_frontiers(), v2);
    EXPECT_FALSE(doc.is_detached());
}

TEST_F(TwoVersions, AStateThatRefusesTheBatchLeavesTheDocumentAttached) {
    // The automatic transaction is open, so the state refuses any batch.
    ASSERT_TRUE(txn_open());
    {
        // Holding the slot gets past the check tested above, while the transaction inside it stays
        // open and makes the state refuse. The block ends the hold before txn_open() and the
        // handlers are used again.
        auto slot = doc->txn->lock();
        const Result<void, VornError> result =
            checkout(doc, v1, true, kCheckoutOrigin, EventTrigger::Checkout);
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().message(),
                  "Transaction error (apply_diff should not be called in a transaction)");
        EXPECT_TRUE(slot->has_value());
    }
    EXPECT_FALSE(doc.is_detached());
    EXPECT_EQ(doc.state_frontiers(), v2);
    expect_values(false);
    // Still attached, so each commit opens the next transaction.
    ASSERT_TRUE(map.insert("k", VornValue::from_i64(1)).has_value());
    commit_with(doc, CommitOptions{});
    EXPECT_TRUE(txn_open());
}

// Unlike a checkout, detaching names no target: it closes the automatic transaction and leaves the
// values as they were, at the latest version.
TEST_F(TwoVersions, DetachKeepsTheStateWhereItIs) {
    detach(doc);
    EXPECT_TRUE(doc.is_detached());
    EXPECT_EQ(doc.state_frontiers(), v2);
    EXPECT_FALSE(txn_open());
    expect_values(false);
    attach(doc);
    EXPECT_FALSE(doc.is_detached());
    EXPECT_TRUE(txn_open());
}

TEST(DocCheckout, AVersionBeforeTheShallowStartIsRefused) {
    const VornDoc doc = auto_doc();
    const PeerID peer = doc.peer_id();
    four_commits_then_shallow_start(doc);
    const CounterHandler counter = get_counter(doc, "c");

    // The start of the kept history lies between the two versions tried here: counter 1 is refused
    // and counter 2 is accepted.
    const Result<void, VornError> result = checkout_and_emit(doc, single(peer, 1));
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), VornError::SwitchToVersionBeforeShallowRoot{});
    EXPECT_EQ(result.error().message(),
              "You cannot switch a document to a version before the shallow history's start "
              "version.");
    EXPECT_FALSE(doc.is_detached());
    EXPECT_EQ(counter.get_value(), VornValue::from_double(4));

    // The earlier refusal does not stop a later checkout. At counter 2 the last of the four
    // commits is left out, so the value is 3 instead of 4.
    ASSERT_TRUE(checkout_and_emit(doc, single(peer, 2)).has_value());
    EXPECT_EQ(counter.get_value(), VornValue::from_double(3));
}

}  // namespace
}  // namespace vorn
