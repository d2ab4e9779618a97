// The text calculator: three peers insert, delete and style text concurrently; between any two
// versions the state at the first with the diff applied shows the second's text and styles.
// The reference text comes from a tracker the test feeds itself.
#include <gtest/gtest.h>

#include "richtext_state_test_support.h"
#include "seq_calc_test_support.h"
#include "vorn/state/richtext_state.h"

namespace vorn {
namespace PENLOFT_FILE_LOCAL {

using namespace seq_calc_test;
using richtext::RichtextDiff;
using richtext::RichtextDiffItem;

class TextHistory {
public:
    explicit TextHistory(uint32_t seed) : peers(seed) {}

    IdFull insert(PeerID peer, const VersionVector& at, uint32_t pos, const std::string& text) {
        const auto n = static_cast<uint32_t>(text.size());
        const Counter counter = h.oplog.vv().get_or_zero(peer);
        for (uint32_t k = 0; k < n; ++k)
            chars_.insert_or_assign(ID{peer, counter + static_cast<Counter>(k)}, text[k]);
        const IdFull id = h.commit(
            peer, at, {LocalOpContent::InsertText{text, n, pos}},
            [&](Tracker& t, IdFull first) { t.insert(first, pos, RichtextChunk::text(0, n)); });
        peers.acted(peer, after(at, peer, counter + static_cast<Counter>(n)));
        return id;
    }
    void erase(PeerID peer, const VersionVector& at, const DeleteRun& run, bool reversed) {
        commit_delete(h, peers, peer, at, run, reversed);
    }
    // Styles entities [start, end); with split_end the end op comes as a change of its own.
    IdFull style(PeerID peer, const VersionVector& at, uint32_t start, uint32_t end,
                 const char* key, bool split_end = false) {
        const Counter counter = h.oplog.vv().get_or_zero(peer);
        const auto start_anchor = [&](Tracker& t, IdFull first) {
            t.insert(first, start, RichtextChunk::style_anchor(0, AnchorType::Start));
        };
        const auto end_anchor = [&](Tracker& t, IdFull op) {
            t.insert(op, std::min<uint32_t>(t.rope().len(), end + 1),
                     RichtextChunk::style_anchor(0, AnchorType::End));
        };
        const ListOpContent::StyleStart content{start, end, InternalString(key),
                                                VornValue::from_bool(true),
                                                richtext::testing::kExpandAfter};
        IdFull id;
        if (split_end) {
            id = h.commit(peer, at, {content}, start_anchor);
            h.commit(peer, after(at, peer, counter + 1), {ListOpContent::StyleEnd{}}, end_anchor);
        } else {
            id = h.commit(peer, at, {content, ListOpContent::StyleEnd{}},
                          [&](Tracker& t, IdFull first) {
                              start_anchor(t, first);
                              end_anchor(t, {first.peer, first.lamport + 1, first.counter + 1});
                          });
        }
        peers.acted(peer, after(at, peer, counter + 2));
        return id;
    }

    void random_step() {
        const PeerID peer = peers.next_peer();
        const VersionVector at = peers.known[peer];
        const std::vector<Shown> shown = h.shown_at(at);
        const size_t kind = peers.pick(10);
        if (shown.empty() || kind < 5) {
            std::string text;
            for (size_t k = 0, n = 1 + peers.pick(3); k < n; ++k)
                text += static_cast<char>('a' + peers.pick(26));
            insert(peer, at, static_cast<uint32_t>(peers.pick(shown.size() + 1)), text);
        } else if (kind < 8) {
            // Deletes take text only: what a style's anchor deleted alone means is the state's
            // matter, not the diff's.
            const auto pos = static_cast<uint32_t>(peers.pick(shown.size()));
            if (!shown[pos].content.is_text()) return;
            DeleteRun run = delete_run(shown, pos, 1 + peers.pick(3));
            while (!shown[run.pos + run.len - 1].content.is_text())
                --run.len;
            erase(peer, at, run, peers.chance(2));
        } else {
            const auto start = static_cast<uint32_t>(peers.pick(shown.size()));
            const auto end = start + 1 + static_cast<uint32_t>(peers.pick(shown.size() - start));
            style(peer, at, start, end, peers.chance(2) ? "bold" : "link");
        }
    }

    std::string text_at(const VersionVector& version) {
        std::string out;
        for (const Shown& atom : h.shown_at(version))
            if (atom.content.is_text()) out += chars_.at(atom.id.id());
        return out;
    }

    RichtextState state_at(const VersionVector& version) {
        RichtextState state(h.idx,
                            std::make_shared<StyleConfigCell>(StyleConfigMap::default_rich_text()));
        RichtextCalculator calc(h.idx);
        const auto run = h.diff(calc, {}, version, DiffCalcMode::Checkout);
        if (run.result) state.apply_diff(run.result->diff);
        return state;
    }

    void expect_reaches(RichtextCalculator& calc, const VersionVector& from,
                        const VersionVector& to, DiffCalcMode mode) {
        SCOPED_TRACE(debug(from) + " -> " + debug(to) + " in " + to_string(mode));
        RichtextState state = state_at(from);
        ASSERT_EQ(state.get_value(), VornValue::from_str(text_at(from)));
        const auto run = h.diff(calc, from, to, mode);
        if (run.result) {
            EXPECT_EQ(run.result->mode,
                      mode == DiffCalcMode::Linear ? DiffCalcMode::Linear : DiffCalcMode::Checkout);
            state.apply_diff(run.result->diff);
        }
        EXPECT_EQ(state.get_value(), VornValue::from_str(text_at(to)));
        EXPECT_EQ(state.to_diff(), state_at(to).to_diff());
    }

    SeqHistory h{ContainerType::Text};
    Peers peers;

private:
    HashMap<ID, char> chars_;
};

TEST(RichtextCalculator, BetweenAnyTwoVersionsReachesTheOther) {
    expect_any_version_reaches_any_other<TextHistory, RichtextCalculator>();
}

// One peer's edits in a row: the search gives Linear, and the calculator composes every op
// into its delta. An insert after a delete lands where the text then has that position.
TEST(RichtextCalculator, ALinearPassComposesTheOps) {
    TextHistory history(0);
    history.insert(1, {}, 0, "abcdefgh");
    const VersionVector from = history.peers.known[1];
    history.erase(1, from, {1, 2, {1, 1}}, false);       // a defgh
    history.insert(1, history.peers.known[1], 3, "XY");  // adeXYfgh
    history.style(1, history.peers.known[1], 2, 5, "bold");
    const VersionVector to = history.peers.known[1];
    ASSERT_EQ(history.h.search_mode(from, to), DiffCalcMode::Linear);
    RichtextCalculator calc(history.h.idx);
    history.expect_reaches(calc, from, to, DiffCalcMode::Linear);
    EXPECT_EQ(history.text_at(to), "adeXYfgh");
    EXPECT_TRUE(calc.is_linear());
}

TEST(RichtextCalculator, ALinearDeltaIsHandedOverOnce) {
    TextHistory history(0);
    history.insert(1, {}, 0, "abc");
    RichtextCalculator calc(history.h.idx);
    const auto run = history.h.diff(calc, {}, history.peers.known[1], DiffCalcMode::Linear);
    ASSERT_TRUE(run.result);
    EXPECT_EQ(run.result->diff.data_len(), 3u);
    calc.begin_pass(history.h.oplog, {}, DiffCalcMode::Linear);
    const VersionVector none;
    const Frontiers no_frontiers;
    const auto again = calc.calculate_diff(history.h.idx, history.h.oplog,
                                           {none, none, no_frontiers, no_frontiers, none},
                                           [](const ContainerID&) {});
    EXPECT_TRUE(again.diff.empty());
}

// StyleStart {2, 5} then its end: the start anchor at 2, the end anchor at 6.
TEST(RichtextCalculator, ALinearStyleAnchorsItsRange) {
    TextHistory history(0);
    history.style(1, {}, 2, 5, "bold");
    RichtextCalculator calc(history.h.idx);
    calc.begin_pass(history.h.oplog, {}, DiffCalcMode::Linear);
    const BlockChangeRef ref = *history.h.oplog.change_store().get_change({1, 0});
    const Change& change = ref.change();
    ASSERT_EQ(change.ops.size(), 2u);
    for (const Op& op : change.ops)
        calc.visit_op(history.h.oplog,
                      {op, 1, 0, 0, 1, change.lamport + static_cast<Lamport>(op.counter)}, nullptr);
    const VersionVector none;
    const Frontiers no_frontiers;
    const std::vector<RichtextDiffItem> items =
        calc.calculate_diff(history.h.idx, history.h.oplog,
                            {none, none, no_frontiers, no_frontiers, none},
                            [](const ContainerID&) {})
            .diff.items();
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items[0].data_len(), 2u);
    EXPECT_EQ(items[2].data_len(), 3u);
    const auto* start = items[1].as_replace()->value.as_anchor();
    const auto* end = items[3].as_replace()->value.as_anchor();
    ASSERT_TRUE(start && end);
    EXPECT_EQ(start->anchor_type, AnchorType::Start);
    EXPECT_EQ(end->anchor_type, AnchorType::End);
    EXPECT_EQ(start->style, end->style);
}

// Only a forged change ends a style it did not start: the end places nothing, whatever the op
// before it is.
TEST(RichtextCalculator, ALinearEndWithoutItsStartPlacesNothing) {
    TextHistory history(0);
    history.insert(1, {}, 0, "ab");
    struct Case {
        const char* name;
        Counter counter;
    };
    // Op 0 of peer 1 is a text insert, not a style start; before op 0 there is nothing.
    for (const Case& c : {Case{"after a text insert", 1}, Case{"first op of its peer", 0}}) {
        SCOPED_TRACE(c.name);
        RichtextCalculator calc(history.h.idx);
        calc.begin_pass(history.h.oplog, {}, DiffCalcMode::Linear);
        const Op end{OpContent(ListOpContent::StyleEnd{}), c.counter, history.h.idx};
        calc.visit_op(history.h.oplog, {end, 1, 0, 0, 1, 1}, nullptr);
        const VersionVector none;
        const Frontiers no_frontiers;
        EXPECT_TRUE(calc.calculate_diff(history.h.idx, history.h.oplog,
                                        {none, none, no_frontiers, no_frontiers, none},
                                        [](const ContainerID&) {})
                        .diff.items()
                        .empty());
    }
}

// A style applied between the versions comes as two anchors of one style op.
TEST(RichtextCalculator, AStyleComesAsTwoAnchorsOfOneOp) {
    TextHistory history(0);
    history.insert(1, {}, 0, "abcdef");
    const VersionVector from = history.peers.known[1];
    history.style(2, from, 1, 3, "bold");
    VersionVector to = history.peers.known[2];
    RichtextCalculator calc(history.h.idx);
    const auto run = history.h.diff(calc, from, to, DiffCalcMode::Checkout);
    ASSERT_TRUE(run.result);
    std::vector<const richtext::StyleAnchor*> anchors;
    for (const RichtextDiffItem& item : run.result->diff)
        if (item.as_replace() && item.as_replace()->value.as_anchor())
            anchors.push_back(item.as_replace()->value.as_anchor());
    ASSERT_EQ(anchors.size(), 2u);
    EXPECT_EQ(*anchors[0]->style, *anchors[1]->style);
    history.expect_reaches(calc, from, to, DiffCalcMode::Checkout);
}

// A style whose end comes after the walk's base: the start is read from the op log, and only
// the end anchor is new.
TEST(RichtextCalculator, AStyleEndAfterTheBase) {
    TextHistory history(0);
    history.insert(1, {}, 0, "abcdef");
    history.style(1, history.peers.known[1], 1, 3, "bold", true);
    const VersionVector to = history.peers.known[1];
    const VersionVector from = after({}, 1, 7);  // the text and the style's start
    RichtextCalculator calc(history.h.idx);
    history.expect_reaches(calc, from, to, DiffCalcMode::Checkout);
    ASSERT_TRUE(calc.styles());
    EXPECT_EQ(calc.styles()->size(), 1u);
}

// Deletes of runs that the tracker keeps apart end as one delete of the rope.
TEST(RichtextCalculator, NeighbouringDeletesBecomeOne) {
    TextHistory history(0);
    history.insert(1, {}, 0, "ab");
    history.insert(2, history.peers.known[1], 2, "cd");
    const VersionVector from = history.peers.known[2];
    history.erase(2, from, {0, 2, {1, 0}}, false);
    history.erase(2, history.peers.known[2], {0, 2, {2, 0}}, false);
    RichtextCalculator calc(history.h.idx);
    const auto run = history.h.diff(calc, from, history.peers.known[2], DiffCalcMode::Checkout);
    ASSERT_TRUE(run.result);
    const std::vector<RichtextDiffItem> items = run.result->diff.items();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].as_replace()->delete_, 4u);
}

}  // namespace
}  // namespace vorn
