/*
 * Feeds the pane and its label cutting with overlong names, malformed UTF-8 and a history of
 * thousands of steps. The first test calls the text helpers alone; the others push a history
 * through the fixture, draw it and read the drawn graph back. Names are cut only for drawing, so
 * the last test checks that the rename field still gets the whole text.
 */
#include <gtest/gtest.h>

#include "history_fixture.h"
#include "penloft/app/history_pane/graph_record.h"
#include "penloft/app/history_pane/label_fit.h"

namespace penloft::app::history_pane::testing {
namespace PENLOFT_FILE_LOCAL {

TEST(FitLabel, CutsToTheRoomAndMendsMalformedBytes) {
    struct Case {
        std::string text;
        size_t room;
        std::string expected;
    };
    // Room is counted in characters, with the ellipsis included. "Drafts" has six for a room of 5,
    // so four stay and the ellipsis is the fifth. The accented text keeps three characters, five
    // bytes long, in a room of 4. With no room even the ellipsis is dropped.
    const Case cases[] = {
        {"Draft", 5, "Draft"},
        {"Drafts", 5, "Draf\u2026"},
        {"", 3, ""},
        {"abc", 0, ""},
        {"\u00e9t\u00e9 \u00e0 Paris", 4, "\u00e9t\u00e9\u2026"},
        {"a\xff" "b", 5, "a\uFFFDb"},
        {"\xc3", 5, "\uFFFD"},
        {"two\nlines", 20, "two lines"},
        {"\uFFFD kept", 20, "\uFFFD kept"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fit_label(c.text, c.room), c.expected) << c.text << " in " << c.room;
    EXPECT_EQ(char_count("\u00e9t\u00e9\xff"), 4U);
}

// Thousands of steps, names of a megabyte and names that are not UTF-8: drawn in both layouts
// with every text cut to its room.
TEST_F(HistoryPaneTest, HugeHistoriesAndHostileNamesAreDrawnWithinTheirRoom) {
    const std::string megabyte(1 << 20, 'w');
    // The bytes ff and fe never occur in UTF-8, c3 opens a pair that the bracket breaks off, and
    // the 80s continue nothing.
    const std::string broken = "\xff\xfe\xc3(" + std::string(200, '\x80');
    std::vector<core::Step> steps;
    for (uint64_t n = 1; n <= 3000; ++n) {
        core::Step step = step_at(n, 1, n > 1 ? std::optional(n - 1) : std::nullopt);
        // Thirty checkpoints: multiples of 200 get the megabyte, the odd hundreds the broken name.
        if (n % 100 == 0) step = with_checkpoint(step, n % 200 == 0 ? megabyte : broken);
        steps.push_back(std::move(step));
    }
    for (uint64_t n = 3001; n <= 3010; ++n)
        steps.push_back(step_at(n, 2, n > 3001 ? n - 1 : 1500));
    auto view = std::make_shared<const core::HistoryView>(map::test::make_view(
        {make_path(1), make_path(2, 1500, megabyte + broken)}, std::move(steps), 1, 3000));
    push(view);
    for (const PaneLayout layout : {PaneLayout::Overview, PaneLayout::Timeline}) {
        with_pane([&](HistoryPane& p, auto& cx) {
            p.set_layout(layout, cx);
            // Frames count from 0, so this is step 3000, whose checkpoint has the megabyte name.
            // The hover is on the same step, so both pills have to hold it.
            p.place_marker({0, 2999}, cx);
            p.set_hovered(sid(3000), cx);
        });
        show();
        const DrawnGraph graph = pane().map_snapshot();
        ASSERT_TRUE(graph.drawn);
        EXPECT_GT(graph.labels_left_out, 0U) << "frames far outside the view are not drawn";
        ASSERT_TRUE(graph.marker_pill);
        ASSERT_TRUE(graph.hover_pill);
        EXPECT_EQ(graph.marker_pill->width, 300);
        EXPECT_EQ(graph.hover_pill->width, 300);
        for (const DrawnText& text : graph.texts)
            EXPECT_LE(char_count(text.text), kPathNameRoom) << text.text.substr(0, 20);
    }
}

// The map shows a long name cut; renaming starts from the name in full.
TEST_F(HistoryPaneTest, RenamingStartsFromTheWholeName) {
    const std::string long_name(5000, 'n');
    std::vector<core::Step> steps{step_at(1, 1, {}), with_checkpoint(step_at(2, 1, 1), long_name),
                                  step_at(3, 2, 2)};
    push(std::make_shared<const core::HistoryView>(map::test::make_view(
        {make_path(1), make_path(2, 2, long_name)}, std::move(steps), 1, 2)));
    show();
    const DrawnGraph graph = pane().map_snapshot();
    ASSERT_EQ(graph.shared_tracks->size(), 2U);
    EXPECT_LT((*graph.shared_tracks)[1].name->size(), 300U);
    with_pane([&](HistoryPane& p, auto& cx) {
        p.open_menu({0, 1}, window(), cx);
        p.name_this_checkpoint(window(), cx);
    });
    EXPECT_EQ(pane().naming()->input.read(app()).text(), long_name);
    with_pane([&](HistoryPane& p, auto& cx) {
        p.stop_naming(cx);
        // Frame 0 of the second track is step 3, the only step of path 2.
        p.open_menu({1, 0}, window(), cx);
        p.name_this_path(window(), cx);
    });
    EXPECT_EQ(pane().naming()->input.read(app()).text(), long_name);
}

}  // namespace PENLOFT_FILE_LOCAL
}  // namespace penloft::app::history_pane::testing
