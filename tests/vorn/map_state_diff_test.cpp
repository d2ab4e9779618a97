// Map diffs from import and checkout: which writes land in each mode, what is reported for
// events, the whole state as a diff, and child containers in the reported values.
#include <gtest/gtest.h>

#include "map_state_test_support.h"
#include "vorn/common/mergeable.h"
#include "vorn/state/map/map_state_codec.h"

namespace vorn {
namespace PENLOFT_FILE_LOCAL {

using namespace map_test;

// An empty optional stands for taking the key out of the map, while a MapValue without a value
// (tomb) is a delete that stays behind as an entry. The tests below depend on keeping these two
// apart.
MapDelta delta(std::initializer_list<std::pair<const char*, std::optional<MapValue>>> entries) {
    MapDelta out;
    for (const auto& [k, v] : entries)
        out.updated.emplace(key(k), v);
    return out;
}

// Taking a key out comes with no write, so there is no (lamport, peer) to report; the diff is
// expected to carry this fixed id instead.
const IdLp kRemovedId{0xFFFFFFFF, 0};

// Runs every incoming write under every mode against the same held entry. The lamport decides
// first and the peer breaks ties: (5, 2) loses to (5, 3) on the peer, (6, 1) wins despite its
// smaller peer, and (4, 9) loses despite its greater one. An equal id still lands, so only a
// strictly smaller id is turned away.
TEST(MapStateDiff, ImportKeepsTheGreatestIdOtherModesApplyAll) {
    struct Case {
        Lamport lamport;
        PeerID peer;
        // Holds for the two import modes only; Checkout and Linear take all four writes.
        bool lands_on_import;
    };
    // The entry holds (lamport 5, peer 3).
    const Case incoming[] = {{5, 2, false}, {5, 3, true}, {6, 1, true}, {4, 9, false}};
    for (const Mode mode :
         {Mode::Import, Mode::ImportGreaterUpdates, Mode::Checkout, Mode::Linear}) {
        for (const Case& c : incoming) {
            SCOPED_TRACE(to_string(mode) + " " + to_string(IdLp{c.lamport, c.peer}));
            // Built anew for each case, since a write that landed would change the entry the next
            // case is measured against.
            ArenaMap map;
            MapState state(map.idx);
            state.insert(key("k"), reg(i64(1), 5, 3));
            const ResolvedMapDelta out = state.apply_diff_and_convert(
                delta({{"k", reg(i64(2), c.lamport, c.peer)}}), mode, map.arena);
            const bool lands = c.lands_on_import || mode == Mode::Checkout || mode == Mode::Linear;
            if (lands) {
                EXPECT_EQ(*state.get_entry("k"), reg(i64(2), c.lamport, c.peer));
                ResolvedMapDelta expected;
                // The whole delta is compared, so an extra reported key would fail as well as a
                // wrong value or id.
                expected.updated.emplace(key("k"),
                                         ResolvedMapValue{i64(2), IdLp{c.lamport, c.peer}});
                EXPECT_EQ(out, expected);
            } else {
                EXPECT_EQ(*state.get_entry("k"), reg(i64(1), 5, 3));
                // A write that loses is left out of the events entirely, rather than reported with
                // the value that stayed.
                EXPECT_TRUE(out.updated.empty());
            }
        }
    }
}

// The delete (6, 1) beats the held (5, 3). Readers then see no value, but the entry remains with
// the delete's id, so a later write can still be compared with it.
TEST(MapStateDiff, ImportedDeleteThatWinsLeavesATombstone) {
    ArenaMap map;
    MapState state(map.idx);
    state.insert(key("k"), reg(i64(1), 5, 3));
    state.insert(key("other"), reg(i64(2), 1, 1));
    const ResolvedMapDelta out =
        state.apply_diff_and_convert(delta({{"k", tomb(6, 1)}}), Mode::Import, map.arena);
    // Unlike a checkout removal, a delete is reported with the id of its own write.
    EXPECT_EQ(out.updated.at(key("k")), (ResolvedMapValue{std::nullopt, IdLp{6, 1}}));
    EXPECT_EQ(state.get("k"), std::nullopt);
    EXPECT_EQ(state.get_value(), VornValue::from_map({{"other", i64(2)}}));
    EXPECT_EQ(state.to_diff(map.arena).updated.at(key("k")),
              (ResolvedMapValue{std::nullopt, IdLp{6, 1}}));
    Bytes bytes;
    state.encode_snapshot(bytes);
    // The map's value has no trace of "k", so the snapshot bytes must name the deleted key
    // themselves. Only the start is checked here.
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 3), (Bytes{0x01, 0x01, 'k'}));
    expect_consistent(state);
}

TEST(MapStateDiff, CheckoutRemovalTakesTheKeyOut) {
    ArenaMap map;
    MapState state(map.idx);
    // Holding a child makes the removal clear the child index too, not just the entry.
    state.insert(key("gone"), reg(ref(child(1)), 2, 2));
    state.insert(key("kept"), reg(i64(1), 1, 1));
    const ResolvedMapDelta out = state.apply_diff_and_convert(
        delta({{"gone", std::nullopt}, {"never", std::nullopt}}), Mode::Checkout, map.arena);
    // A key the state never held is reported the same way.
    EXPECT_EQ(out.updated.size(), 2u);
    for (const char* k : {"gone", "never"})
        EXPECT_EQ(out.updated.at(key(k)), (ResolvedMapValue{std::nullopt, kRemovedId})) << k;
    // No entry at all is left, whereas a tombstone would still be found here with an empty value.
    EXPECT_EQ(state.get_entry("gone"), nullptr);
    EXPECT_EQ(state.get_entry("never"), nullptr);
    EXPECT_FALSE(state.to_diff(map.arena).updated.contains(key("gone")));
    EXPECT_EQ(state.child_keys().get(child(1)), nullptr);
    Bytes bytes;
    state.encode_snapshot(bytes);
    // Decoding takes both the live value and the bytes, so a leftover trace of "gone" in either
    // would make the result differ from the state.
    const auto decoded = decode_map_state(map.idx, state.get_value(), bytes);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded, state);
    expect_consistent(state);
}

// EXPECT_DEATH runs its statement in a child process, so the loop goes on to the next mode after
// each abort. The message must name the mode that was passed.
TEST(MapStateDiffDeathTest, RemovalOutsideCheckoutStops) {
    for (const Mode mode : {Mode::Import, Mode::ImportGreaterUpdates, Mode::Linear}) {
        ArenaMap map;
        MapState state(map.idx);
        EXPECT_DEATH(
            state.apply_diff_and_convert(delta({{"k", std::nullopt}}), mode, map.arena),
            "assertion `left == right` failed\n  left: " + to_string(mode) + "\n right: Checkout");
    }
}

// An import that brings back the very write the entry holds (same id) applies it again and
// reports it; the child it holds stays indexed.
TEST(MapStateDiff, ReappliedChildStaysIndexed) {
    ArenaMap map;
    MapState state(map.idx);
    const ContainerID c = child(4, ContainerType::List);
    state.apply_diff_and_convert(delta({{"k", reg(ref(c), 3, 3)}}), Mode::Import, map.arena);
    // The old and new values name the same child, so dropping the old one from the index after
    // adding the new one would lose it.
    const ResolvedMapDelta again =
        state.apply_diff_and_convert(delta({{"k", reg(ref(c), 3, 3)}}), Mode::Import, map.arena);
    EXPECT_EQ(again.updated.size(), 1u);
    ASSERT_NE(state.child_keys().get(c), nullptr);
    EXPECT_EQ(*state.child_keys().get(c), key("k"));
    expect_consistent(state);
}

TEST(MapStateDiff, ReportedChildrenAreRegisteredInTheArena) {
    ArenaMap map;
    MapState state(map.idx);
    const ContainerID c = child(4, ContainerType::Tree);
    // Checked beforehand so that the lookup after the diff proves that applying it registered the
    // child.
    EXPECT_EQ(map.arena.id_to_idx(c), std::nullopt);
    const ResolvedMapDelta out = state.apply_diff_and_convert(
        delta({{"t", reg(ref(c), 1, 1)}, {"n", reg(i64(3), 1, 1)}}), Mode::Linear, map.arena);
    EXPECT_EQ(out.updated.at(key("t")), (ResolvedMapValue{ref(c), IdLp{1, 1}}));
    EXPECT_EQ(out.updated.at(key("n")), (ResolvedMapValue{i64(3), IdLp{1, 1}}));
    EXPECT_NE(map.arena.id_to_idx(c), std::nullopt);
    EXPECT_EQ(*state.child_keys().get(c), key("t"));
}

TEST(MapStateDiff, WholeStateDiffListsEveryEntryAndChangesNothing) {
    ArenaMap map;
    MapState state(map.idx);
    for (int i = 0; i < 6; ++i)
        state.insert(key(std::string(1, static_cast<char>('a' + i))), reg(i64(i), i, 7));
    // Replaces the entry (2, 7) of "c", so the count stays at six and the diff has to include a
    // tombstone among live values.
    state.insert(key("c"), tomb(9, 8));
    const MapState before = state;
    const ResolvedMapDelta out = state.to_diff(map.arena);
    EXPECT_EQ(out.updated.size(), 6u);
    EXPECT_EQ(out.updated.at(key("a")), (ResolvedMapValue{i64(0), IdLp{0, 7}}));
    EXPECT_EQ(out.updated.at(key("c")), (ResolvedMapValue{std::nullopt, IdLp{9, 8}}));
    EXPECT_EQ(out.updated.at(key("f")), (ResolvedMapValue{i64(5), IdLp{5, 7}}));
    EXPECT_EQ(state, before);
}

// The reported value and the stored one differ on purpose: events name the child container, while
// the state keeps the marker as written and does not index it as a child.
TEST(MapStateDiff, MergeableMarkerShowsAsItsChildWhenTheMapIsKnown) {
    ArenaMap map;
    const VornValue marker = new_mergeable_marker(map.id, "note", ContainerType::Text);
    const ContainerID note = ContainerID::new_mergeable_child(map.id, "note", ContainerType::Text);
    // A marker made for another key is an ordinary binary value under this one.
    const VornValue foreign = new_mergeable_marker(map.id, "other", ContainerType::Text);

    MapState state(map.idx);
    const ResolvedMapDelta out = state.apply_diff_and_convert(
        delta({{"note", reg(marker, 1, 1)}, {"x", reg(foreign, 1, 1)}}), Mode::Import, map.arena);
    // The marker resolves only under the key it was made for, which is why "note" yields a
    // container and "x" keeps its binary value.
    EXPECT_EQ(out.updated.at(key("note")).value, std::optional(ref(note)));
    EXPECT_EQ(out.updated.at(key("x")).value, std::optional(foreign));
    EXPECT_EQ(state.to_diff(map.arena).updated.at(key("note")).value, std::optional(ref(note)));
    EXPECT_NE(map.arena.id_to_idx(note), std::nullopt);
    EXPECT_EQ(state.get("note"), std::optional(marker));
    EXPECT_TRUE(state.child_keys().empty());

    // A map the arena does not know cannot name its children: the marker stays binary.
    MapState unknown(ContainerIdx::from_type_and_slot(ContainerType::Map, 40));
    unknown.insert(key("note"), reg(marker, 1, 1));
    EXPECT_EQ(unknown.to_diff(map.arena).updated.at(key("note")).value, std::optional(marker));
}

TEST(MapStateDiff, DebugForms) {
    EXPECT_EQ(debug(tomb(3, 7)), "MapValue { value: None, lamp: 3, peer: 7 }");
    EXPECT_EQ(debug(reg(i64(1), 3, 7)), "MapValue { value: Some(I64(1)), lamp: 3, peer: 7 }");
    EXPECT_EQ(debug(ResolvedMapValue{i64(1), IdLp{4, 7}}),
              "ResolvedMapValue { value: Some(Value(I64(1))), idlp: L4@7 }");
    EXPECT_EQ(debug(ResolvedMapValue{std::nullopt, IdLp{4, 7}}),
              "ResolvedMapValue { value: None, idlp: L4@7 }");
    // The bare None here is a key to take out; a tombstone would print as a MapValue whose value
    // is None.
    EXPECT_EQ(debug(delta({{"a", std::nullopt}})),
              "MapDelta { updated: {InternalString(\"a\"): None} }");
    ResolvedMapDelta resolved;
    resolved.updated.emplace(key("a"), ResolvedMapValue{std::nullopt, IdLp{4, 7}});
    EXPECT_EQ(debug(resolved),
              "ResolvedMapDelta { updated: {InternalString(\"a\"): ResolvedMapValue { value: "
              "None, idlp: L4@7 }} }");
}

}  // namespace
}  // namespace vorn
