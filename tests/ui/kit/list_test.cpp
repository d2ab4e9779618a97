/*
 * Checks a list and the select field built on it, over string rows, through keys, clicks and the
 * wheel. ListTest::make() builds a list, records its events as strings in heard, draws it and
 * gives it the keyboard; the tests then compare those strings and the painted rows. Long lists
 * show that a screenful is painted and that the selection stays in view. The select tests work the
 * same way, with the chosen indices collected from SelectChanged.
 */
#include "ui/kit/list.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kit_fixture.h"
#include "ui/kit/select.h"
#include "ui/kit/string_list.h"

namespace ui::testing {
namespace PENLOFT_FILE_LOCAL {

class ListTest : public KitTest {
protected:
    // Builds the list in an order that matters: the height is set before the first frame, and row
    // 0 is selected before the subscriptions exist, so that this first selection is not heard. A
    // second call in one test replaces the list and adds its subscriptions to those already held,
    // so heard has to be cleared by the caller.
    void make(bool searchable, std::vector<std::string> items = {"Apple", "Banana", "Cherry"},
              std::optional<float> max_height = std::nullopt) {
        list =
            List::make(app(), std::make_unique<StringListDelegate>(std::move(items)), searchable);
        if (max_height) {
            list->update(app(), [&](List& l, Context<List>&) { l.set_max_height(*max_height); });
        }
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
        // The frame drawn above was made before the list had the focus; this one includes it
        // before the first key is sent.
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
        // From row 0, Up wraps to 2, the first Down wraps back to 0, and two more reach 2, which
        // Enter confirms. Escape then reports without changing the selection.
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
    // Down selects row 1, then each typed letter selects row 0 of the rows left, and reports it
    // even when the index was 0 before. The indices count the filtered rows: "confirmed 0" is
    // Banana, which is row 1 of the full list.
    EXPECT_EQ(heard,
              (std::vector<std::string>{"selected 1", "selected 0", "selected 0", "confirmed 0"}));
}

TEST_F(ListTest, NoMatchesShowsSoAndConfirmsNothing) {
    make(true);
    type("z");
    EXPECT_EQ(painted_text(), "z|No matches");
    // Drops what typing may have reported, so the check below covers the two keys alone.
    heard.clear();
    press("down");
    press("enter");
    EXPECT_TRUE(heard.empty());
}

TEST_F(ListTest, ClickingARowSelectsAndConfirmsIt) {
    make(true);
    click_text("Cherry");
    // The selection is reported before the confirmation.
    EXPECT_EQ(heard, (std::vector<std::string>{"selected 2", "confirmed 2"}));
}

// "Row 0" to "Row 9999".
std::vector<std::string> long_list() {
    std::vector<std::string> rows;
    for (int index = 0; index < 10'000; ++index)
        rows.push_back("Row " + std::to_string(index));
    return rows;
}

// The painted texts of the rows, in painting order.
std::vector<std::string> painted_rows(const std::string& painted) {
    std::vector<std::string> rows;
    size_t at = 0;
    while ((at = painted.find("Row ", at)) != std::string::npos) {
        const size_t end = painted.find('|', at);
        // The last run has no bar after it, so npos is passed on as the length and takes the rest.
        // For "9|Row 9|Row 19" the result is "Row 9" and "Row 19"; the search line is left out
        // because it does not contain "Row ".
        rows.push_back(painted.substr(at, end == std::string::npos ? end : end - at));
        // Steps past the "Row " just found, or find() would return the same place for ever.
        at += 4;
    }
    return rows;
}

TEST_F(ListTest, KeysKeepTheSelectedRowOfALongListInView) {
    make(true, long_list(), 200);
    const auto first_screen = painted_rows(painted_text());
    ASSERT_FALSE(first_screen.empty());
    EXPECT_EQ(first_screen.front(), "Row 0");
    // Only a screenful of the ten thousand is drawn.
    EXPECT_LT(first_screen.size(), 12u);

    // Wraps from the first row to the last, so the view has to jump to the end of the list, and
    // the next Down has to bring it back to exactly the first screen.
    press("up");
    EXPECT_EQ(painted_rows(painted_text()).back(), "Row 9999");
    press("down");
    EXPECT_EQ(painted_rows(painted_text()), first_screen);
    for (int step = 0; step < 25; ++step)
        press("down");
    // The selection went below the first screen, which followed it down.
    const auto followed = painted_rows(painted_text());
    // Painted once: the row is in view and not drawn a second time.
    EXPECT_EQ(std::ranges::count(followed, "Row 25"), 1);
    EXPECT_EQ(std::ranges::count(followed, "Row 0"), 0);
    press("enter");
    EXPECT_EQ(heard.back(), "confirmed 25");

    // A search starts again from the top.
    type("9");
    // The list was scrolled down to row 25 before the search; the first match is at the top again.
    EXPECT_EQ(painted_rows(painted_text()).front(), "Row 9");
}

TEST_F(ListTest, TheWheelScrollsALongListAndClicksReachTheRowsItShows) {
    make(false, long_list(), 200);
    // The wheel event needs a position over the list, and a painted row gives one.
    const auto over_rows = text_at("Row 1");
    ASSERT_TRUE(over_rows.has_value());
    send(Wheel{
        .position = *over_rows, .delta = {.in_pixels = true, .x = 0, .y = -1000}, .modifiers = {}});
    redraw_if_asked();
    const auto shown = painted_rows(painted_text());
    ASSERT_FALSE(shown.empty());
    // 1,000 px down, past the 4 px above the first row, is 35 rows and a half.
    EXPECT_EQ(shown.front(), "Row 35");
    heard.clear();
    click_text("Row 40");
    // The index is the row's place in the whole list, not on the screen.
    EXPECT_EQ(heard, (std::vector<std::string>{"selected 40", "confirmed 40"}));
    // The keys go on from the clicked row, and the list stays where it is.
    press("down");
    EXPECT_EQ(heard.back(), "selected 41");
    // Row 41 was already in view, so selecting it must not move the list.
    EXPECT_EQ(painted_rows(painted_text()).front(), "Row 35");
}

TEST_F(ListTest, AListShorterThanItsViewNeitherScrollsNorHidesARow) {
    make(false);
    const auto apple = text_at("Apple");
    ASSERT_TRUE(apple.has_value());
    send(Wheel{
        .position = *apple, .delta = {.in_pixels = true, .x = 0, .y = -200}, .modifiers = {}});
    redraw_if_asked();
    // The same point as before the wheel: the rows have not moved at all.
    EXPECT_EQ(text_at("Apple"), apple);
    EXPECT_EQ(painted_text(), "Apple|Banana|Cherry");
    click_text("Banana");
    EXPECT_EQ(heard, (std::vector<std::string>{"selected 1", "confirmed 1"}));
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
        // Gives the keyboard to a handle that is not the field's, so the tests can tell that a
        // press on the field took it away.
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
    // With nothing chosen yet the list opens on row 0, so one Down reaches "Sans".
    EXPECT_EQ(chosen, (std::vector<size_t>{1}));
    EXPECT_EQ(painted_text(), "Sans");
    // The press gave the field the keyboard, and it comes back there.
    EXPECT_FALSE(page.is_focused(window().focus()));
    EXPECT_TRUE(focus_ring().has_value());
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
    // The first visit moves down twice to 2. Escape on the second adds nothing, and the third
    // starts from 2, so Up gives 1.
    EXPECT_EQ(chosen, (std::vector<size_t>{2, 1}));
    EXPECT_EQ(painted_text(), "Sans");
}

TEST_F(SelectTest, TheFieldTakesTheKeyboardThroughItsHandleAndDownOpensTheList) {
    state->read(app()).field_focus().focus(window().focus());
    window().draw();
    EXPECT_TRUE(focus_ring().has_value());
    press("down");
    EXPECT_EQ(painted_text(), "Select...|Search...|Serif|Sans|Mono");
    // The first Down was used up by opening the list; this one goes to the list and moves from row
    // 0 to 1.
    press("down");
    press("enter");
    EXPECT_EQ(chosen, (std::vector<size_t>{1}));
    // The list had the keyboard while it was open, and choosing a row hands it back to the field.
    EXPECT_TRUE(state->read(app()).field_focus().is_focused(window().focus()));
    // Space opens it as a button's press would.
    press("space");
    EXPECT_TRUE(state->read(app()).is_open());
}

TEST_F(SelectTest, SearchingNarrowsTheChoice) {
    click_text("Select...");
    for (const char* key : {"m", "o"}) {
        send(KeyDown{.key = key, .modifiers = {}, .text = key, .is_repeat = false});
        redraw_if_asked();
    }
    press("enter");
    // "Mono" is the sole match and so row 0 of the filtered list, yet the choice is reported as
    // its index among all the items, 2.
    EXPECT_EQ(chosen, (std::vector<size_t>{2}));
}

using LongSelectTest = KitTest;

// Runs on the plain kit fixture under another name, without the three-row field that SelectTest
// draws in its constructor.
TEST_F(LongSelectTest, OpeningShowsTheChosenOneOfAThousand) {
    std::vector<std::string> fonts;
    for (int index = 0; index < 1'000; ++index)
        fonts.push_back("Font " + std::to_string(index));
    auto state = SelectState::make(app(), std::move(fonts), 700);
    std::vector<size_t> chosen;
    auto changed = app().subscribe<SelectChanged>(
        state, [&](const Entity<SelectState>&, const SelectChanged& e, App&) {
            chosen.push_back(e.index);
        });
    // Short enough for the open list to fit the window.
    state.read(app()).list().update(app(),
                                    [](List& list, Context<List>&) { list.set_max_height(150); });
    draw([&](Window&, App&) {
        return AnyElement(div().w(Pixels{200}).child(Select("font", state)));
    });
    click_text("Font 700");
    const std::string painted = painted_text();
    // The field itself paints "Font 700", so that text alone would prove nothing; the row before
    // it shows that the list is open around the choice.
    EXPECT_NE(painted.find("|Font 699|Font 700"), std::string::npos) << painted;
    EXPECT_EQ(painted.find("Font 0|"), std::string::npos) << painted;
    press("down");
    press("enter");
    // Down goes on from the chosen row, 700, and not from the top.
    EXPECT_EQ(chosen, (std::vector<size_t>{701}));
}

TEST_F(SelectTest, AChoiceOutsideTheItemsIsNoChoice) {
    auto odd = SelectState::make(app(), {"Serif", "Sans"}, 7);
    // With two items the valid indices are 0 and 1, so 7 is dropped instead of kept or clamped,
    // and the label is a null pointer that a caller has to check.
    EXPECT_FALSE(odd.read(app()).selected_index().has_value());
    EXPECT_EQ(odd.read(app()).selected_label(app()), nullptr);
}

}  // namespace
}  // namespace ui::testing
