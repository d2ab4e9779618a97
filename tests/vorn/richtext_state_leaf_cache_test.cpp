// Edits next to the last one, which find their place through the leaf cache: typing and
// deleting at the starts and ends of chunks, inside styled text, across anchors and over
// characters of every width give what a state without the cache gives, and the cached starts
// stay where a search puts the leaf. A delete inside the cached text element leaves what a drain
// leaves.
#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "richtext_state_test_support.h"

namespace vorn::richtext {
namespace PENLOFT_FILE_LOCAL {

using testing::char_count;
using testing::entities;
using testing::kExpandAfter;
using testing::kExpandNone;
using testing::Typist;

constexpr PosUnit kUnits[] = {PosUnit::Bytes, PosUnit::Unicode, PosUnit::Utf16, PosUnit::Event,
                              PosUnit::Entity};

// Every unit's start of the cached leaf is the one a search from the root finds.
void expect_cached_starts_hold(RichtextState& state, const std::string& step) {
    const std::optional<uint64_t> entity = state.cached_leaf_start(PosUnit::Entity);
    if (!entity) return;
    const RichtextCursor leaf = richtext_btree_find_by_pos(state, PosUnit::Entity, *entity)->cursor;
    for (const PosUnit unit : kUnits)
        EXPECT_EQ(state.cached_leaf_start(unit), state.cursor_to_index(leaf, unit))
            << step << ", unit " << static_cast<int>(unit);
}

// Deletes as a text handler does: the runs of the range, the last one first.
void delete_text(RichtextState& state, uint64_t pos, uint64_t len, PosUnit unit, bool cached) {
    const std::vector<EntityRangeWithId> ranges =
        cached ? state.entity_ranges_for_text_range(pos, len, unit)
               : std::as_const(state).entity_ranges_for_text_range(pos, len, unit);
    for (auto range = ranges.rbegin(); range != ranges.rend(); ++range)
        state.drain_by_entity_index(range->entity_start, range->entity_end - range->entity_start);
}

struct Edit {
    enum Kind { Type, Delete, Bold, Link } kind;
    uint64_t pos;
    uint64_t len;  // deleted, or the end of a style
    const char* text;
    PosUnit unit;
};

TEST(RichtextLeafCache, EditsNextToTheLastGiveWhatSearchesGive) {
    const Edit edits[] = {
        {Edit::Type, 0, 0, "h", PosUnit::Unicode},
        {Edit::Type, 1, 0, "\xC3\xA9", PosUnit::Unicode},
        {Edit::Type, 2, 0, "llo", PosUnit::Unicode},
        {Edit::Type, 5, 0, "\xF0\x9F\x98\x80", PosUnit::Unicode},
        // Backspaces at the end, then typing after the delete.
        {Edit::Delete, 5, 1, "", PosUnit::Unicode},
        {Edit::Delete, 4, 1, "", PosUnit::Unicode},
        {Edit::Type, 4, 0, "o!", PosUnit::Unicode},
        // At the start of the text, then deleting the first character.
        {Edit::Type, 0, 0, ">", PosUnit::Unicode},
        {Edit::Delete, 0, 1, "", PosUnit::Unicode},
        {Edit::Type, 0, 0, "<", PosUnit::Unicode},
        {Edit::Bold, 2, 5, "", PosUnit::Unicode},
        // Inside the styled span, at its start and at its end.
        {Edit::Type, 3, 0, "x", PosUnit::Unicode},
        {Edit::Delete, 3, 1, "", PosUnit::Unicode},
        {Edit::Type, 2, 0, "s", PosUnit::Unicode},
        {Edit::Type, 6, 0, "e", PosUnit::Unicode},
        {Edit::Delete, 6, 1, "", PosUnit::Unicode},
        // A delete across both anchors, and typing where they stood.
        {Edit::Delete, 1, 6, "", PosUnit::Unicode},
        {Edit::Type, 1, 0, "ab", PosUnit::Unicode},
        {Edit::Link, 0, 2, "", PosUnit::Unicode},
        // Positions in bytes and UTF-16 units around wide characters.
        {Edit::Type, 3, 0, "\xF0\x9F\x98\x81", PosUnit::Utf16},
        {Edit::Type, 5, 0, "z", PosUnit::Utf16},
        {Edit::Delete, 3, 2, "", PosUnit::Utf16},
        {Edit::Type, 3, 0, "\xC3\xA9\xC3\xA9", PosUnit::Bytes},
        {Edit::Delete, 5, 2, "", PosUnit::Bytes},
        {Edit::Delete, 3, 2, "", PosUnit::Bytes},
        // A middle of a chunk, then the element that follows the cut.
        {Edit::Type, 4, 0, "mnop", PosUnit::Unicode},
        {Edit::Delete, 5, 2, "", PosUnit::Unicode},
        {Edit::Delete, 5, 1, "", PosUnit::Unicode},
        {Edit::Type, 5, 0, "q", PosUnit::Entity},
        {Edit::Delete, 0, 3, "", PosUnit::Entity},
    };
    RichtextState cached;
    RichtextState fresh;
    Typist cached_typist;
    Typist fresh_typist;
    for (size_t i = 0; i < std::size(edits); ++i) {
        const Edit& edit = edits[i];
        const std::string step = "edit " + std::to_string(i);
        // Known starts must survive the edit or be dropped.
        for (const PosUnit unit : kUnits)
            (void)cached.cached_leaf_start(unit);
        fresh.ensure_style_ranges();  // empties its leaf cache
        switch (edit.kind) {
            case Edit::Type:
                EXPECT_EQ(cached_typist.type(cached, edit.pos, edit.text, edit.unit),
                          fresh_typist.type(fresh, edit.pos, edit.text, edit.unit))
                    << step;
                break;
            case Edit::Delete:
                EXPECT_EQ(cached.entity_ranges_for_text_range(edit.pos, edit.len, edit.unit),
                          std::as_const(fresh).entity_ranges_for_text_range(edit.pos, edit.len,
                                                                            edit.unit))
                    << step;
                delete_text(cached, edit.pos, edit.len, edit.unit, true);
                delete_text(fresh, edit.pos, edit.len, edit.unit, false);
                break;
            case Edit::Bold:
            case Edit::Link: {
                const bool bold = edit.kind == Edit::Bold;
                const char* key = bold ? "bold" : "link";
                const TextStyleInfo info = bold ? kExpandAfter : kExpandNone;
                cached_typist.mark(cached, edit.pos, edit.len, key, VornValue::from_bool(true),
                                   info, edit.unit);
                fresh_typist.mark(fresh, edit.pos, edit.len, key, VornValue::from_bool(true), info,
                                  edit.unit);
                break;
            }
        }
        ASSERT_EQ(entities(cached), entities(fresh)) << step;
        EXPECT_EQ(testing::delta_text(cached.get_delta()), testing::delta_text(fresh.get_delta()))
            << step;
        expect_cached_starts_hold(cached, step);
        cached.check();
    }
}

// Every element with its ids and lengths, one a line.
std::string elems_in_full(const RichtextState& state) {
    std::string out;
    for (const RichtextElem& elem : state.elems())
        out += debug(elem) + "\n";
    return out;
}

// Random typing, backspaces, forward deletes and cuts inside chunks, in plain and styled text:
// deleting through the cached text element when it holds the range leaves the elements, styles
// and cache that a drain leaves.
TEST(RichtextLeafCache, DeletesInsideTheCachedTextGiveWhatADrainGives) {
    const char* const pieces[] = {"a", "bc", "\xC3\xA9", "\xF0\x9F\x98\x80"};
    size_t short_paths = 0;
    for (uint32_t seed = 0; seed < 16; ++seed) {
        std::mt19937 rng(seed);
        const auto draw = [&](uint64_t n) {
            return std::uniform_int_distribution<uint64_t>(0, n - 1)(rng);
        };
        RichtextState fast;
        RichtextState general;
        Typist fast_typist;
        Typist general_typist;
        uint64_t cursor = 0;
        for (int i = 0; i < 300; ++i) {
            const std::string step = "seed " + std::to_string(seed) + ", step " + std::to_string(i);
            const uint64_t len = fast.len(PosUnit::Unicode);
            const uint64_t roll = draw(10);
            if (len < 2 || roll < 5) {
                if (draw(4) == 0) cursor = draw(len + 1);
                const char* text = pieces[draw(std::size(pieces))];
                fast_typist.type(fast, cursor, text);
                general_typist.type(general, cursor, text);
                cursor += char_count(text);
            } else if (roll < 9) {
                // A backspace, a forward delete or a cut around the cursor.
                const uint64_t count = 1 + draw(3);
                const uint64_t kind = draw(3);
                uint64_t start = kind == 0 ? cursor - std::min(cursor, count)
                                           : std::min(cursor + (kind == 2), len - 1);
                const uint64_t n = std::min(count, len - start);
                const std::vector<EntityRangeWithId> ranges =
                    fast.entity_ranges_for_text_range(start, n, PosUnit::Unicode);
                ASSERT_EQ(ranges, general.entity_ranges_for_text_range(start, n, PosUnit::Unicode))
                    << step;
                for (auto range = ranges.rbegin(); range != ranges.rend(); ++range) {
                    const uint64_t width = range->entity_end - range->entity_start;
                    if (fast.drain_in_cached_text(range->entity_start, width)) {
                        ++short_paths;
                    } else {
                        fast.drain_by_entity_index(range->entity_start, width);
                    }
                    general.drain_by_entity_index(range->entity_start, width);
                }
                cursor = start;
            } else {
                const uint64_t start = draw(len - 1);
                const uint64_t end = start + 1 + draw(len - start);
                const bool bold = draw(2) == 0;
                const TextStyleInfo info = bold ? kExpandAfter : kExpandNone;
                const char* key = bold ? "bold" : "link";
                fast_typist.mark(fast, start, end, key, VornValue::from_bool(true), info);
                general_typist.mark(general, start, end, key, VornValue::from_bool(true), info);
            }
            ASSERT_EQ(elems_in_full(fast), elems_in_full(general)) << step;
            EXPECT_EQ(testing::delta_text(fast.get_delta()),
                      testing::delta_text(general.get_delta()))
                << step;
            EXPECT_EQ(fast.cached_leaf_start(PosUnit::Entity),
                      general.cached_leaf_start(PosUnit::Entity))
                << step;
            expect_cached_starts_hold(fast, step);
            fast.check();
        }
    }
    EXPECT_GT(short_paths, 100u);
}

// Characters of one to four bytes, split by another writer's insert, part of them bold.
void type_split_bold_text(RichtextState& state, Typist& typist) {
    typist.type(state, 0,
                "a\xC3\xA9\xF0\x9F\x98\x80"
                "bc");
    Typist(2).insert_at(state, 2, "XY");
    typist.mark(state, 1, 4, "bold", VornValue::from_bool(true), kExpandAfter);
}

// The one run of a range inside the cached text element is the run a search finds, and a
// range that leaves that element has none.
TEST(RichtextLeafCache, TheRunInsideTheCachedTextIsTheSearchedOne) {
    RichtextState state;
    Typist typist;
    type_split_bold_text(state, typist);
    size_t found = 0;
    for (uint64_t at = 0; at <= state.len(PosUnit::Entity); ++at) {
        state.ensure_style_ranges();
        (void)state.find_text_insert_pos(at, PosUnit::Entity);
        const uint64_t entity_start = *state.cached_leaf_start(PosUnit::Entity);
        const RichtextCursor leaf =
            richtext_btree_find_by_pos(state, PosUnit::Entity, entity_start)->cursor;
        const TextChunk* text = state.elems().elem(leaf.leaf).as_text();
        for (const PosUnit unit : {PosUnit::Unicode, PosUnit::Event}) {
            const uint64_t leaf_start = *state.cached_leaf_start(unit);
            const uint64_t total = state.len(unit);
            for (uint64_t start = 0; start < total; ++start) {
                for (uint64_t len = 1; start + len <= total; ++len) {
                    const bool inside =
                        text != nullptr && start >= leaf_start &&
                        start + len <= leaf_start + static_cast<uint64_t>(text->unicode_len());
                    const std::optional<EntityRangeWithId> run =
                        state.entity_range_in_cached_text(start, len, unit);
                    const std::string where = "cached at " + std::to_string(at) + ", unit " +
                                              std::to_string(static_cast<int>(unit)) + ", range " +
                                              std::to_string(start) + "+" + std::to_string(len);
                    ASSERT_EQ(run.has_value(), inside) << where;
                    if (!run) continue;
                    ++found;
                    EXPECT_EQ(std::vector{*run},
                              std::as_const(state).entity_ranges_for_text_range(start, len, unit))
                        << where;
                }
            }
        }
    }
    EXPECT_GT(found, 0u);
}

// Wherever the cache stands, the runs of every range are the ones a search finds.
TEST(RichtextLeafCache, RangesFromTheCacheMatchASearch) {
    RichtextState state;
    Typist typist;
    type_split_bold_text(state, typist);
    typist.mark(state, 5, 7, "link", VornValue::from_bool(true), kExpandNone);
    for (const PosUnit cache_unit : kUnits) {
        for (uint64_t at = 0; at <= state.len(cache_unit); ++at) {
            state.ensure_style_ranges();
            (void)state.find_text_insert_pos(at, cache_unit);  // caches the leaf there
            for (const PosUnit unit : kUnits) {
                const uint64_t total = state.len(unit);
                for (uint64_t start = 0; start < total; ++start) {
                    for (uint64_t len = 1; start + len <= total; ++len) {
                        EXPECT_EQ(
                            state.entity_ranges_for_text_range(start, len, unit),
                            std::as_const(state).entity_ranges_for_text_range(start, len, unit))
                            << "cached at " << at << ", unit " << static_cast<int>(unit)
                            << ", range " << start << "+" << len;
                    }
                }
            }
        }
    }
}

}  // namespace
}  // namespace vorn::richtext
