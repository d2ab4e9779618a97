/*
 * Drives the bar's menus, the menus of outline rows and the history map's menu with key and
 * pointer events, and checks that the chosen entry acts and where the keyboard is afterwards.
 * Choosing by keys counts presses from the shell's own menu model, while choosing by pointer finds
 * titles and rows in the accessible tree of the last frame. The tests built on a table of cases
 * open a fresh window per case, prepare it, choose an entry and then ask the case's predicate. The
 * walk over the whole bar instead keeps one window and intercepts the actions that would reach
 * outside it.
 */
#include <gtest/gtest.h>

#include <functional>

#include "penloft/app/actions/actions.h"
#include "penloft/app/history_pane/history_pane.h"
#include "penloft/app/outline/outline.h"
#include "tests/core/doc_builders.h"
#include "ui/kit/popup_menu.h"
#include "window_input_fixture.h"

namespace penloft::app::testing {
namespace PENLOFT_FILE_LOCAL {

using namespace core::test;

// The builder's setters change a menu in place; assigning one, which could move it onto
// itself and empty it, does not compile.
static_assert(!std::is_move_assignable_v<ui::PopupMenu>);
// This is a separate question from the one above: a type whose move assignment is deleted could
// still accept a named menu by copy assignment.
static_assert(!std::is_copy_assignable_v<ui::PopupMenu>);

// A heading, a paragraph with a choice point of two takes, a list and a last heading.
core::Document writing() {
    // The outline test builds row names from these ids: the text nodes 3, 5 and 20 for blocks, 13
    // for the list, 10 for the choice point, and 11 and 12 for its takes.
    return document(seq(1, {section(2, 1), text(3, "Arrival"),                  //
                            para(4), text(5, "We came by night."),              //
                            para(8), text(9, "Boats "),                         //
                            alt(10, {text(11, "rocked"), text(12, "swayed")}),  //
                            item(13, false, 1), text(14, "rope"),               //
                            section(19, 1), text(20, "Departure")}));
}

// Holds the two ways of choosing a bar entry. Their fatal assertions end only the helper, so a
// caller goes on to its own checks after a failure here.
class WindowMenusTest : public WindowInputTest {
protected:
    const canvas::document::DocumentView& view() { return shell().document_view().read(app()); }
    const core::Session& session() { return view().session(); }

    // Opens the bar's menu `title` and chooses `entry` with the keys: F10, Right to the menu,
    // Down to the entry, Enter.
    void choose_by_keys(std::string_view title, std::string_view entry,
                        std::string_view submenu = {}) {
        // The key presses are worked out from this model, so it has to agree with what the bar
        // shows.
        const std::vector<menus::Menu>& bar = shell().menus();
        press({Qt::Key_F10});
        size_t index = 0;
        // F10 opens the first menu and each Right the next, so the index keeps step with the
        // presses. A title that is not in the bar ends the walk through the exception at() throws
        // past the last menu.
        while (bar.at(index).name != title) {
            press({Qt::Key_Right});
            ++index;
        }
        ASSERT_EQ(shell().open_menu(), index) << title;
        const menus::Menu& menu = bar.at(index);
        // Without a submenu name the menu's own entries are tried first. When walk_to() finds
        // nothing it has pressed nothing, so the search can go on in the submenus with the menu
        // still as it opened.
        if (submenu.empty() && walk_to(menu.items, entry, 0)) {
            press({Qt::Key_Return});
            return;
        }
        for (const menus::MenuItem& item : menu.items) {
            if (item.kind != menus::MenuItem::Kind::Submenu) continue;
            // A named submenu is the only one searched, which tells apart entries that share a
            // label; without a name, the first submenu holding the entry is used.
            if (!submenu.empty() && item.label != submenu) continue;
            if (std::ranges::none_of(item.items,
                                     [&](const menus::MenuItem& in) { return in.label == entry; }))
                continue;
            ASSERT_TRUE(walk_to(menu.items, item.label, 0));
            press({Qt::Key_Right});
            // Right opens the submenu with its first row lit, hence the 1, whereas a menu opened
            // from the bar starts with no row lit.
            ASSERT_TRUE(walk_to(item.items, entry, 1));
            press({Qt::Key_Return});
            return;
        }
        FAIL() << "no entry " << entry << " in " << title;
    }
    // Presses Down until `entry` of `items` is lit; `first` of them is lit already (0 or 1).
    bool walk_to(const std::vector<menus::MenuItem>& items, std::string_view entry, int first) {
        // Starting at minus `first` leaves out the row that is lit already. For the third entry
        // the count ends at 3 presses in a bar menu and at 2 in a submenu, and for the first entry
        // of a submenu at 0.
        int downs = -first;
        for (const menus::MenuItem& item : items) {
            // Down passes over separators, so they must not be counted; it is expected to stop on
            // items of the other kinds.
            if (item.kind == menus::MenuItem::Kind::Separator) continue;
            ++downs;
            if (item.label != entry) continue;
            // The keys are pressed only once the entry is known to exist, and the first of several
            // equal labels wins.
            for (int down = 0; down < downs; ++down) press({Qt::Key_Down});
            return true;
        }
        return false;
    }

    // Opens the bar with the menu button, points at the title `title`, which opens its menu,
    // and clicks `entry`.
    void choose_by_pointer(std::string_view title, std::string_view entry) {
        // The titles can be pointed at only once the bar is showing, so nothing after this makes
        // sense if the button is missing.
        ASSERT_TRUE(click(ui::AccessRole::button, "application-menu"));
        const ui::AccessNode* trigger = find(ui::AccessRole::button, title);
        ASSERT_NE(trigger, nullptr) << title;
        move_to(middle(trigger->bounds));
        const ui::AccessNode* row = find(ui::AccessRole::menu_item, entry);
        ASSERT_NE(row, nullptr) << entry << " in " << title;
        move_to(middle(row->bounds));
        // Looked up again instead of read through `row`, because moving the pointer drew another
        // frame and the lit state belongs to that frame's tree.
        EXPECT_TRUE(find(ui::AccessRole::menu_item, entry)->accessible.state.selected)
            << "the entry under the pointer is lit";
        click(ui::AccessRole::menu_item, entry);
    }
};

TEST_F(WindowMenusTest, BarMenuEntriesActOnTheTextByKeysAndByThePointer) {
    struct Case {
        std::string_view menu;
        std::string_view entry;
        std::function<void()> before;
        std::function<bool()> done;
    };
    const auto hello = [this] { type_keys("hello"); };
    // Strong and Add Take get a selection to act on; the other preparation leaves just a caret
    // after the word.
    const auto all = [this] {
        type_keys("hello");
        press(ctrl(Qt::Key_A));
    };
    const Case cases[] = {
        {"Edit", "Undo", hello, [this] { return text() != "hello"; }},
        {"Edit", "Select All", hello, [this] { return view().has_selection(); }},
        {"Edit", "Paste",
         [this] {
             // End drops the selection after the copy, so the paste adds to the word and gives
             // "hellohello". With the word still selected, the paste would replace it and leave
             // "hello".
             type_keys("hello");
             press(ctrl(Qt::Key_A));
             press(ctrl(Qt::Key_C));
             press({Qt::Key_End});
         },
         [this] { return text() == "hellohello"; }},
        {"Format", "Heading 3", hello,
         [this] { return session().heading_level_at_caret() == 3; }},
        {"Format", "Bulleted List", hello,
         [this] { return session().list_at_caret().has_value(); }},
        {"Format", "Strong", all,
         [this] { return !session().marks_at_caret().empty(); }},
        {"Takes", "Add Take", all,
         [this] { return session().alt_at_caret().has_value(); }},
    };
    // The two routes share one table, so an entry must give the same result whether it was chosen
    // by keys or by pointer.
    for (const bool by_keys : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.menu) + " ▸ " + std::string(c.entry) +
                         (by_keys ? " by the keys" : " by the pointer"));
            show(shared::document::OpenDocument::new_untitled(1));
            // The page must have the keyboard beforehand; the check after the choice then shows
            // that the menu gave it back.
            ASSERT_TRUE(document_has_keyboard());
            c.before();
            if (by_keys) {
                choose_by_keys(c.menu, c.entry);
            } else {
                choose_by_pointer(c.menu, c.entry);
            }
            EXPECT_EQ(shell().open_menu(), std::nullopt);
            EXPECT_TRUE(c.done());
            EXPECT_TRUE(document_has_keyboard());
        }
    }
}

TEST_F(WindowMenusTest, AnEntryThatGivesTheKeyboardToAPaneLeavesItThere) {
    struct Case {
        std::string_view menu;
        std::string_view entry;
        std::string_view submenu;
        shell::KeyboardHolder holder;
    };
    const Case cases[] = {
        {"Comments", "Add Comment", {}, shell::KeyboardHolder::Comments},
        {"Edit", "Find…", "Find", shell::KeyboardHolder::FindBar},
    };
    for (const bool by_keys : {true, false}) {
        for (const Case& c : cases) {
            // choose_by_pointer() does not open submenus, so a case that needs one runs by keys
            // only. The two cases thus make three runs.
            if (!by_keys && !c.submenu.empty()) continue;
            SCOPED_TRACE(std::string(c.menu) + " ▸ " + std::string(c.entry) +
                         (by_keys ? " by the keys" : " by the pointer"));
            show(shared::document::OpenDocument::new_untitled(1));
            type_keys("hello");
            press(ctrl(Qt::Key_A));
            if (by_keys) {
                choose_by_keys(c.menu, c.entry, c.submenu);
            } else {
                choose_by_pointer(c.menu, c.entry);
            }
            frame();
            EXPECT_EQ(shell().keyboard_holder(window(), app()), c.holder);
            // The word is still selected, so an x that reached the page would replace it and leave
            // "x" instead of "hello".
            type_keys("x");
            EXPECT_EQ(text(), "hello") << "the key went to the pane, not the text";
        }
    }
}

TEST_F(WindowMenusTest, EveryEntryOfTheBarReachesItsListenerAndLeavesTheKeyboardInTheWindow) {
    // What would leave the window (a dialog, another window, the desktop, the network) is only
    // heard; the rest acts on the window.
    std::vector<std::string> heard;
    const auto only_heard = [&]<class A>() {
        app().on_action<A>([&heard](const A& action, ui::DispatchContext& dispatch) {
            // Capture comes before the listeners that would carry the action out, so stopping it
            // here records the name and keeps the effect from happening.
            if (dispatch.phase() != ui::DispatchPhase::Capture) return;
            heard.emplace_back(action.name());
            dispatch.stop_propagation();
        });
    };
    // The action type appears in no argument and cannot be deduced, so each call has to name the
    // call operator with its type.
    only_heard.template operator()<About>();
    only_heard.template operator()<CheckForUpdates>();
    only_heard.template operator()<::penloft::settings::OpenSettings>();
    only_heard.template operator()<::penloft::settings::OpenSettingsFile>();
    only_heard.template operator()<Quit>();
    only_heard.template operator()<NewPenloft>();
    only_heard.template operator()<Open>();
    only_heard.template operator()<OpenShared>();
    only_heard.template operator()<CloseWindow>();
    only_heard.template operator()<Save>();
    only_heard.template operator()<SaveAs>();
    only_heard.template operator()<SharePenloft>();
    only_heard.template operator()<ExportTo>();
    only_heard.template operator()<ExportAll>();
    only_heard.template operator()<SelectTakesFromCode>();
    only_heard.template operator()<OpenAnotherWindow>();
    only_heard.template operator()<Minimize>();
    only_heard.template operator()<Zoom>();
    only_heard.template operator()<EmailUs>();
    only_heard.template operator()<OpenDocs>();
    only_heard.template operator()<ToggleSpellcheck>();

    show(shared::document::OpenDocument::from_document(writing(), 1));
    // A copy, because the loops below hold references to its menus and items while the chosen
    // entries act on the shell. A shell that rebuilt its menus meanwhile would otherwise leave
    // those references dangling.
    const std::vector<menus::Menu> bar = shell().menus();
    size_t entries = 0;
    const auto each = [&](const menus::Menu& menu, const menus::MenuItem& item,
                           std::string_view submenu) {
        SCOPED_TRACE(menu.name + " ▸ " + item.label);
        ++entries;
        // Whether the list grew tells the two kinds of entry apart: an intercepted one must have
        // added its own action's name last, and any other is judged by where the keyboard is.
        const size_t heard_before = heard.size();
        choose_by_keys(menu.name, item.label, submenu);
        EXPECT_EQ(shell().open_menu(), std::nullopt);
        if (heard.size() > heard_before) {
            EXPECT_EQ(heard.back(), item.action->name());
        } else {
            // The keyboard is where the entry left it, on something the window shows, and
            // never on the menu that has closed.
            EXPECT_FALSE(
                window().drawn_dispatch_tree().focus_path(window().focus().focused()).empty());
        }
        // One window serves the whole walk, so Escape and FocusPenloft follow each entry before
        // the next one opens the bar again.
        press({Qt::Key_Escape});
        command(FocusPenloft{});
        frame();
    };
    for (const menus::Menu& menu : bar) {
        for (const menus::MenuItem& item : menu.items) {
            if (item.kind == menus::MenuItem::Kind::Action) each(menu, item, {});
            if (item.kind != menus::MenuItem::Kind::Submenu) continue;
            // Items of a submenu are not filtered by kind, so this counts on submenus that hold
            // plain actions, without separators or further submenus.
            for (const menus::MenuItem& inner : item.items) each(menu, inner, item.label);
        }
    }
    // Without a lower bound, an empty or much shortened bar would pass with hardly an entry tried.
    EXPECT_GT(entries, 60u);
}

TEST_F(WindowMenusTest, EachOutlineRowOffersItsMenuWhoseEntriesAct) {
    struct Case {
        std::string row;
        std::vector<std::string> entries;
        std::string chosen;
        std::function<bool()> done;
    };
    // Returns a predicate to be run after the entry has acted; it keeps its own copy of the word,
    // since the argument is gone by then.
    const auto text_lacks = [this](std::string gone) {
        return [this, gone] { return text().find(gone) == std::string::npos; };
    };
    // True only when a name field is open and also has the keyboard, so a field that appears
    // without focus fails the case.
    const auto naming = [this] {
        const auto& field = shell().outline()->read(app()).naming();
        return field && field->field.read(app()).focus_handle().is_focused(window().focus());
    };
    // The prefix of a row's name goes with the kind of node: "block-" takes the id of the
    // heading's or paragraph's text and not of its opening node, "list-" the item, "variant-" the
    // choice point and "alternative-" a take.
    const Case cases[] = {
        {"block-" + id(3).to_string(),
         {"Fork Heading", "Move Cursor", "Delete Section"},
         "Move Cursor",
         [this] { return session().heading_level_at_caret() == 1; }},
        {"block-" + id(5).to_string(),
         {"Fork Paragraph", "Move Cursor", "Delete Paragraph"},
         "Delete Paragraph",
         text_lacks("night")},
        {"list-" + id(13).to_string(), {"Move Cursor", "Delete List"}, "Move Cursor",
         [this] { return session().list_at_caret().has_value(); }},
        {"block-" + id(20).to_string(),
         {"Fork Heading", "Move Cursor", "Delete Section"},
         "Fork Heading",
         [this] { return session().alt_at_caret().has_value(); }},
        {"variant-" + id(10).to_string(),
         {"Add Take", "Name Takes…", "Move Cursor"},
         "Add Take",
         [this] { return session().alt_at_caret().has_value(); }},
        {"variant-" + id(10).to_string(), {"Add Take", "Name Takes…", "Move Cursor"},
         "Name Takes…", naming},
        {"alternative-" + id(12).to_string(),
         {"Select", "Name Take…", "Delete Take"},
         "Select",
         [this] { return text().find("swayed") != std::string::npos; }},
        {"alternative-" + id(12).to_string(), {"Select", "Name Take…", "Delete Take"},
         "Name Take…", naming},
        {"alternative-" + id(11).to_string(), {"Select", "Name Take…", "Delete Take"},
         "Delete Take", text_lacks("rocked")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row + " ▸ " + c.chosen);
        // Several entries delete or fork something, so each case starts again from an untouched
        // document.
        show(shared::document::OpenDocument::from_document(writing(), 1));
        // Rows nested under others have to be drawn before middle_of() can give a point to click.
        command(ExpandAll{});
        frame();
        const auto at = middle_of(c.row);
        ASSERT_TRUE(at);
        click_at(*at, Qt::RightButton);
        // The whole list is compared, so a missing, added or reordered entry fails here.
        EXPECT_EQ(menu_entries(), c.entries);
        ASSERT_TRUE(click(ui::AccessRole::menu_item, c.chosen));
        EXPECT_TRUE(menu_entries().empty());
        EXPECT_TRUE(c.done());
    }
}

TEST_F(WindowMenusTest, TheHistoryMapOffersItsMenuOnAFrameWhoseEntriesAct) {
    struct Case {
        std::string chosen;
        std::function<bool()> done;
    };
    // As for the outline, the field must both exist and hold the keyboard.
    const auto naming = [this] {
        const auto& field = shell().history_pane().read(app()).naming();
        return field && field->input.read(app()).focus_handle().is_focused(window().focus());
    };
    const Case cases[] = {{"Add a checkpoint…", naming}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen);
        show(shared::document::OpenDocument::new_untitled(1));
        type_keys("one");
        command(ToggleHistory{});
        frame();
        frame();
        const history_pane::DrawnGraph graph =
            shell().history_pane().read(app()).map_snapshot();
        // The marker may be absent, and its position is needed for the click below.
        ASSERT_TRUE(graph.marker);
        // The marker's place is relative to the graph, so the graph's origin is added to get a
        // point in the window: an origin of (600, 80) and a marker at (40, 30) give (640, 110).
        click_at({graph.bounds.origin.x + graph.marker->x, graph.bounds.origin.y + graph.marker->y},
                 Qt::RightButton);
        const std::vector<std::string> entries = menu_entries();
        ASSERT_FALSE(entries.empty()) << "the menu has its entries";
        // Only the chosen entry has to be there; unlike the outline test, this one leaves the rest
        // of the menu open.
        EXPECT_NE(std::ranges::find(entries, c.chosen), entries.end());
        ASSERT_TRUE(click(ui::AccessRole::menu_item, c.chosen));
        EXPECT_TRUE(c.done());
    }
}

}  // namespace PENLOFT_FILE_LOCAL
}  // namespace penloft::app::testing
