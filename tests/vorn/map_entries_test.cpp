// The entries of a map against an ordered std::map: every script of inserts, overwrites and
// removals, through the array and tree forms and back, leaves the same keys, registers and
// order, and so does each copy and move taken on the way.
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "map_state_test_support.h"
#include "vorn/state/map/map_entries.h"

namespace vorn {
namespace PENLOFT_FILE_LOCAL {

using namespace map_test;
using Model = std::map<std::string, MapValue>;

// A step: put a register under the key, or (no value) take the key out.
struct Step {
    std::string key;
    // No value means removal, so a script row such as {"b", {}} takes "b" out.
    std::optional<int64_t> value;
};

// Compares in both directions: walking the entries proves their order and that none is extra, and
// looking up each model key proves that search finds what the walk shows. The std::map supplies
// the expected order, which is by the bytes of the key.
void expect_same(const MapEntries& entries, const Model& model) {
    ASSERT_EQ(entries.size(), model.size());
    EXPECT_EQ(entries.empty(), model.empty());
    // The form must follow from the length alone, whatever edits led to it.
    EXPECT_EQ(entries.is_btree(), model.size() > MapEntries::kMaxArrayLen);
    auto expected = model.begin();
    for (const MapEntry& entry : entries) {
        // Guards the reads below, as the walk could yield more entries than the model has.
        ASSERT_NE(expected, model.end());
        EXPECT_EQ(entry.key.as_str(), expected->first);
        EXPECT_EQ(entry.value, expected->second);
        ++expected;
    }
    EXPECT_EQ(expected, model.end());
    for (const auto& [key, value] : model) {
        const MapValue* found = entries.get(key);
        ASSERT_NE(found, nullptr) << key;
        EXPECT_EQ(*found, value) << key;
    }
    // Relies on no script using "absent" as a key.
    EXPECT_EQ(entries.get("absent"), nullptr);
}

// Plays a script on the entries and the model together and compares them after each step, along
// with a copy, an assigned and a moved one. Insert and remove both have to return the register
// held before, or nothing if the key was new.
void run(const std::vector<Step>& script) {
    MapEntries entries;
    Model model;
    Lamport lamport = 1;
    for (const Step& step : script) {
        SCOPED_TRACE(step.key);
        if (step.value) {
            // The lamport rises with each write, so no two registers of a script are equal and a
            // stale one left by an overwrite would show.
            MapValue value = reg(i64(*step.value), lamport++, 1);
            const auto held = model.find(step.key);
            // Taken as a copy, because the write to the model below replaces the register that the
            // iterator points to.
            const std::optional<MapValue> expected =
                held == model.end() ? std::nullopt : std::optional(held->second);
            EXPECT_EQ(entries.insert(InternalString(step.key), value), expected);
            model[step.key] = value;
        } else {
            const auto held = model.find(step.key);
            const std::optional<MapValue> expected =
                held == model.end() ? std::nullopt : std::optional(held->second);
            EXPECT_EQ(entries.remove(step.key), expected);
            if (held != model.end()) model.erase(held);
        }
        expect_same(entries, model);

        const MapEntries copy = entries;
        expect_same(copy, model);
        MapEntries assigned;
        // The target starts with a key of its own, so an assignment that merged instead of
        // replacing would be caught.
        assigned.insert(InternalString("stale"), reg(i64(0), 1, 2));
        assigned = copy;
        expect_same(assigned, model);
        // From here on the moved-from object is not read; only the new owner is checked.
        MapEntries moved = std::move(assigned);
        expect_same(moved, model);
    }
}

TEST(MapEntriesAgainstModel, EveryScriptKeepsKeysRegistersAndOrder) {
    // Scripts are short enough to follow by hand. The one that grows to a tree passes through
    // lengths 1 to 6, falls to 3 as four keys leave, rises to 4 with "bb" and ends at 3, so the
    // border is crossed both ways.
    const struct {
        const char* name;
        std::vector<Step> script;
    } cases[] = {
        {"ascending", {{"a", 1}, {"b", 2}, {"c", 3}}},
        {"descending, each before the first", {{"d", 1}, {"c", 2}, {"b", 3}, {"a", 4}}},
        {"into the middle", {{"a", 1}, {"c", 2}, {"b", 3}, {"bb", 4}}},
        {"overwrites keep the place", {{"b", 1}, {"a", 2}, {"b", 3}, {"a", 4}}},
        {"removals from each place",
         {{"a", 1}, {"b", 2}, {"c", 3}, {"d", 4}, {"b", {}}, {"d", {}}, {"a", {}}, {"c", {}}}},
        {"removal of a key never written", {{"a", 1}, {"z", {}}, {"", {}}}},
        {"emptied, then filled again", {{"a", 1}, {"a", {}}, {"b", 2}, {"a", 3}, {"c", 4}}},
        {"fifth key makes a tree, removal turns it back",
         {{"e", 1}, {"c", 2}, {"a", 3}, {"d", 4}, {"b", 5}, {"f", 6}, {"a", {}}, {"f", {}},
          {"c", {}}, {"bb", 7}, {"b", {}}}},
        {"the empty key and prefixes", {{"ab", 1}, {"", 2}, {"a", 3}, {"abc", 4}, {"", 5}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        run(c.script);
    }
}

TEST(MapEntriesAgainstModel, SortedBuildsMatchInsertsInBothForms) {
    // The counts sit closely around the border between the forms, with 0 for an empty build and 40
    // for a large tree.
    for (size_t count : {0u, 1u, 3u, 4u, 5u, 40u}) {
        SCOPED_TRACE(count);
        std::vector<MapEntry> sorted;
        Model model;
        for (size_t i = 0; i < count; ++i) {
            // Adding 100 keeps the numbers at three digits, so text order equals number order.
            // Without it "k10" would sort before "k2" and the input would not be sorted as the
            // build requires.
            const std::string key = "k" + std::to_string(100 + i);
            const MapValue value = reg(i64(static_cast<int64_t>(i)), 1, 1);
            sorted.push_back({InternalString(key), value});
            model[key] = value;
        }
        MapEntries entries = MapEntries::from_sorted(std::move(sorted));
        expect_same(entries, model);
        // An insert after the sorted build finds room whatever the build left.
        const MapValue extra = reg(i64(-1), 2, 1);
        // "k0" sorts before "k100", so the new entry goes to the very front and all the others
        // must keep their order behind it.
        EXPECT_EQ(entries.insert(InternalString("k0"), extra), std::nullopt);
        model["k0"] = extra;
        expect_same(entries, model);
    }
}

// Whatever room a build or a removal left, each later removal keeps the rest whole and in order.
TEST(MapEntriesAgainstModel, SortedBuildsGiveBackEveryKeyInAnyOrder) {
    for (size_t count : {1u, 2u, 3u, 4u, 5u}) {
        for (bool from_last : {false, true}) {
            SCOPED_TRACE(::testing::Message() << count << (from_last ? " from the last" : ""));
            std::vector<MapEntry> sorted;
            Model model;
            for (size_t i = 0; i < count; ++i) {
                // One digit is enough to keep the keys sorted, as the counts stop at 5.
                const std::string key = "k" + std::to_string(i);
                const MapValue value = reg(i64(static_cast<int64_t>(i)), 1, 1);
                sorted.push_back({InternalString(key), value});
                model[key] = value;
            }
            MapEntries entries = MapEntries::from_sorted(std::move(sorted));
            while (!model.empty()) {
                // Taking from the front or the back until nothing is left makes the entries pass
                // through every smaller length, down to empty.
                const auto taken = from_last ? std::prev(model.end()) : model.begin();
                EXPECT_EQ(entries.remove(taken->first), taken->second);
                // Must follow the removal check, since erasing invalidates the iterator that
                // supplies its key and expected register.
                model.erase(taken);
                expect_same(entries, model);
                // Copies are taken at each length on the way down, the empty one included.
                const MapEntries copy = entries;
                expect_same(copy, model);
            }
        }
    }
}

}  // namespace PENLOFT_FILE_LOCAL
}  // namespace vorn
