/*
 * Builds the window's menus as plain values from a MenuState. application_menus writes the menus
 * in order, and small helpers make the entries: item for an action, separator for a dividing line,
 * submenu for a nested list, with formats and format_menu filling the parts that repeat or follow
 * the caret. The state affects only check marks and the Show or Hide wording; which entries exist
 * and where they stand is the same for every state. Nothing is stored between calls, so a changed
 * state shows only after the menus are built again.
 */
#include "penloft/app/menus/application_menu.h"

#include <string_view>
#include <utility>

#include "penloft/app/actions/actions.h"
#include "penloft/canvas/actions/actions.h"

namespace penloft::app::menus {
namespace {

namespace view = canvas::actions;

// The action is cloned, so callers can pass a temporary. It is held by a shared_ptr because the
// braced lists below copy their items into the vectors, and the copies then share one clone.
// `role` and `checked` default to a plain, unticked entry.
MenuItem item(std::string label, const ui::Action& action, EditRole role = EditRole::None,
              bool checked = false) {
    return MenuItem{.kind = MenuItem::Kind::Action,
                    .label = std::move(label),
                    .action = std::shared_ptr<const ui::Action>(action.boxed_clone()),
                    .role = role,
                    .checked = checked,
                    .items = {}};
}

// A default MenuItem is already a separator: its kind starts as Separator, with no label and no
// action. Changing that default would change every dividing line in the menus.
MenuItem separator() { return MenuItem{}; }

// A submenu carries no action of its own; only the items inside it can be dispatched.
MenuItem submenu(std::string name, std::vector<MenuItem> items) {
    return MenuItem{.kind = MenuItem::Kind::Submenu,
                    .label = std::move(name),
                    .action = nullptr,
                    .role = EditRole::None,
                    .checked = false,
                    .items = std::move(items)};
}

// One item per export format, in format order, under one set of labels.
template <class A>
std::vector<MenuItem> formats() {
    // `A` must be constructible from an ExportFormat. ExportTo and ExportAll both are, which lets
    // the two export submenus differ in nothing but the action they dispatch.
    return {item("Markdown…", A(ExportFormat::Markdown)), item("Text…", A(ExportFormat::PlainText)),
            item("Word (.docx)…", A(ExportFormat::Docx))};
}

// The label says what choosing the item will do, not how things stand: an open outline gives "Hide
// Outline", a closed one "Show Outline".
std::string shown(bool shown_now, std::string_view pane) {
    return std::string(shown_now ? "Hide " : "Show ") + std::string(pane);
}

// The indexes into `caret` follow the order fixed by MenuState::caret_format: 0 to 3 are the four
// marks, 4 the bulleted list and 5 the numbered one. With only caret[1] and caret[4] set, Strong
// and Bulleted List are ticked. The paragraph and heading items are never ticked, as the state
// holds no heading level.
Menu format_menu(const MenuState& state) {
    const auto& caret = state.caret_format;
    Menu menu{.name = "Format",
              .items = {
                  item("Emphasis", view::ToggleEmphasis{}, EditRole::None, caret[0]),
                  item("Strong", view::ToggleStrong{}, EditRole::None, caret[1]),
                  item("Underline", view::ToggleUnderline{}, EditRole::None, caret[2]),
                  item("Deleted", view::ToggleDeleted{}, EditRole::None, caret[3]),
                  separator(),
                  item("Bulleted List", view::BulletedList{}, EditRole::None, caret[4]),
                  item("Numbered List", view::NumberedList{}, EditRole::None, caret[5]),
                  item("Indent Item", view::IndentItem{}),
                  item("Outdent Item", view::OutdentItem{}),
                  separator(),
                  item("Paragraph", view::SetHeading(0)),
              }};
    // Level 0 is the Paragraph item above, so the loop starts at 1 and adds "Heading 1" to
    // "Heading 6". std::to_string takes the uint8_t as an int and so writes a digit, not a
    // character.
    for (uint8_t level = 1; level <= 6; ++level) {
        menu.items.push_back(item("Heading " + std::to_string(level), view::SetHeading(level)));
    }
    // Added after the loop so that these items stand below the headings.
    menu.items.push_back(separator());
    menu.items.push_back(item("Raise Heading", view::RaiseHeading{}));
    menu.items.push_back(item("Lower Heading", view::LowerHeading{}));
    return menu;
}

}  // namespace

// The order of the push_back calls is the order of the menus. Actions written with view:: belong
// to the document view; the others are the application's own or its settings'.
std::vector<Menu> application_menus(const MenuState& state) {
    std::vector<Menu> menus;
    menus.push_back({.name = "Penloft",
                     .items = {item("About Penloft", About{}),
                               item("Check for Updates", CheckForUpdates{}), separator(),
                               item("Settings…", settings::OpenSettings{}),
                               item("Open Settings File", settings::OpenSettingsFile{}),
                               separator(), item("Quit Penloft", Quit{})}});
    // Both export submenus take their labels and order from formats(), so a new format is added
    // there once.
    menus.push_back({.name = "File",
                     .items = {item("New Penloft", NewPenloft{}), separator(),
                               item("Open…", Open{}), item("Open Shared", OpenShared{}),
                               separator(), item("Close", CloseWindow{}), separator(),
                               item("Save", Save{}), item("Save As…", SaveAs{}),
                               item("Rename…", Rename{}), separator(),
                               item("Share", SharePenloft{}), separator(),
                               submenu("Export To", formats<ExportTo>()),
                               submenu("Export All To", formats<ExportAll>())}});
    // Undo, Redo, Cut, Copy, Paste and Select All carry the matching edit role, while Copy as
    // Markdown has none, so it is not taken for the plain Copy. The spelling item shows its state
    // by a tick under a fixed label, unlike the panes in the View menu, whose wording changes.
    menus.push_back(
        {.name = "Edit",
         .items = {item("Undo", view::Undo{}, EditRole::Undo),
                   item("Redo", view::Redo{}, EditRole::Redo), separator(),
                   item("Cut", view::Cut{}, EditRole::Cut),
                   item("Copy", view::Copy{}, EditRole::Copy),
                   item("Copy as Markdown", CopyMarkdown{}),
                   item("Paste", view::Paste{}, EditRole::Paste), separator(),
                   item("Select All", view::SelectAll{}, EditRole::SelectAll), separator(),
                   submenu("Find", {item("Find…", Find{}),
                                    item("Find and Replace…", FindAndReplace{}),
                                    item("Find Next", FindNext{}),
                                    item("Find Previous", FindPrevious{}),
                                    item("Use Selection for Find", UseSelectionForFind{})}),
                   item("Check Spelling While Typing", ToggleSpellcheck{}, EditRole::None,
                        state.spellcheck)}});
    menus.push_back(format_menu(state));
    menus.push_back({.name = "Takes",
                     .items = {item("Add Take", view::Fork{}), separator(),
                               item("Show Takes", view::OpenAlternatives{}),
                               item("Next Take", view::CycleNext{}),
                               item("Previous Take", view::CyclePrevious{}),
                               item("Next Fork", view::NextFork{}),
                               item("Previous Fork", view::PreviousFork{}), separator(),
                               item("Select Takes from Code…", SelectTakesFromCode{}), separator(),
                               item("Settle Take", view::Collapse{}),
                               item("Delete Take", view::DeleteAlternative{}), separator(),
                               item("Leave Take", view::Escape{})}});
    menus.push_back({.name = "Comments",
                     .items = {item("Add Comment", view::AddComment{}), separator(),
                               item("Next Comment", view::NextComment{}),
                               item("Previous Comment", view::PreviousComment{})}});
    // Comments and Export All are both read from the single side_pane value, so at most one of
    // them says "Hide". With SidePane::Comments the labels are "Hide Comments" and "Show Export
    // All"; with Hidden both say "Show". The outline and the history have flags of their own and
    // can be open together with either.
    menus.push_back(
        {.name = "View",
         .items = {item(shown(state.outline_shown, "Outline"), ToggleOutline{}), separator(),
                   item("Collapse All", CollapseAll{}), item("Expand All", ExpandAll{}),
                   separator(), item(shown(state.history_shown, "History"), ToggleHistory{}),
                   item(shown(state.side_pane == SidePane::Comments, "Comments"),
                        ToggleComments{}),
                   item(shown(state.side_pane == SidePane::ExportAll, "Export All"),
                        ToggleExportAll{})}});
    // New Window dispatches OpenAnotherWindow, a different action from the File menu's New
    // Penloft.
    menus.push_back({.name = "Window",
                     .items = {item("New Window", OpenAnotherWindow{}), separator(),
                               item("Minimize", Minimize{}), item("Zoom", Zoom{})}});
    menus.push_back({.name = "Help",
                     .items = {item("Email Us…", EmailUs{}), item("Penloft Help", OpenDocs{})}});
    return menus;
}

}  // namespace penloft::app::menus
