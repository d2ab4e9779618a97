// Importing changes: what waits for missing dependencies and is applied when they arrive, and
// the journal that puts the op log back after a failed import.
#include <gtest/gtest.h>

#include "oplog_test_support.h"
#include "vorn/oplog/oplog.h"

namespace vorn {
namespace PENLOFT_FILE_LOCAL {

using testing::deps_of;
using testing::map_change;
using testing::OpLogHarness;

constexpr PeerID A = 1;
constexpr PeerID B = 2;
constexpr PeerID C = 3;

// Spans are half-open: {A, 0, 5} means A0 to A4. List a peer once, as a second span for it would
// replace the first.
VersionRange range(std::vector<std::tuple<PeerID, Counter, Counter>> spans) {
    VersionRange out;
    for (const auto& [peer, start, end] : spans)
        out.insert_or_assign(peer, CounterSpan{start, end});
    return out;
}

// A change as a decoder hands it over: its lamport is set again from its deps on import.
Change incoming(OpLogHarness& h, ID id, std::vector<ID> deps, uint32_t len = 1) {
    return map_change(h.c.map, id, 0, deps_of(std::move(deps)), len);
}

// Copies the changes out, so a list taken before an import can be compared with the store after a
// rollback.
std::vector<Change> all_changes(OpLog& log) {
    std::vector<Change> out;
    log.change_store().visit_all_changes([&](const Change& c) { out.push_back(c); });
    return out;
}

TEST(OpLogImport, AChainDeliveredInReverseIsAppliedInCounterOrder) {
    OpLogHarness h;
    std::vector<Change> changes;
    // Only A0, the last in the batch, can be applied on arrival. The four before it wait, each for
    // its predecessor, and A0 has to set off the whole chain within one import.
    for (Counter i = 4; i >= 0; --i)
        changes.push_back(
            incoming(h, {A, i}, i == 0 ? std::vector<ID>{} : std::vector<ID>{{A, i - 1}}));
    const ImportChangesResult result = import_changes_into_oplog(h.oplog, std::move(changes));
    EXPECT_EQ(result.applied, range({{A, 0, 5}}));
    EXPECT_FALSE(result.pending);
    EXPECT_EQ(h.oplog.vv().get(A), 5);
    EXPECT_TRUE(h.oplog.pending_changes().empty());
    // The changes came in with lamport 0, so 4 shows that each was numbered after its predecessor.
    EXPECT_EQ(h.oplog.dag().get_lamport({A, 4}), 4u);
    Counter next = 0;
    // The loop asks for an unbroken run of counters and not for five changes, so it holds whether
    // or not the store joins neighbours.
    for (const Change& c : all_changes(h.oplog)) {
        EXPECT_EQ(c.id.counter, next);
        next = c.ctr_end();
    }
    EXPECT_EQ(next, 5);
}

TEST(OpLogImport, AChangeWaitsForItsPredecessorAcrossImports) {
    OpLogHarness h;
    ImportChangesResult first = import_changes_into_oplog(h.oplog, {incoming(h, {A, 1}, {{A, 0}})});
    EXPECT_TRUE(first.applied.empty());
    ASSERT_TRUE(first.pending);
    EXPECT_EQ(*first.pending, range({{A, 1, 2}}));
    // The waiting list is keyed by the missing op, A0, and not by the waiting change A1.
    EXPECT_EQ(h.oplog.pending_changes().waiting_lists().at(A).begin()->first, 0);

    ImportChangesResult second = import_changes_into_oplog(h.oplog, {incoming(h, {A, 0}, {})});
    // A1 came with the earlier import but is reported here, since `applied` covers what entered
    // the log during this call, released changes included.
    EXPECT_EQ(second.applied, range({{A, 0, 2}}));
    EXPECT_FALSE(second.pending);
    EXPECT_TRUE(h.oplog.pending_changes().empty());
    EXPECT_EQ(h.oplog.vv().get(A), 2);
}

TEST(OpLogImport, AReleasedChangeIsFiledAgainUnderItsNextMissingDep) {
    OpLogHarness h;
    // C0 lacks two deps but waits under one at a time. The test asks change_readiness which one is
    // named first, so it does not rely on the order of the deps.
    const Change merge = incoming(h, {C, 0}, {{A, 0}, {B, 0}});
    import_changes_into_oplog(h.oplog, {merge});
    const ChangeReadiness waits = PendingChanges::change_readiness(h.oplog.vv(), merge);
    ASSERT_EQ(waits.kind, ChangeReadiness::Kind::WaitingFor);
    const ID first_missing = waits.waiting_for;
    const ID second_missing = first_missing.peer == A ? ID{B, 0} : ID{A, 0};

    import_changes_into_oplog(h.oplog, {incoming(h, first_missing, {})});
    const auto& lists = h.oplog.pending_changes().waiting_lists();
    // The first arrival empties its own list. C0 then has to move to the list of the dep still
    // missing, because applying it now would put it before B0 or A0.
    EXPECT_FALSE(lists.contains(first_missing.peer));
    ASSERT_TRUE(lists.contains(second_missing.peer));
    EXPECT_EQ(lists.at(second_missing.peer).begin()->first, 0);

    const ImportChangesResult last =
        import_changes_into_oplog(h.oplog, {incoming(h, second_missing, {})});
    // The dep that came first is not in this range; it was applied by the import before.
    EXPECT_EQ(last.applied, range({{second_missing.peer, 0, 1}, {C, 0, 1}}));
    // Both deps have lamport 0, so the merge gets 1.
    EXPECT_EQ(h.oplog.dag().get_lamport({C, 0}), 1u);
    EXPECT_TRUE(h.oplog.pending_changes().empty());
}

TEST(OpLogImport, KnownChangesAndPrefixesAreDropped) {
    OpLogHarness h;
    import_changes_into_oplog(h.oplog, {incoming(h, {A, 0}, {}, 2)});
    // The first two counters are known: only the tail enters, and the span starts at 2.
    const ImportChangesResult tail =
        import_changes_into_oplog(h.oplog, {incoming(h, {A, 0}, {}, 4)});
    // The change covers A0 to A3 and the log already holds A0 and A1, so only A2 and A3 count as
    // applied.
    EXPECT_EQ(tail.applied, range({{A, 2, 4}}));
    EXPECT_EQ(h.oplog.vv().get(A), 4);
    const ImportChangesResult again =
        import_changes_into_oplog(h.oplog, {incoming(h, {A, 0}, {}, 4)});
    EXPECT_TRUE(again.applied.empty());
    // A change without ops carries nothing.
    Change empty = incoming(h, {A, 4}, {{A, 3}});
    // A4 is the next counter and its dep is known, so the lack of ops is what keeps this change
    // out.
    empty.ops.clear();
    EXPECT_TRUE(import_changes_into_oplog(h.oplog, {empty}).applied.empty());
    EXPECT_EQ(h.oplog.vv().get(A), 4);
}

TEST(OpLogImport, AReleasedChangeThatIsKnownByThenIsDropped) {
    OpLogHarness h;
    import_changes_into_oplog(h.oplog, {incoming(h, {A, 1}, {{A, 0}})});
    // A0-A1 arrives whole: the waiting A1 is already known when it is released.
    const ImportChangesResult result =
        import_changes_into_oplog(h.oplog, {incoming(h, {A, 0}, {}, 2)});
    // A1 is released when the version of A already stands at 2. It has to be dropped without an
    // error, without entering twice and without staying in the list.
    EXPECT_EQ(result.applied, range({{A, 0, 2}}));
    EXPECT_TRUE(h.oplog.pending_changes().empty());
}

TEST(OpLogImport, TryApplyWithoutMatchingListsChangesNothing) {
    OpLogHarness h;
    import_changes_into_oplog(h.oplog, {incoming(h, {A, 1}, {{A, 0}})});
    VersionRange applied;
    // The ids name ops that have just arrived. The one waiting list is for A0, so neither B5 nor
    // C0 releases anything, and the waiting change has to stay where it is.
    PendingChanges::try_apply(h.oplog, {{B, 5}, {C, 0}}, applied);
    EXPECT_TRUE(applied.empty());
    EXPECT_EQ(h.oplog.pending_changes().size(), 1u);
    OpLogHarness empty;
    // With no waiting lists at all, even A0, which would match in the first log, finds nothing to
    // release.
    PendingChanges::try_apply(empty.oplog, {{A, 0}}, applied);
    EXPECT_TRUE(applied.empty());
}

TEST(OpLogImport, TrimKnownPrefix) {
    OpLogHarness h;
    // A0 to A2 become known, so the next expected counter of A is 3; the cases below are placed
    // around it.
    h.append({A, 0}, {}, 3);
    struct Case {
        const char* what;
        Counter counter;
        uint32_t len;
        bool ops;
        std::optional<std::pair<Counter, uint64_t>> kept;  // counter and length
    };
    // The second case covers A1 to A4. A1 and A2 are known and cut off, which leaves A3 and A4:
    // counter 3, length 2. Where nothing new is left, the result is empty.
    const std::vector<Case> cases = {
        {"starts at the known counter", 3, 2, true, std::pair<Counter, uint64_t>{3, 2}},
        {"straddles it", 1, 4, true, std::pair<Counter, uint64_t>{3, 2}},
        {"fully known", 0, 3, true, std::nullopt},
        {"no ops below it", 1, 1, false, std::nullopt},
    };
    for (const Case& c : cases) {
        Change change = incoming(h, {A, c.counter}, {}, c.len);
        if (!c.ops) change.ops.clear();
        const auto kept = h.oplog.trim_known_prefix(change);
        ASSERT_EQ(kept.has_value(), c.kept.has_value()) << c.what;
        if (kept) {
            EXPECT_EQ(kept->id.counter, c.kept->first) << c.what;
            EXPECT_EQ(kept->atom_len(), c.kept->second) << c.what;
        }
    }
    // Nothing of B is known yet, so its first change is kept.
    EXPECT_TRUE(h.oplog.trim_known_prefix(incoming(h, {B, 0}, {})).has_value());
}

TEST(OpLogImport, AssessUpdates) {
    OpLogHarness h;
    h.append({A, 0}, {}, 2);
    EXPECT_EQ(h.oplog.assess_updates({}), UpdatesAssessment{});
    const std::vector<Change> known = {incoming(h, {A, 0}, {}, 2)};
    // Changes that are fully known are assessed just like an empty list.
    EXPECT_EQ(h.oplog.assess_updates(known), UpdatesAssessment{});

    // B0 is new and its dep A1 is in the log, so it could be applied at once; on a map that raises
    // the first flag alone.
    std::vector<Change> ready = {incoming(h, {B, 0}, {{A, 1}})};
    EXPECT_EQ(h.oplog.assess_updates(ready), (UpdatesAssessment{true, false, false}));
    // The same change aimed at a list raises the third flag as well, so that flag follows the kind
    // of container.
    ready[0].ops[0].container = h.c.list;
    EXPECT_EQ(h.oplog.assess_updates(ready), (UpdatesAssessment{true, false, true}));
    // B3 waits for B2, which is not here. A change that cannot be applied yet adds nothing to the
    // assessment.
    const std::vector<Change> waiting = {incoming(h, {B, 3}, {{B, 2}})};
    EXPECT_EQ(h.oplog.assess_updates(waiting), UpdatesAssessment{});
}

// A state that refuses whatever it is given.
const ApplyImportedState kStateRefuses = [](const ImportChangesResult&) -> Result<void, VornError> {
    return std::unexpected(VornError::Unknown{"state refused"});
};

TEST(OpLogRollback, AFailedImportIntoAnEmptyOpLogLeavesNothing) {
    OpLogHarness h;
    const ArenaLengths before = h.arena->lengths();
    // A0-A1 and B0 can be applied, C1 waits for C0 and B1 for A7, so the failed import touches
    // both the history and the waiting lists.
    std::vector<Change> changes = {incoming(h, {A, 0}, {}, 2), incoming(h, {B, 0}, {{A, 1}}),
                                   incoming(h, {C, 1}, {{C, 0}}),
                                   incoming(h, {B, 1}, {{B, 0}, {A, 7}})};
    // A change that brings a child container into the arena.
    changes[0].ops[0].content =
        MapSet{InternalString("child"),
               VornValue::from_container(ContainerID::normal({A, 0}, ContainerType::Text))};
    // `changes` is passed as a copy, because the same batch is imported again below.
    const auto result = import_changes_with_rollback(h.oplog, changes, before, kStateRefuses);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message(), VornError(VornError::Unknown{"state refused"}).message());
    EXPECT_TRUE(h.oplog.vv().empty());
    EXPECT_TRUE(h.oplog.frontiers().empty());
    EXPECT_TRUE(h.oplog.dag().nodes().empty());
    EXPECT_TRUE(h.oplog.dag().pending_dep_points().empty());
    EXPECT_TRUE(h.oplog.change_store().blocks_in_memory().empty());
    // C1 and B1 were filed by this very import, so they have to leave the waiting lists too.
    EXPECT_TRUE(h.oplog.pending_changes().empty());
    // The child container registered from the map value has to be gone from the arena as well.
    EXPECT_EQ(h.arena->lengths(), before);
    EXPECT_EQ(h.oplog.op_count_cell()->load(), 0);
    // No journal is left open, so the next import can begin one of its own.
    EXPECT_FALSE(h.oplog.import_undo());

    // The same op log then takes the import.
    const auto ok = import_changes_with_rollback(
        h.oplog, changes, h.arena->lengths(),
        [](const ImportChangesResult&) -> Result<void, VornError> { return {}; });
    ASSERT_TRUE(ok);
    // Only B0 counts, as B1 still waits for A7.
    EXPECT_EQ(h.oplog.vv().get(B), 1);
}

TEST(OpLogRollback, BlocksNodesAndListsReturnToTheirEarlierContents) {
    OpLogHarness h;
    h.append({A, 0}, {}, 3);
    h.append({B, 0}, {{A, 2}});
    // A list that waits from before the import, and one the import only extends.
    import_changes_into_oplog(h.oplog,
                              {incoming(h, {C, 1}, {{C, 0}}), incoming(h, {A, 6}, {{A, 5}})});
    // The version, frontiers, changes and waiting lists are kept as copies; references into the op
    // log would follow the import and make the later comparisons empty.
    const VersionVector vv_before = h.oplog.vv();
    const Frontiers frontiers_before = h.oplog.frontiers();
    const auto nodes_before = h.oplog.dag().nodes();
    const std::vector<Change> changes_before = all_changes(h.oplog);
    const auto lists_before = h.oplog.pending_changes().waiting_lists();
    const int64_t count_before = h.oplog.op_count_cell()->load();

    // The journal is opened by hand, so the test can look at the log in the middle of the import
    // before taking it back.
    h.oplog.begin_import(h.arena->lengths());
    // After A3 and A4 the log still lacks A5. A6 therefore goes on waiting, B2 joins it under A5,
    // and A8 starts a list under A7.
    import_changes_into_oplog(h.oplog, {incoming(h, {A, 3}, {{A, 2}}, 2),  // appends to A's block
                                        incoming(h, {B, 1}, {{B, 0}}),     // extends B's node
                                        incoming(h, {C, 0}, {}),           // releases C1
                                        incoming(h, {B, 2}, {{B, 1}, {A, 5}}),  // joins A5's list
                                        incoming(h, {A, 8}, {{A, 7}})});        // a new list
    // These checks prove that the import reached an old waiting list, an old node and a shared
    // list. Without them the comparisons after the rollback could pass on an import that did
    // nothing.
    EXPECT_EQ(h.oplog.vv().get(C), 2);
    EXPECT_EQ(h.oplog.dag().get_node({B, 0})->len, 2u);
    EXPECT_EQ(h.oplog.pending_changes().waiting_lists().at(A).at(5).size(), 2u);
    h.oplog.rollback_import();

    EXPECT_EQ(h.oplog.vv(), vv_before);
    EXPECT_EQ(h.oplog.frontiers(), frontiers_before);
    const auto nodes_after = h.oplog.dag().nodes();
    ASSERT_EQ(nodes_after.size(), nodes_before.size());
    // Length and has_dependents are compared along with the start, since an import can change
    // nodes that were there before it: B's node had grown from one op to two.
    for (size_t i = 0; i < nodes_after.size(); ++i) {
        EXPECT_EQ(nodes_after[i]->id_start(), nodes_before[i]->id_start());
        EXPECT_EQ(nodes_after[i]->len, nodes_before[i]->len);
        EXPECT_EQ(nodes_after[i]->has_dependents, nodes_before[i]->has_dependents);
    }
    EXPECT_EQ(all_changes(h.oplog), changes_before);
    const auto& lists = h.oplog.pending_changes().waiting_lists();
    ASSERT_EQ(lists.size(), lists_before.size());
    for (const auto& [peer, by_counter] : lists_before) {
        ASSERT_TRUE(lists.contains(peer));
        EXPECT_EQ(lists.at(peer), by_counter);
    }
    EXPECT_EQ(h.oplog.op_count_cell()->load(), count_before);

    // A second import after the rollback goes through.
    import_changes_into_oplog(h.oplog, {incoming(h, {C, 0}, {})});
    // The rollback put C1 back in its list, so C0 releases it a second time and C ends at 2, as it
    // did in the undone import.
    EXPECT_EQ(h.oplog.vv().get(C), 2);
}

TEST(OpLogRollback, WithoutAJournalNothingChangesAndCommitKeepsEverything) {
    OpLogHarness h;
    h.append({A, 0}, {}, 2);
    // No journal is open, so the call has nothing to undo and the two appended ops stay.
    h.oplog.rollback_import();
    EXPECT_EQ(h.oplog.vv().get(A), 2);

    h.oplog.begin_import(h.arena->lengths());
    import_changes_into_oplog(h.oplog, {incoming(h, {A, 2}, {{A, 1}})});
    // Committing closes the journal and makes the import final. The rollback after it finds no
    // journal, so A stays at 3.
    h.oplog.commit_import();
    EXPECT_FALSE(h.oplog.import_undo());
    h.oplog.rollback_import();
    EXPECT_EQ(h.oplog.vv().get(A), 3);
}

TEST(OpLogRollback, AnOuterJournalIsLeftToItsImport) {
    OpLogHarness h;
    // This journal belongs to the test and not to the import call below, which finds it already
    // open.
    h.oplog.begin_import(h.arena->lengths());
    const auto result = import_changes_with_rollback(h.oplog, {incoming(h, {A, 0}, {})},
                                                     h.arena->lengths(), kStateRefuses);
    EXPECT_FALSE(result);
    // The refusal is reported, but the inner call neither undoes nor closes the outer journal: A0
    // is still in the log until the owner of the journal rolls back.
    ASSERT_TRUE(h.oplog.import_undo());
    EXPECT_EQ(h.oplog.vv().get(A), 1);
    h.oplog.rollback_import();
    EXPECT_TRUE(h.oplog.vv().empty());
}

TEST(OpLogRollback, ARootNameTooLongForAStoredKeyIsRefused) {
    const ApplyImportedState accept = [](const ImportChangesResult&) -> Result<void, VornError> {
        return {};
    };
    // A root id is its kind byte, the name's length (three bytes here) and the name: 65,531
    // bytes of name make the longest key a block table holds.
    for (const size_t len : {size_t{65531}, size_t{65532}}) {
        OpLogHarness h;
        // The marks are taken before the root is registered, so undoing the import has to remove
        // the root from the arena too.
        const ArenaLengths marks = h.arena->lengths();
        const ContainerIdx root = h.arena->register_container(
            ContainerID::root(InternalString(std::string(len, 'n')), ContainerType::Map));
        Change change = incoming(h, {A, 0}, {});
        change.ops[0].container = root;
        const auto result = import_changes_with_rollback(h.oplog, {change}, marks, accept);
        // 1 + 3 + 65531 = 65535, the largest 16-bit number, is accepted; one more byte of name
        // makes 65536 and is refused.
        if (len == 65531) {
            EXPECT_TRUE(result);
            continue;
        }
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), VornError(VornError::DecodeDataCorruptionError{}));
        // The refusal leaves no trace: the change is out of the history although `accept` would
        // have let it through.
        EXPECT_TRUE(h.oplog.vv().empty());
        EXPECT_EQ(h.arena->lengths(), marks);
    }
}

}  // namespace
}  // namespace vorn
