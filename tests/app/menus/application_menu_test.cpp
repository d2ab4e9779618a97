/*
 * Checks the menu bar that application_menus builds from a MenuState: first its whole content for
 * a default state, then the arguments carried by actions that share a name, then the labels and
 * ticks that change with the state. The helper described flattens items into strings so that one
 * comparison covers text, order, action, tick and role, and named finds a menu by its title.
 * Several tests reach items by position, and separators count as positions, so adding or moving an
 * item means updating the indices here as well as the expected lists.
 */
#include "penloft/app/menus/application_menu.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "penloft/app/actions/actions.h"
#include "penloft/canvas/actions/actions.h"

namespace penloft::app::menus {
namespace PENLOFT_FILE_LOCAL {

// "label action", "—" for a separator, "▸ name" for a submenu; a tick or role is appended.
std::vector<std::string> described(const std::vector<MenuItem>& items) {
    std::vector<std::string> lines;
    // Goes one level deep: a submenu gives a single line with its label, and its children need a
    // call of their own, as for Find below.
    for (const MenuItem& item : items) {
        switch (item.kind) {
            case MenuItem::Kind::Separator: lines.emplace_back("—"); break;
            case MenuItem::Kind::Submenu: lines.push_back("▸ " + item.label); break;
            case MenuItem::Kind::Action: {
                // The name leaves out the action's arguments, so "Paragraph" and "Heading 3" both
                // print penloft::SetHeading. Tests that care about the argument compare with
                // equals instead.
                std::string line = item.label + " " + std::string(item.action->name());
                if (item.checked) line += " ✓";
                if (item.role != EditRole::None) {
                    // The role appears as its enum number, so reordering EditRole changes the
                    // expected strings: Cut is 0, Copy 1, Paste 2, Select All 3, Undo 4 and Redo
                    // 5.
                    line += " role " + std::to_string(static_cast<int>(item.role));
                }
                lines.push_back(line);
            }
        }
    }
    return lines;
}

// Returns a reference into `menus`, so the caller must keep the vector in a variable for as long
// as it uses the menu; passing a temporary would leave the reference dangling. A missing name
// throws, which ends the test instead of handing back a made-up menu.
const Menu& named(const std::vector<Menu>& menus, std::string_view name) {
    for (const Menu& menu : menus) {
        if (menu.name == name) return menu;
    }
    throw std::runtime_error("no menu " + std::string(name));
}

TEST(ApplicationMenuTest, BuildsTheNineMenusOfANewWindow) {
    const std::vector<Menu> menus = application_menus(MenuState{});
    std::vector<std::string> names;
    for (const Menu& menu : menus) names.push_back(menu.name);
    // Order is checked here only, because the cases below look menus up by name and would pass in
    // any order.
    EXPECT_EQ(names, (std::vector<std::string>{"Penloft", "File", "Edit", "Format", "Takes",
                                               "Comments", "View", "Window", "Help"}));
    // One menu's title and the lines that described should give for it, separators included.
    struct Case {
        std::string_view menu;
        std::vector<std::string> items;
    };
    const Case cases[] = {
        {"Penloft",
         {"About Penloft penloft_app::About", "Check for Updates penloft_app::CheckForUpdates", "—",
          "Settings… penloft_settings::OpenSettings",
          "Open Settings File penloft_settings::OpenSettingsFile", "—",
          "Quit Penloft penloft_app::Quit"}},
        {"File",
         {"New Penloft penloft_app::NewPenloft", "—", "Open… penloft_app::Open",
          "Open Shared penloft_app::OpenShared", "—", "Close penloft_app::CloseWindow", "—",
          "Save penloft_app::Save", "Save As… penloft_app::SaveAs", "Rename… penloft_app::Rename",
          "—", "Share penloft_app::SharePenloft", "—", "▸ Export To", "▸ Export All To"}},
        {"Edit",
         {"Undo penloft::Undo role 4", "Redo penloft::Redo role 5", "—", "Cut penloft::Cut role 0",
          "Copy penloft::Copy role 1", "Copy as Markdown penloft_app::CopyMarkdown",
          "Paste penloft::Paste role 2", "—", "Select All penloft::SelectAll role 3", "—",
          "▸ Find", "Check Spelling While Typing penloft_app::ToggleSpellcheck ✓"}},
        {"Format",
         {"Emphasis penloft::ToggleEmphasis", "Strong penloft::ToggleStrong",
          "Underline penloft::ToggleUnderline", "Deleted penloft::ToggleDeleted", "—",
          "Bulleted List penloft::BulletedList", "Numbered List penloft::NumberedList",
          "Indent Item penloft::IndentItem", "Outdent Item penloft::OutdentItem", "—",
          "Paragraph penloft::SetHeading", "Heading 1 penloft::SetHeading",
          "Heading 2 penloft::SetHeading", "Heading 3 penloft::SetHeading",
          "Heading 4 penloft::SetHeading", "Heading 5 penloft::SetHeading",
          "Heading 6 penloft::SetHeading", "—", "Raise Heading penloft::RaiseHeading",
          "Lower Heading penloft::LowerHeading"}},
        {"Takes",
         {"Add Take penloft::Fork", "—", "Show Takes penloft::OpenAlternatives",
          "Next Take penloft::CycleNext", "Previous Take penloft::CyclePrevious",
          "Next Fork penloft::NextFork", "Previous Fork penloft::PreviousFork", "—",
          "Select Takes from Code… penloft_app::SelectTakesFromCode", "—",
          "Settle Take penloft::Collapse", "Delete Take penloft::DeleteAlternative", "—",
          "Leave Take penloft::Escape"}},
        {"Comments",
         {"Add Comment penloft::AddComment", "—", "Next Comment penloft::NextComment",
          "Previous Comment penloft::PreviousComment"}},
        {"View",
         {"Hide Outline penloft_app::ToggleOutline", "—", "Collapse All penloft_app::CollapseAll",
          "Expand All penloft_app::ExpandAll", "—", "Show History penloft_app::ToggleHistory",
          "Show Comments penloft_app::ToggleComments",
          "Show Export All penloft_app::ToggleExportAll"}},
        {"Window",
         {"New Window penloft_app::OpenAnotherWindow", "—", "Minimize penloft_app::Minimize",
          "Zoom penloft_app::Zoom"}},
        {"Help", {"Email Us… penloft_app::EmailUs", "Penloft Help penloft_app::OpenDocs"}},
    };
    // The title is printed on failure, since the lists alone don't say which menu they belong to.
    for (const Case& c : cases) EXPECT_EQ(described(named(menus, c.menu).items), c.items) << c.menu;

    // Position 10 counts the three separators before it: Undo is 0, Cut 3, Select All 8, the last
    // separator 9, then Find.
    const auto& find = named(menus, "Edit").items[10].items;
    EXPECT_EQ(described(find),
              (std::vector<std::string>{"Find… penloft_app::Find",
                                        "Find and Replace… penloft_app::FindAndReplace",
                                        "Find Next penloft_app::FindNext",
                                        "Find Previous penloft_app::FindPrevious",
                                        "Use Selection for Find penloft_app::UseSelectionForFind"}));
}

TEST(ApplicationMenuTest, ExportSubmenusShareLabelsAndDifferInTheAction) {
    const auto menus = application_menus(MenuState{});
    const Menu& file = named(menus, "File");
    // Export To and Export All To close the File menu at 13 and 14, with a separator at 12.
    const auto& to = file.items[13].items;
    const auto& all = file.items[14].items;
    // These stop the test if a submenu has fewer than three items, because the loop indexes both
    // up to 2.
    ASSERT_EQ(to.size(), 3u);
    ASSERT_EQ(all.size(), 3u);
    // Runs parallel to `labels`: index 2 pairs Docx with "Word (.docx)…", and so on for both
    // submenus.
    const ExportFormat order[] = {ExportFormat::Markdown, ExportFormat::PlainText,
                                  ExportFormat::Docx};
    const char* labels[] = {"Markdown…", "Text…", "Word (.docx)…"};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(to[i].label, labels[i]);
        EXPECT_EQ(all[i].label, labels[i]);
        // The labels are the same in both submenus, so only the action tells one document's export
        // from the other, and its argument tells the format.
        EXPECT_TRUE(to[i].action->equals(ExportTo(order[i]))) << i;
        EXPECT_TRUE(all[i].action->equals(ExportAll(order[i]))) << i;
    }
}

TEST(ApplicationMenuTest, HeadingItemsCarryTheirLevel) {
    const auto menus = application_menus(MenuState{});
    const Menu& format = named(menus, "Format");
    // Paragraph is level 0 and sits at 10, so a heading of level n is at 10 + n: Heading 3 is at
    // 13.
    EXPECT_TRUE(format.items[10].action->equals(canvas::actions::SetHeading(0)));
    EXPECT_TRUE(format.items[13].action->equals(canvas::actions::SetHeading(3)));
    EXPECT_EQ(format.items[13].label, "Heading 3");
}

TEST(ApplicationMenuTest, LabelsAndTicksFollowTheWindow) {
    // Each case names only the fields it changes; the rest of MenuState keeps its defaults, which
    // show the outline and tick spelling.
    struct Case {
        const char* what;
        MenuState state;
        std::vector<std::string> view;  // the four toggles' labels
        std::vector<bool> ticks;        // Format's six marks, then spelling
    };
    // Ticks of a default state: no mark at the caret, and the last entry, spelling, on.
    const std::vector<bool> none = {false, false, false, false, false, false, true};
    const Case cases[] = {
        {"comments open", {.side_pane = SidePane::Comments},
         {"Hide Outline", "Show History", "Hide Comments", "Show Export All"}, none},
        {"export all open", {.side_pane = SidePane::ExportAll},
         {"Hide Outline", "Show History", "Show Comments", "Hide Export All"}, none},
        {"outline closed, history open",
         {.outline_shown = false, .history_shown = true, .spellcheck = false},
         {"Show Outline", "Hide History", "Show Comments", "Show Export All"},
         {false, false, false, false, false, false, false}},
        {"emphasis in a numbered list",
         {.caret_format = {true, false, false, false, false, true}},
         {"Hide Outline", "Show History", "Show Comments", "Show Export All"},
         {true, false, false, false, false, true, true}},
    };
    for (const Case& c : cases) {
        const auto menus = application_menus(c.state);
        const Menu& view = named(menus, "View");
        // Positions 0, 5, 6 and 7 are the toggles; 2 and 3 are Collapse All and Expand All, whose
        // labels stay fixed, and 1 and 4 are separators.
        EXPECT_EQ((std::vector<std::string>{view.items[0].label, view.items[5].label,
                                            view.items[6].label, view.items[7].label}),
                  c.view)
            << c.what;
        const Menu& format = named(menus, "Format");
        std::vector<bool> ticks;
        // Skips 4, the separator between Deleted and Bulleted List. In the last case the first and
        // sixth flags of caret_format are set, which ticks items 0 and 6: Emphasis and Numbered
        // List.
        for (const size_t at : {0, 1, 2, 3, 5, 6}) ticks.push_back(format.items[at].checked);
        // Spelling lives in the Edit menu, right after the Find submenu, and goes last to match
        // the order of `ticks`.
        ticks.push_back(named(menus, "Edit").items[11].checked);
        EXPECT_EQ(ticks, c.ticks) << c.what;
    }
}

}  // namespace PENLOFT_FILE_LOCAL
}  // namespace penloft::app::menus
