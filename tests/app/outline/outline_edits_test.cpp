// What the outline pane does to the document: its context menu by row kind, dragging a section
// with the pointer, and refusing every edit at a past version.
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "outline_fixture.h"

namespace penloft::app::outline::testing {
namespace PENLOFT_FILE_LOCAL {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// Keeps the order of the entries, so the comparisons below check the order of the menu too.
std::vector<std::string> labels(const std::vector<MenuEntry>& entries) {
    std::vector<std::string> texts;
    for (const MenuEntry& entry : entries) texts.push_back(menu_label(entry));
    return texts;
}

TEST_F(OutlineTest, EachRowKindOffersItsContextMenu) {
    core::Document named = sample_document();
    // Adds an empty paragraph at the end, the case with no Fork entry. Its row is block-31, after
    // the text node and not the paragraph node 30, just as the first heading's row is block-3.
    named.root.children()->push_back(para(30));
    named.root.children()->push_back(text(31, ""));
    open(named);
    act([](Outline& pane, auto& cx) { pane.expand_all(cx); });
    struct Case {
        std::string row;
        std::vector<std::string> entries;
    };
    // A list item gets the same entries as a plain paragraph, while the list row itself offers no
    // fork.
    const Case cases[] = {
        {row_id("block-", 3), {"Fork Heading", "Move Cursor", "Delete Section"}},
        {row_id("block-", 5), {"Fork Paragraph", "Move Cursor", "Delete Paragraph"}},
        {row_id("block-", 14), {"Fork Paragraph", "Move Cursor", "Delete Paragraph"}},
        {row_id("list-", 13), {"Move Cursor", "Delete List"}},
        {row_id("variant-", 10), {"Add Take", "Name Takes…", "Move Cursor"}},
        {row_id("alternative-", 12), {"Select", "Name Take…", "Delete Take"}},
        {row_id("block-", 31), {"Move Cursor", "Delete Paragraph"}},
    };
    for (const Case& c : cases) {
        // The row is dereferenced on the next lines, so a missing one must stop the test here.
        const OutlineEntry* row = pane().row_by_id(c.row);
        ASSERT_NE(row, nullptr) << c.row;
        EXPECT_THAT(labels(context_menu_entries(*row)), ElementsAreArray(c.entries)) << c.row;
    }

    // Named, the take and the choice point offer Remove Name too.
    act([](Outline& pane, auto& cx) {
        // The first field tells a take from a choice point: true with ids 10 and 12 names take 12
        // of choice point 10, false with an empty third field names the choice point.
        pane.apply_name({true, id(10), id(12)}, "Second", cx);
        pane.apply_name({false, id(10), {}}, "Verb", cx);
    });
    // The rows are looked up again, after the naming, rather than kept from the loop above.
    EXPECT_THAT(labels(context_menu_entries(*pane().row_by_id(row_id("alternative-", 12)))),
                ElementsAre("Select", "Name Take…", "Remove Name", "Delete Take"));
    EXPECT_THAT(labels(context_menu_entries(*pane().row_by_id(row_id("variant-", 10)))),
                ElementsAre("Add Take", "Name Takes…", "Remove Name", "Move Cursor"));
}

TEST_F(OutlineTest, ARightPressOpensTheMenuOfTheRowUnderThePointer) {
    open(sample_document());
    act([](Outline& pane, auto& cx) { pane.expand_all(cx); });
    // Sends a full press and release at one point, then redraws so that the painted text can be
    // read from the scene.
    const auto right_press = [&](ui::Point at) {
        send(ui::MouseDown{.button = ui::MouseButton::right, .position = at, .modifiers = {},
                           .click_count = 1});
        send(ui::MouseUp{.button = ui::MouseButton::right, .position = at, .modifiers = {},
                         .click_count = 1});
        redraw_if_asked();
    };
    struct Case {
        std::string row;
        std::string deletes;
    };
    const Case cases[] = {
        {row_id("block-", 3), "Delete Section"},
        {row_id("block-", 9), "Delete Paragraph"},
        {row_id("alternative-", 12), "Delete Take"},
        {row_id("list-", 13), "Delete List"},
        {row_id("block-", 7), "Delete Section"},
    };
    for (const Case& c : cases) {
        // The place is asked for just before each press, so the test doesn't depend on where the
        // rows happen to lie.
        const auto place = pane().row_place(c.row, app());
        ASSERT_TRUE(place) << c.row;
        right_press({place->left() + 150, place->top() + place->size.height / 2});
        // Exactly one run may begin with "Delete ", so this also fails if two menus are painted at
        // once. Its wording shows which kind of row the menu was built for.
        EXPECT_THAT(painted_starting(window(), "Delete "), ElementsAre(c.deletes)) << c.row;
        // Closes the menu before the next case; otherwise its Delete line would still be painted
        // and be counted again.
        send(ui::KeyDown{.key = "escape", .modifiers = {}, .text = "", .is_repeat = false});
        redraw_if_asked();
        EXPECT_THAT(painted_starting(window(), "Delete "), ElementsAre()) << c.row;
    }
    // Below the last row there is no row to offer a menu for.
    act([](Outline& pane, auto& cx) { pane.collapse_all(cx); });
    // Collapsed, the tree shows the two top-level headings. At 33 a row they end at 66, far above
    // 250.
    right_press({150, 250});
    // A heading's menu has Move Cursor, so no run beginning with "Move " means that neither
    // heading's menu opened.
    EXPECT_THAT(painted_starting(window(), "Move "), ElementsAre());
}

TEST_F(OutlineTest, DeleteSectionFromTheMenuIsUndoneByTheOrdinaryUndo) {
    open(sample_document());
    const std::string before = document_text();
    // Delete Section is the last entry of a heading's menu, which is why entries.back() runs it
    // below.
    const auto entries = context_menu_entries(*pane().row_by_id(row_id("block-", 7)));
    act([&](Outline& pane, auto& cx) { pane.run_menu_entry(entries.back(), window(), cx); });
    // The section goes with its heading, but the next heading of a higher level, "Departure", must
    // stay.
    EXPECT_EQ(document_text().find("harbour"), std::string::npos);
    EXPECT_NE(document_text().find("Departure"), std::string::npos);
    act_in_view([](DocumentView& view, auto& cx) {
        // ASSERT_TRUE leaves only this lambda when undo fails; the comparison after it still runs
        // and fails too.
        ASSERT_TRUE(view.session().undo());
        view.refresh(cx);
    });
    EXPECT_EQ(document_text(), before);
}

TEST_F(OutlineTest, DraggingASectionMovesItInOneStepThatOneUndoRestores) {
    open(sample_document());
    const std::string before = document_text();
    // Taken before the drag, so that the move can be shown to add exactly one step.
    const size_t steps = view_->read(app()).session().pending_steps().size();
    // "The harbour" (row 2, open) goes before "We came by night." (the top of row 1).
    send(ui::MouseDown{.button = ui::MouseButton::left, .position = {120, 82}, .modifiers = {},
                       .click_count = 1});
    // The press alone carries nothing; moving with the button held starts the drag. Rows are 33
    // high, so y 82 lies in row 2, from 66 to 99.
    move_to({120, 90}, ui::MouseButton::left);
    redraw_if_asked();
    EXPECT_THAT(shown_ids(), ElementsAre(row_id("block-", 3), row_id("block-", 5),
                                         row_id("block-", 20)))
        << "the carried section leaves the tree";
    // y 36 is in the upper half of row 1, which runs from 33 to 66, so the gap above that row is
    // chosen and the line is drawn at 33.
    move_to({60, 36}, ui::MouseButton::left);
    redraw_if_asked();
    // Both the drag and its target are optional, and the target is needed for the drop below to
    // land.
    ASSERT_TRUE(pane().drag() && pane().drag()->target);
    EXPECT_EQ(pane().drag()->drop_line_y, 33);
    send(ui::MouseUp{.button = ui::MouseButton::left, .position = {60, 36}, .modifiers = {},
                     .click_count = 1});
    redraw_if_asked();

    EXPECT_FALSE(pane().drag().has_value());
    EXPECT_LT(document_text().find("harbour"), document_text().find("We came"));
    EXPECT_EQ(view_->read(app()).session().pending_steps().size(), steps + 1);
    // Index 1 is just after "Arrival", where "We came by night." was before, and the selection
    // goes with the moved row.
    EXPECT_EQ(shown_ids()[1], row_id("block-", 7));
    EXPECT_EQ(shown_ids()[*selected()], row_id("block-", 7));
    act_in_view([](DocumentView& view, auto& cx) {
        ASSERT_TRUE(view.session().undo());
        view.refresh(cx);
    });
    EXPECT_EQ(document_text(), before);
}

TEST_F(OutlineTest, AtAPastVersionEveryEditIsRefused) {
    open(sample_document());
    act([](Outline& pane, auto& cx) {
        // The projected document has the same content and ids as the open one, so the row ids used
        // below still find their rows.
        pane.take_projection(std::make_shared<const core::Document>(sample_document()), cx);
        pane.expand_all(cx);
    });
    // Reads the view's session, not the projection, so a change that slipped through to the live
    // document would show.
    const std::string before = document_text();
    const auto take_menu = context_menu_entries(*pane().row_by_id(row_id("alternative-", 12)));
    const auto heading_menu = context_menu_entries(*pane().row_by_id(row_id("block-", 7)));
    const auto list_menu = context_menu_entries(*pane().row_by_id(row_id("list-", 13)));
    // Each edit is a name and a function, so that direct calls and menu entries go through the
    // same checks at the end.
    std::vector<std::pair<std::string, std::function<void(Outline&, ui::Context<Outline>&)>>> edits{
        {"activate a take", [&](Outline& p, auto& cx) {
             p.activate_row(row_id("alternative-", 12), window(), cx);
         }},
        {"add a take", [](Outline& p, auto& cx) { p.add_take(id(10), cx); }},
        {"name a take", [](Outline& p, auto& cx) { p.apply_name({true, id(10), id(12)}, "x", cx); }},
        {"open a name field", [&](Outline& p, auto& cx) {
             p.start_naming({false, id(10), {}}, window(), cx);
         }},
        {"drag a heading", [](Outline& p, auto& cx) { p.begin_drag(row_id("block-", 7), 0, cx); }},
    };
    for (const MenuEntry& entry : take_menu) {
        // `entry` is captured by value because the function runs after this loop has ended.
        edits.push_back({menu_label(entry), [&, entry](Outline& p, auto& cx) {
                             p.run_menu_entry(entry, window(), cx);
                         }});
    }
    for (const auto* menu : {&heading_menu, &list_menu}) {
        for (const MenuEntry& entry : *menu) {
            // Moving the cursor changes no text, so it isn't among the edits that must be refused.
            if (entry.kind == MenuEntry::Kind::MoveCursor) continue;
            edits.push_back({menu_label(entry), [&, entry](Outline& p, auto& cx) {
                                 p.run_menu_entry(entry, window(), cx);
                             }});
        }
    }
    for (const auto& [name, edit] : edits) {
        // Cleared for each edit, so the check below asks for exactly one notice from this edit
        // alone.
        notices.clear();
        act(edit);
        EXPECT_THAT(notices, ElementsAre("the penloft at a past version is read only")) << name;
        EXPECT_EQ(document_text(), before) << name;
        // A refused edit must leave no half-open state either: no name field and no drag.
        EXPECT_FALSE(pane().naming() || pane().drag()) << name;
    }
}

}  // namespace PENLOFT_FILE_LOCAL
}  // namespace penloft::app::outline::testing
