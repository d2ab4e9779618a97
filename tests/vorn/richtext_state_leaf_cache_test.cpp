// Edits next to the last one, which find their place through the leaf cache: typing and
// deleting at the starts and ends of chunks, inside styled text, across anchors and over
// characters of every width give what a state without the cache gives, and the cached starts
// stay where a search puts the leaf.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "richtext_state_test_support.h"

namespace vorn::richtext {
namespace {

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

// Wherever the cache stands, the runs of every range are the ones a search finds.
TEST(RichtextLeafCache, RangesFromTheCacheMatchASearch) {
    RichtextState state;
    Typist typist;
    typist.type(state, 0,
                "a\xC3\xA9\xF0\x9F\x98\x80"
                "bc");
    Typist(2).insert_at(state, 2, "XY");
    typist.mark(state, 1, 4, "bold", VornValue::from_bool(true), kExpandAfter);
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
