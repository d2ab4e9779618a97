// The map state as the open transaction and the snapshot decoder change it: sets and deletes,
// reads, key order in both forms of the entries, and the index of child containers.
#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "map_state_test_support.h"
#include "vorn/common/mergeable.h"

namespace vorn {
namespace PENLOFT_FILE_LOCAL {

using namespace map_test;

std::vector<std::string> keys_of(const MapState& state) {
    std::vector<std::string> out;
    for (const MapEntry& entry : state.entries())
        out.push_back(entry.key.str());
    return out;
}

std::vector<ContainerID> set(MapState& state, std::string_view k, std::optional<VornValue> value,
                             Lamport lamport = 1, PeerID peer = 1) {
    return state.apply_local_op(MapSet{key(k), std::move(value)}, IdLp{lamport, peer});
}

TEST(MapStateLocalOps, SetDeleteAndRead) {
    MapState state(kMapIdx);
    EXPECT_TRUE(set(state, "a", i64(1), 1, 7).empty());
    EXPECT_TRUE(set(state, "b", str("x"), 2, 7).empty());
    EXPECT_TRUE(set(state, "a", std::nullopt, 3, 8).empty());
    // Deleting a key never written leaves a tombstone too.
    EXPECT_TRUE(set(state, "c", std::nullopt, 4, 7).empty());

    EXPECT_EQ(state.get("a"), std::nullopt);
    EXPECT_EQ(state.get("b"), std::optional(str("x")));
    EXPECT_EQ(state.get("zz"), std::nullopt);
    ASSERT_NE(state.get_entry("a"), nullptr);
    EXPECT_EQ(*state.get_entry("a"), tomb(3, 8));
    EXPECT_EQ(*state.get_entry("c"), tomb(4, 7));
    EXPECT_EQ(state.get_entry("zz"), nullptr);
    EXPECT_EQ(state.live_count(), 1u);
    EXPECT_EQ(state.get_value(), VornValue::from_map({{"b", str("x")}}));
    expect_consistent(state);

    // A local op is applied whatever its id: an older write still lands.
    set(state, "b", i64(2), 1, 1);
    EXPECT_EQ(*state.get_entry("b"), reg(i64(2), 1, 1));
    set(state, "a", i64(5), 1, 1);
    EXPECT_EQ(state.live_count(), 2u);
    expect_consistent(state);
}

TEST(MapStateLocalOps, KeysAscendByBytesInBothForms) {
    // "B" before "a", a prefix before its extensions, a multi-byte letter after ASCII.
    const std::vector<std::string> sorted = {"", "B", "a", "ab", "abc", "z", "\xC3\xA9"};
    struct Case {
        const char* name;
        size_t count;
    };
    for (const Case& c : {Case{"array", 4}, Case{"b-tree", sorted.size()}}) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> keys(sorted.begin(), sorted.begin() + c.count);
        std::vector<std::string> order = keys;
        std::reverse(order.begin(), order.end());
        std::rotate(order.begin(), order.begin() + 1, order.end());
        MapState state(kMapIdx);
        for (const std::string& k : order)
            set(state, k, str(k));
        EXPECT_EQ(keys_of(state), keys);
        EXPECT_EQ(state.entries().is_btree(), c.count > 4);
        expect_consistent(state);
    }
}

// Random inserts, overwrites, tombstones and removals against a std::map, crossing the
// threshold between the two forms many times.
TEST(MapStateLocalOps, MatchesAnOrderedModel) {
    std::mt19937 rng(7);
    MapState state(kMapIdx);
    std::map<std::string, MapValue> model;
    for (int step = 0; step < 3000; ++step) {
        const std::string k(1, static_cast<char>('a' + rng() % 9));
        const int action = static_cast<int>(rng() % 4);
        if (action == 0) {
            state.remove(k);
            model.erase(k);
        } else {
            const MapValue value = action == 1 ? tomb(step, 1) : reg(i64(step), step, 2);
            const std::optional<MapValue> replaced = state.insert(key(k), value);
            const auto was = model.find(k);
            EXPECT_EQ(replaced, was == model.end() ? std::nullopt : std::optional(was->second));
            model[k] = value;
        }
        if (step % 50 == 0) expect_consistent(state);
        ASSERT_EQ(state.entries().size(), model.size());
    }
    std::vector<std::string> model_keys;
    for (const auto& [k, value] : model) {
        model_keys.push_back(k);
        EXPECT_EQ(*state.get_entry(k), value);
    }
    EXPECT_EQ(keys_of(state), model_keys);
}

TEST(MapStateLocalOps, RemovalTakesTheEntryOutAndSwitchesBack) {
    MapState state(kMapIdx);
    for (const char* k : {"e", "d", "c", "b", "a"})
        set(state, k, i64(1));
    ASSERT_TRUE(state.entries().is_btree());
    set(state, "c", std::nullopt);  // overwriting keeps the form
    EXPECT_TRUE(state.entries().is_btree());
    state.remove("b");
    EXPECT_FALSE(state.entries().is_btree());
    EXPECT_EQ(keys_of(state), (std::vector<std::string>{"a", "c", "d", "e"}));
    EXPECT_EQ(state.get_entry("b"), nullptr);
    EXPECT_EQ(state.live_count(), 3u);
    state.remove("c");  // a tombstone: the live count stays
    state.remove("nothing");
    EXPECT_EQ(state.live_count(), 3u);
    EXPECT_EQ(keys_of(state), (std::vector<std::string>{"a", "d", "e"}));
    expect_consistent(state);
}

TEST(MapStateLocalOps, ACopyInEitherFormKeepsItsEntriesWhenTheOriginalChanges) {
    for (const size_t count : {2u, 6u}) {
        SCOPED_TRACE(count);
        MapState state(kMapIdx);
        std::vector<std::string> keys;
        for (size_t i = 0; i < count; ++i) {
            keys.push_back(std::string(1, static_cast<char>('a' + i)));
            set(state, keys.back(), i64(1));
        }
        const MapState copy = state;
        set(state, "a", i64(2));
        set(state, "z", i64(3));
        EXPECT_EQ(keys_of(copy), keys);
        EXPECT_EQ(*copy.get_entry("a"), reg(i64(1), 1, 1));
        EXPECT_EQ(copy.entries().is_btree(), count > 4);
        expect_consistent(copy);
    }
}

TEST(MapStateLocalOps, ACopyKeepsItsChildIndexInEitherFormWhenTheOriginalLosesItsChildren) {
    const auto name = [](Counter i) { return std::string(1, static_cast<char>('a' + i)); };
    for (const Counter count : {2, 6}) {
        SCOPED_TRACE(count);
        MapState state(kMapIdx);
        for (Counter i = 0; i < count; ++i)
            set(state, name(i), ref(child(i)));
        const MapState copy = state;
        for (Counter i = 0; i < count; ++i)
            set(state, name(i), i64(i));
        EXPECT_TRUE(state.child_keys().empty());
        EXPECT_EQ(copy.child_keys().size(), static_cast<size_t>(count));
        EXPECT_EQ(*copy.child_keys().get(child(count - 1)), key(name(count - 1)));
        expect_consistent(copy);
    }
}

TEST(MapStateLocalOps, OverwritesReportDetachedChildren) {
    const ContainerID c = child(1), d = child(2, ContainerType::Map);
    struct Case {
        const char* name;
        std::optional<VornValue> first;
        std::optional<VornValue> second;
        std::vector<ContainerID> detached;
        std::optional<ContainerID> indexed;  // the child "k" is indexed under afterwards
    };
    const Case cases[] = {
        {"child by plain value", ref(c), i64(1), {c}, std::nullopt},
        {"child by delete", ref(c), std::nullopt, {c}, std::nullopt},
        {"child by another child", ref(c), ref(d), {c}, d},
        // The key still holds the child: it is neither detached nor dropped from the index.
        {"child by the same child", ref(c), ref(c), {}, c},
        {"plain by plain", i64(1), i64(2), {}, std::nullopt},
        {"plain by child", i64(1), ref(d), {}, d},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        MapState state(kMapIdx);
        EXPECT_TRUE(set(state, "k", t.first, 1, 1).empty());
        EXPECT_EQ(set(state, "k", t.second, 2, 1), t.detached);
        for (const ContainerID& id : {c, d}) {
            const InternalString* indexed = state.child_keys().get(id);
            if (t.indexed == id) {
                ASSERT_NE(indexed, nullptr);
                EXPECT_EQ(*indexed, key("k"));
            } else {
                EXPECT_EQ(indexed, nullptr) << debug(id);
            }
        }
        expect_consistent(state);
    }
}

TEST(MapStateLocalOps, ChildIndexSwitchesFormsAndFollowsMovedChildren) {
    MapState state(kMapIdx);
    for (Counter i = 0; i < 5; ++i)
        set(state, std::string(1, static_cast<char>('a' + i)), ref(child(i)));
    EXPECT_TRUE(state.child_keys().is_hash_map());
    set(state, "c", i64(0));
    EXPECT_FALSE(state.child_keys().is_hash_map());
    EXPECT_EQ(state.child_keys().get(child(2)), nullptr);
    expect_consistent(state);

    // The same child written under another key moves there; the old key losing it later
    // neither detaches it nor drops the index of the new one.
    set(state, "z", ref(child(0)));
    EXPECT_EQ(*state.child_keys().get(child(0)), key("z"));
    EXPECT_TRUE(set(state, "a", i64(1)).empty());
    ASSERT_NE(state.child_keys().get(child(0)), nullptr);
    EXPECT_EQ(*state.child_keys().get(child(0)), key("z"));
    state.remove("z");
    EXPECT_EQ(state.child_keys().get(child(0)), nullptr);
    expect_consistent(state);
}

// Only damaged or hostile input puts one child under several keys; the index must still name
// a key that holds it until none does.
TEST(MapStateLocalOps, ChildUnderSeveralKeysStaysIndexedUntilTheLastGoes) {
    const ContainerID c = child(1);
    MapState state(kMapIdx);
    set(state, "a", ref(c));
    set(state, "b", ref(c));
    set(state, "c", ref(c));
    EXPECT_EQ(state.child_keys().size(), 1u);
    EXPECT_EQ(*state.child_keys().get(c), key("c"));
    EXPECT_TRUE(set(state, "c", i64(1)).empty());
    expect_consistent(state);
    state.remove("a");
    EXPECT_EQ(*state.child_keys().get(c), key("b"));
    EXPECT_EQ(set(state, "b", std::nullopt), std::vector{c});
    EXPECT_TRUE(state.child_keys().empty());
    expect_consistent(state);
}

// The holder counts of a child under several keys survive the other children coming and going
// around it, in copies too, and in both forms of the index.
TEST(MapStateLocalOps, SharedChildKeepsItsCountWhileOthersComeAndGo) {
    const ContainerID shared = child(1);
    for (Counter others : {1, 3, 4}) {
        SCOPED_TRACE(others);
        MapState state(kMapIdx);
        set(state, "s1", ref(shared));
        set(state, "s2", ref(shared));
        for (Counter i = 0; i < others; ++i)
            set(state, "o" + std::to_string(i), ref(child(10 + i)));
        expect_consistent(state);
        MapState copy = state;
        for (Counter i = 0; i < others; ++i)
            set(state, "o" + std::to_string(i), i64(i));
        expect_consistent(state);
        expect_consistent(copy);
        for (MapState* held : {&state, &copy}) {
            EXPECT_EQ(*held->child_keys().get(shared), key("s2"));
            EXPECT_TRUE(set(*held, "s2", i64(0)).empty()) << "s1 still holds it";
            EXPECT_EQ(*held->child_keys().get(shared), key("s1"));
            EXPECT_EQ(set(*held, "s1", i64(0)), std::vector{shared});
            expect_consistent(*held);
        }
    }
}

TEST(MapStateLocalOps, MergeableMarkerIsAPlainBinaryValue) {
    const ContainerID own = ContainerID::root(InternalString("m"), ContainerType::Map);
    const VornValue marker = new_mergeable_marker(own, "note", ContainerType::Text);
    MapState state(kMapIdx);
    set(state, "note", marker);
    EXPECT_EQ(state.get("note"), std::optional(marker));
    EXPECT_EQ(state.get_value(), VornValue::from_map({{"note", marker}}));
    EXPECT_TRUE(state.child_keys().empty());
    expect_consistent(state);
}

// A register's lamport lives in the last word of its value: replacing the value with one of
// any other kind, or with none, must leave the lamport and peer as they were, and a key that
// holds Null is not a deleted key.
TEST(MapRegisters, ReplacingTheValueKeepsTheWriteThatSetIt) {
    const std::optional<VornValue> values[] = {
        std::nullopt,
        VornValue::null(),
        VornValue::from_bool(true),
        VornValue::from_double(-0.5),
        i64(-1),
        str("a string held apart"),
        VornValue::from_binary(Bytes{1, 2, 3}),
        VornValue::from_list({i64(1)}),
        VornValue::from_map(ValueMap{{"k", i64(2)}}),
        ref(child(4)),
    };
    for (const auto& from : values) {
        for (const auto& to : values) {
            SCOPED_TRACE(debug(from) + " then " + debug(to));
            MapValue held = reg(from, 0xFFFF'FFFE, 0xFFFF'FFFF'FFFF'FFFFULL);
            held.value = to;
            EXPECT_EQ(held.lamp, 0xFFFF'FFFEu);
            EXPECT_EQ(held.peer, 0xFFFF'FFFF'FFFF'FFFFULL);
            EXPECT_EQ(std::optional<VornValue>(held.value), to);
            EXPECT_EQ(held.value.has_value(), to.has_value());
            EXPECT_EQ(held == reg(from, 0xFFFF'FFFE, 0xFFFF'FFFF'FFFF'FFFFULL), from == to);
        }
    }
    EXPECT_NE(reg(VornValue::null(), 1, 1), tomb(1, 1));
}

// A decoded map names the same key for each child as the same writes made one by one, in
// either form and with a child under several keys, and keeps doing so as its keys go.
TEST(MapStateLocalOps, SortedBuildIndexesChildrenAsInsertsDo) {
    const ContainerID c = child(1), d = child(2);
    const struct {
        const char* name;
        std::vector<std::pair<std::string, VornValue>> entries;  // in key order
    } cases[] = {
        {"one child", {{"kind", str("p")}, {"text", ref(c)}, {"ulid", str("01")}}},
        {"a child under two keys", {{"a", ref(c)}, {"b", ref(c)}}},
        {"two children, one twice", {{"a", ref(c)}, {"b", ref(d)}, {"c", ref(c)}}},
        {"a tree of entries",
         {{"a", ref(c)}, {"b", i64(1)}, {"c", ref(d)}, {"d", ref(c)}, {"e", i64(2)}}},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.name);
        std::vector<MapEntry> sorted;
        MapState inserted(kMapIdx);
        for (const auto& [name, value] : t.entries) {
            sorted.push_back({key(name), reg(value, 1, 1)});
            set(inserted, name, value, 1, 1);
        }
        MapState decoded = MapState::from_sorted(kMapIdx, std::move(sorted));
        for (const auto& [gone, value] : t.entries) {
            for (const ContainerID& id : {c, d}) {
                const InternalString* by_decode = decoded.child_keys().get(id);
                const InternalString* by_insert = inserted.child_keys().get(id);
                ASSERT_EQ(by_decode == nullptr, by_insert == nullptr) << debug(id);
                if (by_decode) {
                    EXPECT_EQ(*by_decode, *by_insert) << debug(id);
                }
            }
            EXPECT_EQ(decoded.child_keys().size(), inserted.child_keys().size());
            expect_consistent(decoded);
            decoded.remove(gone);
            inserted.remove(gone);
        }
        EXPECT_TRUE(decoded.child_keys().empty());
    }
}

}  // namespace
}  // namespace vorn
