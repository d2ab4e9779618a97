/*
 * Builds the element tree of a one-line text field over an InputState and routes its actions and
 * mouse events back into that state. Keys arrive as actions and mouse positions as pixels, which
 * the helpers turn into byte offsets using the line layout the state holds from its last drawing.
 * The handlers do not edit text themselves: they call the state's methods inside an update, and
 * render observes the state so that the resulting notification redraws the window. Children are
 * added in the order they are laid out, so the optional icon comes before the text.
 */
#include "ui/kit/input.h"

#include "ui/element/svg.h"
#include "ui/kit/actions.h"
#include "ui/kit/control_focus.h"
#include "ui/kit/input_actions.h"
#include "ui/kit/input_text.h"
#include "ui/kit/theme.h"
#include "ui/window/platform.h"

namespace ui {
namespace {

// Runs `edit(InputState&, Context<InputState>&)` on `state` when action A reaches the input.
template <class A, class F>
void on_edit(Div& field, const Entity<InputState>& state, F edit) {
    // The handler copies `state` and `edit` because it is kept by the element and runs after
    // render's locals are gone. The App is passed on to `edit` as well, since the clipboard is
    // reached through it.
    std::move(field).on_action<A>([state, edit](const A&, Window&, App& app) {
        state.update(app,
                     [&](InputState& input, Context<InputState>& cx) { edit(input, cx, app); });
    });
}

// The byte offset of the caret position nearest to `position`, measured from where the line was
// drawn: with the origin at x 100, a press at x 110 asks the line about x 10. Empty text gives 0
// whatever line the layout holds, so a shaped placeholder cannot yield offsets into the text.
size_t offset_at(const InputState& input, Point position) {
    const auto& layout = *input.layout();
    if (!layout.line || input.text().empty()) return 0;
    return layout.line->closest_index_for_x(position.x - layout.origin.x);
}

// The byte offset of the character under `position`, for picking the word a double press is on.
size_t character_at(const InputState& input, Point position) {
    const auto& layout = *input.layout();
    if (!layout.line || input.text().empty()) return 0;
    // Where no character lies under x, the nearest caret position stands in, so a press beside the
    // text still yields an offset.
    return layout.line->index_for_x(position.x - layout.origin.x)
        .value_or(layout.line->closest_index_for_x(position.x - layout.origin.x));
}

// An empty selection leaves the clipboard as it is, so copying with a bare caret does not wipe
// what was copied before.
void copy_selection(const InputState& input, App& app) {
    if (input.selection().start == input.selection().end || !app.platform()) return;
    app.platform()->write_clipboard(ClipboardItem{.text = input.selected_text(), .formats = {}});
}

}  // namespace

Div Input::render(Window& window, App& app) && {
    const Theme& current = theme(app);
    const ThemeColors& colors = current.colors;
    // The state is no view: the window redraws when it changes only when asked to.
    window.observe_view(state_);
    const InputState& input = state_.read(app);
    const bool focused = input.focus_handle().is_focused(window.focus());
    const Entity<InputState> state = state_;

    // The id comes from the state entity, not from this short-lived Input, so the field keeps its
    // identity from one frame to the next.
    Div field = div()
                    .id(ElementId(state.id().value))
                    .flex_row()
                    .items_center()
                    .gap(Pixels{6})
                    .w(Fraction{1})
                    .h(Pixels{28})
                    .padding(padding_xy(0, 8))
                    .font_family(current.font_family)
                    .text_size(current.font_size)
                    .text_color(colors.foreground)
                    .whitespace_nowrap()
                    .cursor(CursorStyle::IBeam)
                    .track_focus(input.focus_handle())
                    .tab_stop()
                    .key_context(KeyContext(kInputContext))
                    .accessible(AccessRole::text_input,
                                accessible_name_.value_or(input.placeholder()))
                    .accessible_value(input.text());
    // The builder calls on `std::move(field)` change `field` in place, which is why it can go on
    // being used after each of them.
    if (!plain_) {
        std::move(field)
            .rounded(Pixels{6})
            .border(Pixels{1})
            .border_color(colors.input_border)
            .bg(colors.background);
    }
    // The bordered form passes the same 6 and 1 as its corner radius and border width; the plain
    // form has no border, hence the 0.
    if (focused) std::move(field).child(focus_ring(app, plain_ ? 4 : 6, plain_ ? 0 : 1));

    using Motion = InputState::Motion;
    // Makes the edit for one motion. With `extend` false the caret moves and the selection
    // collapses; with true the selection's other end stays put.
    auto moving = [](Motion motion, bool extend) {
        return [motion, extend](InputState& s, Context<InputState>& cx, App&) {
            s.move(motion, extend, cx);
        };
    };
    on_edit<input::Left>(field, state, moving(Motion::left, false));
    on_edit<input::Right>(field, state, moving(Motion::right, false));
    on_edit<input::Home>(field, state, moving(Motion::home, false));
    on_edit<input::End>(field, state, moving(Motion::end, false));
    on_edit<input::SelectLeft>(field, state, moving(Motion::left, true));
    on_edit<input::SelectRight>(field, state, moving(Motion::right, true));
    on_edit<input::WordLeft>(field, state, moving(Motion::word_left, false));
    on_edit<input::WordRight>(field, state, moving(Motion::word_right, false));
    on_edit<input::SelectWordLeft>(field, state, moving(Motion::word_left, true));
    on_edit<input::SelectWordRight>(field, state, moving(Motion::word_right, true));
    on_edit<input::SelectToHome>(field, state, moving(Motion::home, true));
    on_edit<input::SelectToEnd>(field, state, moving(Motion::end, true));
    // For this and the next three deletions the unit, character or word, matters only with a bare
    // caret; an existing selection is deleted as it stands.
    on_edit<input::Backspace>(
        field, state, [](InputState& s, Context<InputState>& cx, App&) { s.backspace(cx); });
    on_edit<input::Delete>(
        field, state, [](InputState& s, Context<InputState>& cx, App&) { s.delete_forward(cx); });
    on_edit<input::DeleteWordBackward>(field, state,
                                       [](InputState& s, Context<InputState>& cx, App&) {
                                           s.delete_word_backward(cx);
                                       });
    on_edit<input::DeleteWordForward>(field, state,
                                      [](InputState& s, Context<InputState>& cx, App&) {
                                          s.delete_word_forward(cx);
                                      });
    on_edit<input::Undo>(field, state,
                         [](InputState& s, Context<InputState>& cx, App&) { s.undo(cx); });
    on_edit<input::Redo>(field, state,
                         [](InputState& s, Context<InputState>& cx, App&) { s.redo(cx); });
    on_edit<input::SelectAll>(
        field, state, [](InputState& s, Context<InputState>& cx, App&) { s.select_all(cx); });
    // Registered directly because on_edit drops the action object, and here its flags must travel
    // on into InputEntered.
    std::move(field).on_action<input::Enter>([state](const input::Enter& enter, Window&, App& a) {
        state.update(a, [&](InputState& s, Context<InputState>& cx) {
            s.enter(cx, InputEntered{.shift = enter.shift, .secondary = enter.secondary});
        });
    });
    on_edit<input::Copy>(field, state,
                         [](InputState& s, Context<InputState>&, App& a) { copy_selection(s, a); });
    on_edit<input::Cut>(field, state, [](InputState& s, Context<InputState>& cx, App& a) {
        // The copy has to come first, as the replacement removes the selected text.
        copy_selection(s, a);
        // Without this check a cut with nothing selected would still add an undo step, clear the
        // redo steps and emit InputChanged.
        if (s.selection().start != s.selection().end) s.replace(s.selection(), "", cx);
    });
    on_edit<input::Paste>(field, state, [](InputState& s, Context<InputState>& cx, App& a) {
        if (!a.platform()) return;
        auto item = a.platform()->read_clipboard({});
        // Passing no range lets the state choose its target: text being composed, else the
        // selection. Line breaks in the clipboard text are flattened there.
        if (item && item->text) s.replace(std::nullopt, *item->text, cx);
    });

    std::move(field)
        .on_mouse_down(MouseButton::left,
                       [state](const MouseDown& down, Window&, App& a) {
                           state.update(a, [&](InputState& s, Context<InputState>& cx) {
                               // Testing for 3 or more keeps everything selected on a fourth quick
                               // press instead of dropping back to a caret.
                               if (down.click_count >= 3) {
                                   s.select_all(cx);
                               } else if (down.click_count == 2) {
                                   s.select_word_at(character_at(s, down.position), cx);
                               } else {
                                   s.move_to(offset_at(s, down.position), down.modifiers.shift, cx);
                               }
                           });
                       })
        .on_mouse_move([state](const MouseMove& move, Window& w, App& a) {
            if (move.pressed_button != MouseButton::left) return;
            // A drag that began elsewhere and passes over this field while it lacks the focus must
            // not change its selection.
            if (!state.read(a).focus_handle().is_focused(w.focus())) return;
            state.update(a, [&](InputState& s, Context<InputState>& cx) {
                // Extending keeps the anchor the press set: the pressed position after a single
                // press, the word's start after a double one.
                s.move_to(offset_at(s, move.position), true, cx);
            });
        });

    if (prefix_) {
        std::move(field).child(icon(*prefix_).color(colors.muted_foreground).size(Pixels{14}));
    }
    // The text element grows into whatever width the icon and padding leave.
    return std::move(field).child(detail::input_text(state).flex_grow().h(Fraction{1}));
}

}  // namespace ui
