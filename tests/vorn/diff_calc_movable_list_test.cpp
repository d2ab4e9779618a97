// The movable-list calculator: three peers insert, delete, move and set concurrently; between
// any two versions the state at the first with the diff applied shows what the second shows.
// The reference places each element on its latest placing op (insert or move) and gives it its
// latest value; the list items come from a tracker the test feeds itself.
#include <gtest/gtest.h>

#include "seq_calc_test_support.h"
#include "vorn/state/movable_list/movable_list_state.h"

namespace vorn {
namespace PENLOFT_FILE_LOCAL {

using namespace seq_calc_test;

// Builds movable-list histories, scripted or random, and checks MovableListCalculator against a
// simple model of them. An edit is committed to the SeqHistory together with a callback that
// replays it on the reference tracker, and is also noted in placing_ or values_ unless it is a
// delete. value_at works out the expected list from the shown items and those notes;
// expect_reaches applies the calculator's diff to a state and compares the two. The MovableRecords
// tests skip the history and feed ops straight to visit_op, to look at the element records
// themselves.
class MovableHistory {
public:
    explicit MovableHistory(uint32_t seed) : peers(seed) {}

    IdFull insert(PeerID peer, const VersionVector& at, uint32_t pos,
                  std::vector<VornValue> values) {
        const auto n = static_cast<uint32_t>(values.size());
        // Read before the commit, which moves the peer's counter on: this is the counter of the
        // first new op.
        const Counter counter = h.oplog.vv().get_or_zero(peer);
        const IdFull id =
            h.commit(peer, at, {LocalOpContent::Insert{values, pos}},
                     [&](Tracker& t, IdFull f) { t.insert(f, pos, RichtextChunk::text(0, n)); });
        // An inserted value takes one op and one lamport, and its element is named by that lamport
        // and the peer. Two values inserted by peer 1 at lamport 10 make elements {10, 1} and {11,
        // 1}. The insert both places the element and gives it its first value, so it goes into
        // both lists.
        for (uint32_t k = 0; k < n; ++k) {
            const IdLp elem{id.lamport + k, peer};
            const ID op{peer, counter + static_cast<Counter>(k)};
            placing_.push_back({op, elem, elem});
            values_.push_back({op, elem, elem, values[k]});
        }
        // The peer now knows what it saw at `at` plus its own n new ops; random_step starts the
        // peer's next edit from there.
        peers.acted(peer, after(at, peer, counter + static_cast<Counter>(n)));
        return id;
    }
    // The element must be visible at `at`. Its current item is the one made by its latest placing
    // op there; if that item is not shown, from equals shown.size() and shown.at(from) throws.
    IdFull move(PeerID peer, const VersionVector& at, IdLp elem, uint32_t to) {
        const Counter counter = h.oplog.vv().get_or_zero(peer);
        const std::vector<Shown> shown = h.shown_at(at);
        const auto from = static_cast<uint32_t>(
            std::find_if(shown.begin(), shown.end(),
                         [&](const Shown& s) { return s.id.idlp() == winning(elem, at); }) -
            shown.begin());
        const ID source = shown.at(from).id.id();
        const IdFull id = h.commit(peer, at, {ListOpContent::Move{from, elem, to}},
                                   [&](Tracker& t, IdFull f) { t.move_item(f, source, from, to); });
        // The move makes a new item for the same element. It adds nothing to values_, so the
        // element keeps its value.
        placing_.push_back({id.id(), id.idlp(), elem});
        peers.acted(peer, after(at, peer, counter + 1));
        return id;
    }
    IdFull set(PeerID peer, const VersionVector& at, IdLp elem, VornValue value) {
        const Counter counter = h.oplog.vv().get_or_zero(peer);
        // The tracker callback is empty because a set changes an element's value and leaves the
        // list items as they are.
        const IdFull id =
            h.commit(peer, at, {ListOpContent::Set{elem, value}}, [](Tracker&, IdFull) {});
        values_.push_back({id.id(), id.idlp(), elem, std::move(value)});
        peers.acted(peer, after(at, peer, counter + 1));
        return id;
    }
    // Nothing is noted for a delete: the element drops out of visible_elements because its item is
    // no longer shown.
    void erase(PeerID peer, const VersionVector& at, const DeleteRun& run, bool reversed) {
        commit_delete(h, peers, peer, at, run, reversed);
    }

    // The peer edits the version it knows, which may lack the others' ops, and so concurrent edits
    // arise. Kinds 0 to 3 insert, 4 and 5 delete, 6 and 7 move, 8 and 9 set. With no visible
    // element it inserts, so the other branches have something to pick from.
    void random_step() {
        const PeerID peer = peers.next_peer();
        const VersionVector at = peers.known[peer];
        const std::vector<Shown> shown = h.shown_at(at);
        const std::vector<IdLp> elems = visible_elements(at);
        const size_t kind = peers.pick(10);
        if (elems.empty() || kind < 4) {
            std::vector<VornValue> values;
            // Values come from a running counter, so no two writes of the random steps share one
            // and a wrong winner shows in the result.
            for (size_t k = 0, n = 1 + peers.pick(3); k < n; ++k)
                values.push_back(VornValue::from_i64(next_value_++));
            insert(peer, at, static_cast<uint32_t>(peers.pick(shown.size() + 1)),
                   std::move(values));
        } else if (kind < 6) {
            const auto pos = static_cast<uint32_t>(peers.pick(shown.size()));
            erase(peer, at, delete_run(shown, pos, 1 + peers.pick(2)), peers.chance(2));
        } else if (kind < 8) {
            // The target index counts the list with the moved item taken out, so it stays below
            // shown.size().
            move(peer, at, elems[peers.pick(elems.size())],
                 static_cast<uint32_t>(peers.pick(shown.size())));
        } else {
            set(peer, at, elems[peers.pick(elems.size())], VornValue::from_i64(next_value_++));
        }
    }

    // The visible elements in order, each on its latest placing op, if that item is live.
    std::vector<IdLp> visible_elements(const VersionVector& version) {
        std::vector<IdLp> out;
        for (const Shown& atom : h.shown_at(version)) {
            const IdLp elem = element_of(atom.id.id());
            // Concurrent moves can leave several live items for one element, and just the item of
            // the greatest placing op counts. If that item is deleted, the element is hidden even
            // while an older item is still shown.
            if (winning(elem, version) == atom.id.idlp()) out.push_back(elem);
        }
        return out;
    }
    VornValue value_at(const VersionVector& version) {
        std::vector<VornValue> out;
        for (const IdLp elem : visible_elements(version)) {
            std::optional<IdLp> best;
            VornValue value;
            for (const Written& w : values_) {
                // Writes outside the version are skipped, and the greatest IdLp among the rest
                // wins, whatever order they were committed in.
                if (w.elem == elem && version.includes_id(w.op) && (!best || *best < w.id)) {
                    best = w.id;
                    value = w.value;
                }
            }
            out.push_back(value);
        }
        return VornValue::from_list(std::move(out));
    }

    // Uses a calculator of its own, so the state does not depend on passes that the caller's
    // calculator has run. Without a result the state stays empty.
    MovableListState state_at(const VersionVector& version) {
        MovableListState state(h.idx);
        MovableListCalculator calc(h.idx);
        auto run = h.diff(calc, {}, version, DiffCalcMode::Checkout);
        if (run.result) state.apply_diff(std::move(run.result->diff), run.result->mode);
        return state;
    }

    // The calculator comes from the caller and may have run other passes, so what it keeps between
    // passes is tested as well.
    void expect_reaches(MovableListCalculator& calc, const VersionVector& from,
                        const VersionVector& to, DiffCalcMode mode) {
        SCOPED_TRACE(debug(from) + " -> " + debug(to) + " in " + to_string(mode));
        MovableListState state = state_at(from);
        // Stops here if the starting state is wrong, since the comparison after the diff would
        // then say nothing about it.
        ASSERT_EQ(state.get_value(), value_at(from));
        auto run = h.diff(calc, from, to, mode);
        // No result means nothing to apply, and the state must then already equal the value at the
        // target.
        if (run.result) {
            EXPECT_EQ(run.result->mode, mode);
            state.apply_diff(std::move(run.result->diff), run.result->mode);
        }
        EXPECT_EQ(state.get_value(), value_at(to));
    }

    SeqHistory h{ContainerType::MovableList};
    Peers peers;

private:
    // op decides whether a version includes the placing, id ranks it against other placings, and
    // elem is the element placed. For an insert id and elem are equal; for a move id is the move's
    // own.
    struct Placing {
        ID op;
        IdLp id;
        IdLp elem;
    };
    struct Written {
        ID op;
        IdLp id;
        IdLp elem;
        VornValue value;
    };

    // Maps a shown item back to its element through the insert or move that made the item.
    IdLp element_of(ID op) const {
        for (const Placing& p : placing_)
            if (p.op == op) return p.elem;
        ADD_FAILURE() << "no placing op " << to_string(op);
        return {};
    }
    // Gives none if the version includes no placing op of the element; such a result equals no
    // item's id.
    std::optional<IdLp> winning(IdLp elem, const VersionVector& version) const {
        std::optional<IdLp> best;
        for (const Placing& p : placing_)
            if (p.elem == elem && version.includes_id(p.op) && (!best || *best < p.id)) best = p.id;
        return best;
    }

    std::vector<Placing> placing_;
    std::vector<Written> values_;
    int64_t next_value_ = 0;
};

TEST(MovableListCalculator, BetweenAnyTwoVersionsReachesTheOther) {
    expect_any_version_reaches_any_other<MovableHistory, MovableListCalculator>();
}

// A moved element's item is the move's: the list names it by the move op, the elements by the
// element's creation, placed on the move.
TEST(MovableListCalculator, AMovedElementSitsOnTheMovesItem) {
    MovableHistory history(0);
    const IdFull made =
        history.insert(1, {}, 0, {VornValue::from_i64(10), VornValue::from_i64(11)});
    const VersionVector before = history.peers.known[1];
    // [10, 11] becomes [11, 10]. With item 0 taken out, index 1 is the end of the list, hence the
    // delete of one, the retain of one and the insert below.
    const IdFull moved = history.move(1, before, made.idlp(), 1);
    const VersionVector after_move = history.peers.known[1];

    MovableListCalculator calc(history.h.idx);
    auto run = history.h.diff(calc, before, after_move, DiffCalcMode::Checkout);
    ASSERT_TRUE(run.result);
    const MovableListInnerDelta& diff = run.result->diff;
    EXPECT_EQ(diff.list, (std::vector<MovableListDeltaItem>{
                             MovableListDeltaItem::Delete{1}, MovableListDeltaItem::Retain{1},
                             MovableListDeltaItem::Insert{{moved}}}));
    ASSERT_EQ(diff.elements.size(), 1u);
    const ElementDelta& element = diff.elements.at(made.idlp());
    EXPECT_EQ(element.pos, moved.idlp());
    EXPECT_EQ(element.value, VornValue::from_i64(10));
    // The value 10 comes along with the element although the move did not write it, so the flag
    // stays false.
    EXPECT_FALSE(element.value_updated);
    history.expect_reaches(calc, before, after_move, DiffCalcMode::Checkout);
}

TEST(MovableListCalculator, CheckoutElementsTellWhatChanged) {
    MovableHistory history(0);
    const IdFull a = history.insert(1, {}, 0, {VornValue::from_i64(1)});
    const VersionVector one = history.peers.known[1];
    // Made in a second step, so that version one holds a alone and version two holds both.
    const IdFull b = history.insert(1, one, 1, {VornValue::from_i64(2)});
    const VersionVector two = history.peers.known[1];

    MovableListCalculator calc(history.h.idx);
    ASSERT_TRUE(history.h.diff(calc, {}, two, DiffCalcMode::Checkout).result);
    // A later computation lists again every element fed before: b is new after the source
    // version, a's value is equal at both.
    auto run = history.h.diff(calc, one, two, DiffCalcMode::Checkout);
    ASSERT_TRUE(run.result);
    ASSERT_EQ(run.result->diff.elements.size(), 2u);
    EXPECT_TRUE(run.result->diff.elements.at(b.idlp()).value_updated);
    EXPECT_FALSE(run.result->diff.elements.at(a.idlp()).value_updated);
    // Back to before b: b has no placing op there and leaves the elements.
    run = history.h.diff(calc, two, one, DiffCalcMode::Checkout);
    ASSERT_TRUE(run.result);
    EXPECT_FALSE(run.result->diff.elements.contains(b.idlp()));
    EXPECT_TRUE(run.result->diff.elements.contains(a.idlp()));
}

TEST(MovableListCalculator, ANewContainerIsReportedByTheElementsOnly) {
    const ContainerID child = ContainerID::normal({7, 0}, ContainerType::Map);
    for (const DiffCalcMode mode : {DiffCalcMode::Checkout, DiffCalcMode::Linear}) {
        MovableHistory history(0);
        history.insert(1, {}, 0, {VornValue::from_container(child)});
        MovableListCalculator calc(history.h.idx);
        const auto run = history.h.diff(calc, {}, history.peers.known[1], mode);
        // The child sits in the element's value, while the list item names just the placing op. A
        // Checkout therefore reports it once rather than twice, and a Linear pass does not report
        // it.
        EXPECT_EQ(run.revived.size(), mode == DiffCalcMode::Checkout ? 1u : 0u);
    }
}

// What the element records keep of ops fed in a pass that records them.
class MovableRecords : public ::testing::Test {
protected:
    void feed(PeerID peer, Lamport lamport, Counter counter, ListOpContent content) {
        // The op is visited whole, from atom 0 to its length, and is not committed to the history.
        const Op op{OpContent(std::move(content)), counter, history.h.idx};
        calc.visit_op(history.h.oplog, {op, peer, 0, 0, op_atom_len(op), lamport}, nullptr);
    }
    const HashMap<IdLp, ElementDelta>& records() const { return calc.element_deltas(); }

    MovableHistory history{0};
    MovableListCalculator calc{history.h.idx};
    // Names an element whose insert is not fed, so the first op on it has to create its record.
    const IdLp elem{5, 9};
};

TEST_F(MovableRecords, SetAndMoveOfAnUnknownElement) {
    calc.begin_pass(history.h.oplog, {}, DiffCalcMode::Linear);
    feed(1, 10, 0, ListOpContent::Set{elem, VornValue::from_i64(3)});
    // The set alone leaves the position empty, and value_updated is true because the set created
    // the record.
    EXPECT_EQ(records().at(elem),
              (ElementDelta{std::nullopt, IdLp{10, 1}, VornValue::from_i64(3), true}));

    const IdLp other{6, 9};
    feed(1, 11, 1, ListOpContent::Move{0, other, 1});
    EXPECT_EQ(records().at(other),
              (ElementDelta{IdLp{11, 1}, std::nullopt, VornValue::null(), false}));
    feed(1, 12, 2, ListOpContent::Set{other, VornValue::from_i64(4)});
    // The set fills in the value and its id but keeps the move's position, and value_updated stays
    // false as the move left it.
    EXPECT_EQ(records().at(other),
              (ElementDelta{IdLp{11, 1}, IdLp{12, 1}, VornValue::from_i64(4), false}));
    // A delete touches no record; a set leaves the tracker alone.
    const VersionVector applied = calc.part().tracker.applied_vv();
    feed(1, 13, 3, ListOpContent::Delete{{ID{1, 0}, DeleteSpan{0, 1}}});
    EXPECT_EQ(records().size(), 2u);
    feed(1, 14, 4, ListOpContent::Set{other, VornValue::from_i64(5)});
    // The delete at counter 3 brings the tracker to 4; the set at counter 4 must not bring it to
    // 5.
    EXPECT_EQ(calc.part().tracker.applied_vv(), after(applied, 1, 4));
}

TEST_F(MovableRecords, EqualLamportMovesGoToTheGreaterPeer) {
    for (const bool greater_first : {false, true}) {
        // A new calculator for each order, so that the first round's winner cannot decide the
        // second.
        MovableListCalculator fresh(history.h.idx);
        fresh.begin_pass(history.h.oplog, {}, DiffCalcMode::Linear);
        for (const PeerID peer :
             greater_first ? std::vector<PeerID>{3, 2} : std::vector<PeerID>{2, 3}) {
            const Op op{OpContent(ListOpContent::Move{0, elem, 1}), 0, history.h.idx};
            fresh.visit_op(history.h.oplog, {op, peer, 0, 0, 1, 20}, nullptr);
        }
        // Both moves have lamport 20, so peer 3 wins over peer 2 whether it is fed first or last.
        EXPECT_EQ(fresh.element_deltas().at(elem).pos, (IdLp{20, 3}));
    }
}

}  // namespace
}  // namespace vorn
