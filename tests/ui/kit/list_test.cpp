#include "ui/kit/list.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kit_fixture.h"
#include "ui/kit/select.h"
#include "ui/kit/string_list.h"

namespace ui::testing {
namespace {

class ListTest : public KitTest {
protected:
    void make(bool searchable) {
        list = List::make(app(),
                          std::make_unique<StringListDelegate>(
                              std::vector<std::string>{"Apple", "Banana", "Cherry"}),
                          searchable);
        list->update(app(), [](List& l, Context<List>&) { l.delegate().set_selected_index(0); });
        subscriptions.push_back(app().subscribe<ListSelected>(
            *list, [this](const Entity<List>&, const ListSelected& e, App&) {
                heard.push_back("selected " + std::to_string(e.index));
            }));
        subscriptions.push_back(app().subscribe<ListConfirmed>(
            *list, [this](const Entity<List>&, const ListConfirmed& e, App&) {
                heard.push_back("confirmed " + std::to_string(e.index));
            }));
        subscriptions.push_back(
            app().subscribe<ListCancelled>(*list, [this](const Entity<List>&, const ListCancelled&,
                                                         App&) { heard.push_back("cancelled"); }));
        draw([this](Window&, App&) {
            return AnyElement(div().w(Pixels{240}).child(AnyElement(*list)));
        });
        list->read(app()).focus_handle(app()).focus(window().focus());
        window().draw();
    }

    std::optional<Entity<List>> list;
    std::vector<Subscription> subscriptions;
    std::vector<std::string> heard;
};

TEST_F(ListTest, ArrowsMoveTheSelectionRoundAndEnterAndEscapeReport) {
    for (bool searchable : {true, false}) {
        heard.clear();
        make(searchable);
        press("up");
        press("down");
        press("down");
        press("down");
        press("enter");
        press("escape");
        EXPECT_EQ(heard, (std::vector<std::string>{"selected 2", "selected 0", "selected 1",
                                                   "selected 2", "confirmed 2", "cancelled"}))
            << (searchable ? "searchable" : "plain");
    }
}

TEST_F(ListTest, TypingFiltersTheRowsAndSelectsTheFirst) {
    make(true);
    EXPECT_EQ(painted_text(), "Search...|Apple|Banana|Cherry");
    press("down");
    type("a");
    type("n");
    EXPECT_EQ(painted_text(), "an|Banana");
    press("enter");
    EXPECT_EQ(heard,
              (std::vector<std::string>{"selected 1", "selected 0", "selected 0", "confirmed 0"}));
}

TEST_F(ListTest, NoMatchesShowsSoAndConfirmsNothing) {
    make(true);
    type("z");
    EXPECT_EQ(painted_text(), "z|No matches");
    heard.clear();
    press("down");
    press("enter");
    EXPECT_TRUE(heard.empty());
}

TEST_F(ListTest, ClickingARowSelectsAndConfirmsIt) {
    make(true);
    click_text("Cherry");
    EXPECT_EQ(heard, (std::vector<std::string>{"selected 2", "confirmed 2"}));
}

class SelectTest : public KitTest {
protected:
    SelectTest() {
        state.emplace(SelectState::make(app(), {"Serif", "Sans", "Mono"}));
        changed = app().subscribe<SelectChanged>(
            *state, [this](const Entity<SelectState>&, const SelectChanged& e, App&) {
                chosen.push_back(e.index);
            });
        draw([this](Window&, App&) {
            return AnyElement(div().w(Pixels{200}).child(Select("font", *state)));
        });
        page.focus(window().focus());
    }

    std::optional<Entity<SelectState>> state;
    Subscription changed;
    std::vector<size_t> chosen;
    const FocusHandle page = FocusHandle::create();
};

TEST_F(SelectTest, ChoosingARowSetsTheFieldAndClosesTheList) {
    EXPECT_EQ(painted_text(), "Select...");
    click_text("Select...");
    EXPECT_EQ(painted_text(), "Select...|Search...|Serif|Sans|Mono");
    press("down");
    press("enter");
    EXPECT_EQ(chosen, (std::vector<size_t>{1}));
    EXPECT_EQ(painted_text(), "Sans");
    EXPECT_TRUE(page.is_focused(window().focus()));
}

TEST_F(SelectTest, ReopeningSelectsTheChosenRowAndEscapeKeepsTheChoice) {
    click_text("Select...");
    press("down");
    press("down");
    press("enter");
    click_text("Mono");
    press("escape");
    EXPECT_EQ(painted_text(), "Mono");
    click_text("Mono");
    // The list opens on the chosen row: Up moves to the one before it.
    press("up");
    press("enter");
    EXPECT_EQ(chosen, (std::vector<size_t>{2, 1}));
    EXPECT_EQ(painted_text(), "Sans");
}

TEST_F(SelectTest, SearchingNarrowsTheChoice) {
    click_text("Select...");
    for (const char* key : {"m", "o"}) {
        send(KeyDown{.key = key, .modifiers = {}, .text = key, .is_repeat = false});
        redraw_if_asked();
    }
    press("enter");
    EXPECT_EQ(chosen, (std::vector<size_t>{2}));
}

TEST_F(SelectTest, AChoiceOutsideTheItemsIsNoChoice) {
    auto odd = SelectState::make(app(), {"Serif", "Sans"}, 7);
    EXPECT_FALSE(odd.read(app()).selected_index().has_value());
    EXPECT_EQ(odd.read(app()).selected_label(app()), nullptr);
}

}  // namespace
}  // namespace ui::testing
