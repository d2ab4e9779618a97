// An input 200 pixels wide over a state with a placeholder, in a kit window, counting the state's
// events.
#pragma once

#include <functional>

#include "kit_fixture.h"
#include "ui/kit/input.h"
#include "ui/kit/input_state.h"

namespace ui::testing {

class InputTest : public KitTest {
protected:
    InputTest()
        : state(app().new_entity<InputState>([](Context<InputState>&) {
              InputState made;
              made.set_placeholder("Search");
              return made;
          })) {
        // Both subscriptions are kept in members, so they last as long as the counters they write
        // to.
        changed = app().subscribe<InputChanged>(
            state, [this](const Entity<InputState>&, const InputChanged&, App&) { ++changes; });
        entered = app().subscribe<InputEntered>(
            state, [this](const Entity<InputState>&, const InputEntered& chord, App&) {
                ++enters;
                last_enter = chord;
            });
        draw(
            [this](Window&, App&) { return AnyElement(div().w(Pixels{200}).child(Input(state))); });
    }

    const InputState& input() { return state.read(app()); }
    void focus() {
        // Focuses with a real press inside the input, which also moves the caret. A failed ASSERT
        // here returns from this helper only, and the test goes on.
        click_and_redraw({100, 14});
        ASSERT_TRUE(input().focus_handle().is_focused(window().focus()));
    }
    void edit(std::function<void(InputState&, Context<InputState>&)> f) {
        state.update(app(), f);
        // Draws the change, so that later presses and text lookups meet the new text.
        redraw_if_asked();
    }

    // Declared before the subscriptions, so it is made before them and destroyed after them.
    Entity<InputState> state;
    Subscription changed;
    Subscription entered;
    // Runs on for the whole test; compare it with an earlier value, not with zero.
    int changes = 0;
    int enters = 0;
    InputEntered last_enter;
};

}  // namespace ui::testing
