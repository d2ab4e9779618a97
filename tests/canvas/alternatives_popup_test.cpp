/*
 * Checks the list and popup that offer the takes of an alternative: which rows a search leaves,
 * which row starts selected, where the popup opens and what it paints. Most tests call the list or
 * a free function directly on hand-built data, with no window; the last one draws a whole popup
 * through the kit fixture.
 */
#include <gtest/gtest.h>

#include "penloft/canvas/document/alternatives_popup.h"
#include "tests/canvas/canvas_fixture.h"
#include "tests/ui/kit/kit_fixture.h"

namespace penloft::canvas::alternatives {
namespace PENLOFT_FILE_LOCAL {

core::Ulid id(uint64_t n) {
    return core::Ulid{0, n};
}

// Each pair is a text and an optional label. The count goes up before it is used, so the takes get
// the ids 11, 12, 13 in order. The spans are an empty vector rather than null, while a missing
// label leaves its pointer unset.
marks::PopupEntries entries(std::vector<std::pair<std::string, std::optional<std::string>>> takes) {
    marks::PopupEntries popup;
    uint64_t n = 10;
    for (auto& [text, label] : takes) {
        shared::alternatives::AlternativeEntry entry;
        entry.text = std::make_shared<const std::string>(text);
        entry.spans = std::make_shared<const std::vector<shared::MarkSpan>>();
        entry.take = id(++n);
        if (label) entry.label = std::make_shared<const std::string>(*label);
        popup.entries.push_back(entry);
    }
    return popup;
}

TEST(AlternativesPopup, SearchKeepsRowsThatStillNameTheirEntries) {
    AlternativeList list(entries({{"An old Ladder", std::nullopt},
                                  {"a step", "Ladders"},
                                  {"the wall", std::nullopt}}),
                         1, ElementStyle{});
    EXPECT_EQ(list.items_count(), 3u);
    EXPECT_EQ(list.selected_index(), 1u);
    struct Case {
        const char* query;
        std::vector<size_t> entries;
    };
    const Case cases[] = {
        {"", {0, 1, 2}},
        {"ladder", {0, 1}},  // any case, in the text or the label
        {"WALL", {2}},
        {"ceiling", {}},
    };
    // One list answers the queries in turn, so each search must start from all entries: "WALL"
    // finds entry 2, which "ladder" had just filtered out. Rows are renumbered by a search, so
    // that entry is then row 0.
    for (const Case& c : cases) {
        list.perform_search(c.query);
        std::vector<size_t> shown;
        for (size_t row = 0; row < list.items_count(); ++row)
            shown.push_back(*list.entry_of_row(row));
        EXPECT_EQ(shown, c.entries) << c.query;
        EXPECT_FALSE(list.entry_of_row(list.items_count()));
    }
}

TEST(AlternativesPopup, ASelectionPastTheRowsIsNone) {
    const AlternativeList list(entries({{"one", std::nullopt}}), 4, ElementStyle{});
    EXPECT_FALSE(list.selected_index());
}

TEST(AlternativesPopup, RowIdsNameTheTake) {
    EXPECT_EQ(row_id(id(5)), "alternative-" + id(5).to_string());
}

TEST(AlternativesPopup, TheFirstRowSelectedIsTheTakeInUse) {
    // Alternative 2 has two regions, with 2 and 0 as their entry; the first region decides.
    shared::DocumentText shown = testing::make_text({"ab cd ef"});
    shown.regions = {{id(1), 0, 2, 0, std::nullopt, {}}, {id(2), 3, 5, 2, std::nullopt, {}},
                     {id(2), 6, 8, 0, std::nullopt, {}}};
    struct Case {
        uint64_t alt;
        size_t entries;
        size_t expected;
    };
    // With three entries, alternative 2 starts at 2; with two entries that is clamped to 1. An
    // alternative without a region, such as 9, and an empty list both give 0.
    for (const Case c : {Case{2, 3, 2}, Case{2, 2, 1}, Case{1, 3, 0}, Case{9, 3, 0}, Case{2, 0, 0}})
        EXPECT_EQ(initial_entry(shown, id(c.alt), c.entries), c.expected) << c.alt << ' ' << c.entries;
}

TEST(AlternativesPopup, ItOpensBesideTheCaretElseTheTakeElseTheColumn) {
    FrameGeometry frame;
    frame.main_area = {{0, 0}, {600, 800}};
    // Take 1 is listed without rectangles and take 3 not at all; both fall back to the main area.
    // Take 2 spans two rectangles and the first one is the anchor.
    frame.take_rects = {{id(1), {}}, {id(2), {{{40, 60}, {30, 20}}, {{0, 90}, {50, 20}}}}};
    EXPECT_EQ(popup_anchor(frame, id(2)), (ui::Bounds{{40, 60}, {30, 20}}));
    EXPECT_EQ(popup_anchor(frame, id(1)), frame.main_area);
    EXPECT_EQ(popup_anchor(frame, id(3)), frame.main_area);
    frame.caret = ui::Bounds{{7, 8}, {2, 28}};
    EXPECT_EQ(popup_anchor(frame, id(2)), *frame.caret);
}

class AlternativesPopupRows : public ui::testing::KitTest {};

TEST_F(AlternativesPopupRows, EachRowShowsItsTakesTextAndLabel) {
    auto popup = AlternativesPopup::make(
        app(), entries({{"one", std::nullopt}, {"two", "second"}}), 0, ElementStyle{});
    draw([&](ui::Window&, ui::App&) { return ui::AnyElement(popup); });
    // A row without a label adds nothing after its text, so "one" is followed directly by "two".
    EXPECT_EQ(painted_text(), "Search...|one|two|second");
}

}  // namespace PENLOFT_FILE_LOCAL
}  // namespace penloft::canvas::alternatives
