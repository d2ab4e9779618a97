// Forged moves and sets of movable-list elements that no insert of the list made, or that an
// insert made without the forger having seen it. Receivers that take the same changes in any
// order and batching, with or without concurrent edits of their own, never stop the program and
// end in one state, which a checkout walk back and forth reproduces.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "doc_import_test_support.h"
#include "vorn/doc/checkout.h"
#include "vorn/doc/document_record.h"

namespace vorn {
namespace PENLOFT_FILE_LOCAL {

using namespace doc_test;
using namespace doc_import_test;
using PosUnit = TextHandler::PosUnit;

constexpr PeerID kForger = 99;
// No op made this element.
constexpr IdLp kGhost{40, 77};

// The sender's honest change: 1, 2, 3 into "ml" (lamports 0 to 2), then "xy" into "t" (lamports
// 3 and 4).
constexpr IdLp kFirst{0, A};
constexpr IdLp kTextAtom{3, A};
// The first element of a second list, "other", made after "ml"'s three.
constexpr IdLp kOtherFirst{3, A};

ContainerIdx list_idx(const VornDoc& doc, const char* name = "ml") {
    return *doc->arena->id_to_idx(get_movable_list(doc, name).id());
}

Op move(const VornDoc& doc, uint32_t from, IdLp elem, uint32_t to, const char* list = "ml") {
    return Op{ListOpContent(ListOpContent::Move{from, elem, to}), 0, list_idx(doc, list)};
}

Op set(const VornDoc& doc, IdLp elem, int64_t value, const char* list = "ml") {
    return Op{ListOpContent(ListOpContent::Set{elem, VornValue::from_i64(value)}), 0,
              list_idx(doc, list)};
}

// One forged change per op, each on the one before, straight into the sender's op log so that
// its update blobs carry them. The first depends on nothing, or with `after_all` on everything
// the sender has.
void forge(const VornDoc& doc, std::vector<Op> ops, bool after_all = false) {
    auto log = doc->op_log->lock();
    Frontiers deps;
    Lamport lamport = 0;
    if (after_all) {
        deps = log->dag().frontiers();
        lamport = *log->dag().next_lamport_after(deps);
    }
    for (size_t i = 0; i < ops.size(); ++i) {
        Change change;
        change.id = ID{kForger, static_cast<Counter>(i)};
        change.lamport = lamport + static_cast<Lamport>(i);
        change.deps = i > 0 ? Frontiers(ID{kForger, static_cast<Counter>(i - 1)}) : deps;
        ops[i].counter = change.id.counter;
        change.ops = {std::move(ops[i])};
        log->insert_new_change(std::move(change), false);
    }
}

VornValue values(const VornDoc& doc) {
    return VornValue::from_list(
        {get_movable_list(doc, "ml").get_deep_value(), get_text(doc, "t").get_value()});
}

TEST(DocForgedMoves, ConvergeInEveryOrderAndBatching) {
    struct Case {
        const char* name;
        std::function<std::vector<Op>(const VornDoc&)> ops;
    };
    const std::vector<Case> cases = {
        {"move of an element no op made",
         [](const VornDoc& s) { return std::vector<Op>{move(s, 0, kGhost, 2)}; }},
        {"set of an element no op made",
         [](const VornDoc& s) { return std::vector<Op>{set(s, kGhost, 7)}; }},
        {"move then set of an element no op made",
         [](const VornDoc& s) {
             return std::vector<Op>{move(s, 1, kGhost, 0), set(s, kGhost, 7)};
         }},
        {"set then move of an element no op made",
         [](const VornDoc& s) {
             return std::vector<Op>{set(s, kGhost, 7), move(s, 2, kGhost, 1)};
         }},
        {"move and set of an element a text insert made",
         [](const VornDoc& s) {
             return std::vector<Op>{move(s, 0, kTextAtom, 2), set(s, kTextAtom, 7)};
         }},
        {"move and set past the end",
         [](const VornDoc& s) {
             return std::vector<Op>{move(s, 1000, kGhost, 1000), set(s, kGhost, 7),
                                    move(s, 1000, kFirst, 1000)};
         }},
        {"move and set of an element the forger never saw",
         [](const VornDoc& s) {
             return std::vector<Op>{move(s, 0, kFirst, 2), set(s, kFirst, 7),
                                    move(s, 2, kGhost, 0)};
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const VornDoc sender = peer_doc(A);
        for (uint64_t i = 0; i < 3; ++i)
            ASSERT_TRUE(get_movable_list(sender, "ml")
                            .insert(i, VornValue::from_i64(static_cast<int64_t>(i) + 1)));
        ASSERT_TRUE(get_text(sender, "t").insert(0, "xy", PosUnit::Unicode));
        commit_with(sender, CommitOptions{});
        const Bytes honest = updates_since(sender, VersionVector());
        const std::vector<Op> ops = c.ops(sender);
        const auto forged_count = static_cast<Counter>(ops.size());
        forge(sender, ops);
        std::vector<Bytes> forged;
        for (Counter i = 0; i < forged_count; ++i)
            forged.push_back(updates_in(sender, {IdSpan{kForger, {i, i + 1}}}));
        const Bytes all = updates_since(sender, VersionVector());

        // Batchings: all at once; each forged change alone before the honest one; the honest
        // one first, then the forged ones last first (they wait for their deps).
        const VornDoc at_once = peer_doc(B);
        ASSERT_TRUE(import(at_once, all));
        const VornDoc forged_first = peer_doc(3);
        for (const Bytes& blob : forged)
            ASSERT_TRUE(import(forged_first, blob));
        ASSERT_TRUE(import(forged_first, honest));
        const VornDoc honest_first = peer_doc(4);
        ASSERT_TRUE(import(honest_first, honest));
        for (auto it = forged.rbegin(); it != forged.rend(); ++it)
            ASSERT_TRUE(import(honest_first, *it));
        // One with concurrent edits of the list that moves and sets what it has.
        const VornDoc busy = peer_doc(5);
        const MovableListHandler busy_list = get_movable_list(busy, "ml");
        ASSERT_TRUE(busy_list.insert(0, VornValue::from_str("b")));
        ASSERT_TRUE(busy_list.insert(1, VornValue::from_str("c")));
        ASSERT_TRUE(busy_list.move(0, 1));
        commit_with(busy, CommitOptions{});
        ASSERT_TRUE(import(busy, forged.front()));
        ASSERT_TRUE(import(busy, all));

        const std::vector<VornDoc> docs = {sender, at_once, forged_first, honest_first, busy};
        for (const VornDoc& from : docs) {
            for (const VornDoc& to : docs)
                ASSERT_TRUE(import(to, updates_since(from, vv_of(to))));
        }
        EXPECT_EQ(vv_of(at_once).get_or_zero(kForger), forged_count);
        for (const VornDoc& doc : docs) {
            EXPECT_EQ(vv_of(doc), vv_of(busy));
            EXPECT_EQ(values(doc), values(busy)) << debug(values(doc));
        }
        // A checkout walks the history back across the forged changes and forward again.
        ASSERT_TRUE(checkout_and_emit(busy, Frontiers()));
        EXPECT_EQ(get_movable_list(busy, "ml").get_value(), VornValue::from_list({}));
        checkout_to_latest(busy);
        EXPECT_EQ(values(busy), values(at_once));
        // The sender took its forged changes through the op log only; a receiver of all of it
        // in one blob shows what every other receiver shows.
        const VornDoc replay = peer_doc(6);
        ASSERT_TRUE(import(replay, updates_since(busy, VersionVector())));
        EXPECT_EQ(values(replay), values(at_once));
    }
}

// Neither element nor value: a ghost shows nowhere, and the list still holds the sender's three
// values in their order, with the set of an element the forger never saw winning by lamport.
TEST(DocForgedMoves, GhostsStayAbsent) {
    const VornDoc sender = peer_doc(A);
    for (uint64_t i = 0; i < 3; ++i)
        ASSERT_TRUE(get_movable_list(sender, "ml")
                        .insert(i, VornValue::from_i64(static_cast<int64_t>(i) + 1)));
    commit_with(sender, CommitOptions{});
    forge(sender, {move(sender, 0, kGhost, 2), set(sender, kGhost, 7), set(sender, kFirst, 9)});
    for (const bool split : {false, true}) {
        SCOPED_TRACE(split);
        const VornDoc to = peer_doc(B);
        if (split) {
            ASSERT_TRUE(import(to, updates_in(sender, {IdSpan{kForger, {0, 3}}})));
            ASSERT_TRUE(import(to, updates_in(sender, {IdSpan{A, {0, 3}}})));
        } else {
            ASSERT_TRUE(import(to, updates_since(sender, VersionVector())));
        }
        EXPECT_EQ(get_movable_list(to, "ml").get_value(),
                  VornValue::from_list(
                      {VornValue::from_i64(9), VornValue::from_i64(2), VornValue::from_i64(3)}));
    }
}

// Element ids say nothing of their list: moves and sets in one list that name the other list's
// elements, by a forger who saw both, change neither list, whether the receiver takes them with
// the lists' inserts or after them, and a checkout back and forth agrees.
TEST(DocForgedMoves, ElementsOfAnotherListStayPut) {
    // "ml" holds 1, 2, 3 (lamports 0 to 2), "other" holds 4, 5 (lamports 3 and 4).
    const auto values_of = [](const VornDoc& doc) {
        return VornValue::from_list(
            {get_movable_list(doc, "ml").get_value(), get_movable_list(doc, "other").get_value()});
    };
    const VornValue expected = VornValue::from_list(
        {VornValue::from_list(
             {VornValue::from_i64(1), VornValue::from_i64(2), VornValue::from_i64(3)}),
         VornValue::from_list({VornValue::from_i64(4), VornValue::from_i64(5)})});
    struct Case {
        const char* name;
        std::function<std::vector<Op>(const VornDoc&)> ops;
    };
    const std::vector<Case> cases = {
        {"move",
         [](const VornDoc& s) { return std::vector<Op>{move(s, 0, kOtherFirst, 2, "ml")}; }},
        {"set", [](const VornDoc& s) { return std::vector<Op>{set(s, kOtherFirst, 7, "ml")}; }},
        {"move and set both ways",
         [](const VornDoc& s) {
             return std::vector<Op>{move(s, 0, kFirst, 1, "other"), set(s, kFirst, 8, "other"),
                                    set(s, kOtherFirst, 7, "ml"), move(s, 1, kOtherFirst, 0, "ml")};
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const VornDoc sender = peer_doc(A);
        for (int64_t i = 0; i < 3; ++i)
            ASSERT_TRUE(get_movable_list(sender, "ml")
                            .insert(static_cast<uint64_t>(i), VornValue::from_i64(i + 1)));
        for (int64_t i = 0; i < 2; ++i)
            ASSERT_TRUE(get_movable_list(sender, "other")
                            .insert(static_cast<uint64_t>(i), VornValue::from_i64(i + 4)));
        commit_with(sender, CommitOptions{});
        const Bytes honest = updates_since(sender, VersionVector());
        const VersionVector honest_vv = vv_of(sender);
        forge(sender, c.ops(sender), true);

        const VornDoc at_once = peer_doc(B);
        ASSERT_TRUE(import(at_once, updates_since(sender, VersionVector())));
        const VornDoc honest_first = peer_doc(3);
        ASSERT_TRUE(import(honest_first, honest));
        ASSERT_TRUE(import(honest_first, updates_since(sender, honest_vv)));
        for (const VornDoc& doc : {at_once, honest_first})
            EXPECT_EQ(values_of(doc), expected) << debug(values_of(doc));

        ASSERT_TRUE(checkout_and_emit(at_once, Frontiers()));
        checkout_to_latest(at_once);
        EXPECT_EQ(values_of(at_once), expected) << debug(values_of(at_once));
    }
}

}  // namespace
}  // namespace vorn
