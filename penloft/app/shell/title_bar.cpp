/*
 * Builds the bar's element tree from the Shell's state and sends every press on it back to the
 * Shell, which alone keeps what is open or shown. The tree has two layouts: with a menu open, the
 * menu button and the row of menus; otherwise the toggles around the name area, which shows either
 * the name or the rename field. Handlers outlive the call that makes them, so they hold the Shell
 * weakly and reach it through `update`. The Shell's own menu methods at the end move `open_menu_`
 * between menus and ask for a redraw, and the next render turns that index into an open popover.
 */
#include "penloft/app/shell/title_bar.h"

#include <memory>
#include <string>
#include <utility>

#include "penloft/app/actions/actions.h"
#include "penloft/app/menus/popup.h"
#include "penloft/app/shell/shell.h"
#include "penloft/canvas/palette.h"
#include "ui/element/canvas.h"
#include "ui/element/div.h"
#include "ui/element/svg.h"
#include "ui/element/text.h"
#include "ui/kit/actions.h"
#include "ui/kit/button.h"
#include "ui/kit/input.h"
#include "ui/kit/popover.h"
#include "ui/kit/theme.h"
#include "ui/kit/title_bar.h"
#include "ui/kit/tooltip.h"
#include "ui/window/window.h"

namespace penloft::app::shell {

namespace {

// The kit's tree icon drawn with a heavier stroke, to match the weight of the other marks at
// 14 px.
constexpr std::string_view kOutlineGlyph =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24" )"
    R"(fill="none" stroke="currentColor" stroke-width="2.75" stroke-linecap="round" )"
    R"(stroke-linejoin="round"><path d="M8 5h13"/><path d="M13 12h8"/><path d="M13 19h8"/>)"
    R"(<path d="M3 10a2 2 0 0 0 2 2h3"/><path d="M3 5v12a2 2 0 0 0 2 2h3"/></svg>)";

// The bytes are copied out of the literal on the first call only. Later frames share that one
// buffer instead of building a new one per render.
const std::shared_ptr<const std::vector<uint8_t>>& outline_glyph() {
    static const auto bytes =
        std::make_shared<const std::vector<uint8_t>>(kOutlineGlyph.begin(), kOutlineGlyph.end());
    return bytes;
}

// The two colours a mark can take, worked out once per render and shared by all the toggles.
struct Marks {
    ui::Hsla active;
    ui::Hsla idle;
};

// Only the idle colour depends on opacity: the foreground at 65% on a dark theme and 75% on a
// light one. The active colour is the accent of the canvas palette, not of the kit's theme.
Marks marks_of(const ui::Theme& theme) {
    const bool dark = theme.is_dark();
    return {.active = canvas::Palette::make(dark).accent,
            .idle = theme.colors.foreground.opacity(dark ? 0.65f : 0.75f)};
}

// Runs `f(Shell&, Window&, Context<Shell>&)` on the Shell from an element's handler.
template <class F>
auto on_shell(ui::WeakEntity<Shell> self, F f) {
    // The closure owns its weak handle and `f`, since it runs long after render has returned. If
    // the Shell is gone by then, the update's failure is dropped and the click does nothing.
    return [self = std::move(self), f = std::move(f)](ui::Window& window, ui::App& app) {
        (void)self.update(app, [&](Shell& shell, ui::Context<Shell>& cx) { f(shell, window, cx); });
    };
}

// One of the bar's 20 px buttons, its mark in the active colour while `on`.
ui::AnyElement toggle(const char* holder_id, const char* button_id, ui::AnyElement mark, bool on,
                      ui::TooltipBuilder tip, ui::Button::ClickHandler click, ui::Window& window,
                      ui::App& app) {
    // `holder_id` serves twice, as the id of the outer div and as the button's accessible name, so
    // renaming one renames the other.
    ui::Div button = ui::Button(button_id)
                         .variant(ui::ButtonVariant::ghost)
                         .selected(on)
                         .accessible_name(holder_id)
                         .tooltip(std::move(tip))
                         .on_click(std::move(click))
                         .render(window, app);
    // The size and padding are set on the rendered Div, after the kit has applied its own styling,
    // so these values are the ones that last. The calls change `button` in place, which is why it
    // can still be moved into the holder below.
    std::move(button).w(ui::Pixels{20}).h(ui::Pixels{20}).padding({}).child(std::move(mark));
    // A press on a button is the button's, never the start of a window move.
    return ui::AnyElement(ui::div().id(holder_id).flex_shrink(0).on_mouse_down(
        ui::MouseButton::left,
        [](const ui::MouseDown&, ui::Window& w, ui::App&) { w.stop_propagation(); })
                              .child(ui::AnyElement(std::move(button))));
}

// Sized at 14 px like the outline glyph in `render`, so the marks line up whichever source they
// come from.
ui::AnyElement kit_icon(ui::IconName name, ui::Hsla color) {
    return ui::AnyElement(ui::icon(name).color(color).size(ui::Pixels{14}));
}

// A row covering the whole name area, its content centred across.
ui::Div over_name_area(std::string id, ui::DefiniteLength left) {
    // The zero insets on all four sides stretch the row over its nearest positioned ancestor, so
    // the caller must put it inside a box such as the Relative one in `name_area`. Only the left
    // padding varies: 0.25 rem for the name, none for the field.
    return ui::div()
        .id(std::move(id))
        .absolute(ui::Pixels{0}, ui::Pixels{0})
        .with_style([](ui::Style& style) {
            style.inset.right = ui::Pixels{0};
            style.inset.bottom = ui::Pixels{0};
        })
        .flex_row()
        .items_center()
        .padding({.top = ui::Pixels{0},
                  .right = ui::Rems{0.5f},
                  .bottom = ui::Pixels{0},
                  .left = left});
}

// The name field over the name while a rename is being typed: Enter (the field's own event) and
// a press anywhere else commit it, Escape drops it.
ui::AnyElement name_field(const NameField& field, const ui::WeakEntity<Shell>& self) {
    // This canvas draws nothing. It fills the field's row to learn where that row lies: the first
    // callback hands the bounds on as a `std::any`, and the second uses them to listen to the
    // whole window.
    auto press_elsewhere = ui::canvas(
        [](ui::Bounds bounds, ui::Window&, ui::App&) { return std::any(bounds); },
        [self](ui::Bounds, std::any& drawn, ui::Window& window, ui::App&) {
            // The cast must name exactly the type the first callback stored, or it throws.
            const ui::Bounds box = std::any_cast<ui::Bounds>(drawn);
            // `self` and `box` are captured by value because the listener runs after this paint
            // callback has returned.
            window.on_mouse_event([self, box](const ui::InputEvent& event, ui::DispatchPhase phase,
                                              ui::Window& w, ui::App& a) {
                const auto* down = std::get_if<ui::MouseDown>(&event);
                // The capture phase comes before the elements' own handlers, so a press on a
                // toggle commits the rename even though the toggle stops that press from going
                // further. Presses with any mouse button count; those inside the field's row are
                // left to the field.
                if (phase != ui::DispatchPhase::Capture || !down || box.contains(down->position))
                    return;
                (void)self.update(
                    a, [&](Shell& s, ui::Context<Shell>& scx) { s.commit_rename(w, scx); });
            });
        });
    return ui::AnyElement(
        over_name_area("title-bar-name-field", ui::Pixels{0})
            .on_mouse_down(ui::MouseButton::left,
                           [](const ui::MouseDown&, ui::Window& w, ui::App&) {
                               // Keeps a left press in the field from reaching the bar below,
                               // where it could begin a window move while the writer is only
                               // placing the caret.
                               w.stop_propagation();
                           })
            .on_action<ui::Cancel>([self](const ui::Cancel&, ui::Window& w, ui::App& a) {
                (void)self.update(
                    a, [&](Shell& s, ui::Context<Shell>& scx) { s.cancel_rename(w, scx); });
            })
            .child(ui::AnyElement(
                std::move(press_elsewhere).absolute(ui::Pixels{0}, ui::Pixels{0}).size_full()))
            .child(ui::AnyElement(ui::Input(field.input).plain().accessible_name("Name"))));
}

// Yields the rename field while the Shell has one, otherwise the name with its press, move and
// release handlers. Those three feed a small state machine in the Shell that tells a click, a drag
// and a double click apart.
ui::AnyElement name_area(Shell& shell, ui::Window&, ui::Context<Shell>& cx) {
    const ui::Theme& theme = ui::theme(cx.app());
    auto self = cx.weak_entity();
    // Relative makes this box the reference for the absolute rows inside it. The zero basis and
    // zero minimum width let it shrink below the name's natural width, so a long name is cut off
    // instead of pushing the toggles out.
    auto area = ui::div()
                    .with_style([](ui::Style& style) { style.position = ui::Position::Relative; })
                    .flex_grow()
                    .flex_shrink(1)
                    .flex_basis(ui::Fraction{0})
                    .min_w(ui::Pixels{0})
                    .h(ui::Fraction{1});
    // Returning here leaves the name's handlers unbuilt, so a press inside the field cannot start
    // a drag or another rename.
    if (const auto& field = shell.name_field())
        return ui::AnyElement(std::move(area).child(name_field(*field, self)));
    auto name =
        over_name_area("title-bar-name", ui::Rems{0.25f})
            .text_size(ui::Rems{0.875f})
            .text_color(theme.colors.muted_foreground)
            .on_mouse_down(ui::MouseButton::left,
                           [self](const ui::MouseDown& down, ui::Window& w, ui::App& a) {
                               (void)self.update(a, [&](Shell& s, ui::Context<Shell>& scx) {
                                   // A count of one arms the press. A higher count disarms it and
                                   // cancels the rename still waiting from the first click.
                                   s.on_title_press(down.click_count, scx);
                               });
                               // A single press is kept from the bar because the Shell starts the
                               // move itself, on the first drag. The second press of a double
                               // click is let through for the bar to handle.
                               if (down.click_count <= 1) w.stop_propagation();
                           })
            .on_mouse_move([self](const ui::MouseMove& move, ui::Window& w, ui::App& a) {
                // Plain hovering is not a drag. The Shell in turn acts on the first move after a
                // press only, so `start_move` runs once per drag.
                if (move.pressed_button != ui::MouseButton::left) return;
                (void)self.update(
                    a, [&](Shell& s, ui::Context<Shell>& scx) { s.on_title_move(w, scx); });
            })
            .on_mouse_up(ui::MouseButton::left,
                         [self](const ui::MouseUp&, ui::Window& w, ui::App& a) {
                             (void)self.update(a, [&](Shell& s, ui::Context<Shell>& scx) {
                                 // Starts the wait for a rename only if the press is still armed;
                                 // after a drag or a double click it just resets the state.
                                 s.on_title_release(w, scx);
                             });
                         })
            .child(ui::AnyElement(ui::div()
                                      .min_w(ui::Pixels{0})
                                      .overflow_hidden()
                                      .whitespace_nowrap()
                                      .child(ui::text(shell.document().title()))));
    // A release anywhere else ends the press; the name's own release comes first.
    auto release_outside = ui::canvas(
        [](ui::Bounds, ui::Window&, ui::App&) { return std::any(); },
        [self](ui::Bounds, std::any&, ui::Window& window, ui::App&) {
            // Registered on the window, not on an element, so it also hears a release far from the
            // name. The canvas exists only to get a paint callback in which to register it.
            window.on_mouse_event([self](const ui::InputEvent& event, ui::DispatchPhase phase,
                                         ui::Window&, ui::App& a) {
                // A rename starts only from a press that is still armed. If this listener ended
                // the press before `on_title_release` had seen it, a click on the name would no
                // longer rename.
                if (phase != ui::DispatchPhase::Bubble) return;
                if (!std::holds_alternative<ui::MouseUp>(event)) return;
                (void)self.update(a, [](Shell& s, ui::Context<Shell>&) {
                    s.on_release_outside();
                });
            });
        });
    return ui::AnyElement(std::move(area)
                              .child(ui::AnyElement(std::move(release_outside)))
                              .child(ui::AnyElement(std::move(name))));
}

// Draws one button and popover per menu, in the order of the Shell's list, so the loop index is
// also the menu's identity in `open_menu_` and in all the handlers below.
ui::AnyElement menu_row(Shell& shell, ui::Window& window, ui::Context<Shell>& cx) {
    // Comparing this optional with an index is false when it is empty, so no trigger is then
    // selected and no popover open.
    const std::optional<size_t> open = shell.open_menu();
    auto row = ui::div()
                   .id("application-menu-bar")
                   .flex_row()
                   .items_center()
                   .h(ui::Fraction{1})
                   .min_w(ui::Pixels{0})
                   .flex_grow()
                   .flex_shrink(1)
                   .flex_basis(ui::Fraction{0})
                   .gap(ui::Rems{0.25f});
    // A reference into the Shell's cache, valid until `window_menus` next rebuilds it. The popups
    // in it are reused from frame to frame, not made here.
    const auto& menus = shell.window_menus(window, cx);
    auto self = cx.weak_entity();
    for (size_t index = 0; index < menus.size(); ++index) {
        // Ids are built from the index, so two menus with the same name still get distinct ids.
        const std::string n = std::to_string(index);
        auto trigger = ui::Button("menu-trigger-" + n)
                           .variant(ui::ButtonVariant::ghost)
                           .size(ui::ButtonSize::small)
                           .label(menus[index].name)
                           .selected(open == index);
        // The popover does not decide for itself whether it is open; it follows the Shell's index
        // at each render.
        auto popover =
            ui::Popover("menu-popover-" + n, std::move(trigger), menus[index].popup)
                .open(open == index)
                .hover_beneath()
                .on_open_change([self, index](bool opened, ui::Window& w, ui::App& app) {
                    // Only closing is reported back. Opening has already been recorded in
                    // `open_menu_`, which is what made the popover open.
                    if (opened) return;
                    (void)self.update(app, [&](Shell& s, ui::Context<Shell>& scx) {
                        s.menu_closed(index, w, scx);
                    });
                });
        std::move(row).child(ui::AnyElement(
            ui::div()
                .id("menu-" + n)
                .on_hover([self, index](bool hovered, ui::Window&, ui::App& app) {
                    // Leaving a trigger changes nothing, so the menu stays open while the pointer
                    // travels down into it.
                    if (!hovered) return;
                    (void)self.update(app, [&](Shell& s, ui::Context<Shell>& scx) {
                        s.hover_menu(index, scx);
                    });
                })
                .child(ui::AnyElement(std::move(popover)))));
    }
    return ui::AnyElement(std::move(row));
}

}  // namespace

namespace title_bar {

// Picks the layout by whether a menu is open. Each toggle gets its mark colour, its selected state
// and its tooltip wording from the same flag, so the three cannot disagree.
ui::AnyElement render(Shell& shell, ui::Window& window, ui::Context<Shell>& cx) {
    ui::App& app = cx.app();
    const Marks marks = marks_of(ui::theme(app));
    const bool menu_open = shell.open_menu().has_value();
    const auto colour = [&](bool on) { return on ? marks.active : marks.idle; };
    auto self = cx.weak_entity();

    auto left = ui::div().flex_row().items_center().gap(ui::Rems{0.25f});
    // With a menu open the left part keeps to the button's width and `menu_row` takes the rest.
    // Otherwise it grows and may shrink, because it also carries the name.
    if (menu_open) {
        std::move(left).flex_shrink(0);
    } else {
        std::move(left).h(ui::Fraction{1}).min_w(ui::Pixels{0}).flex_grow().flex_shrink(1).flex_basis(
            ui::Fraction{0});
    }
    std::move(left).child(toggle(
        "application-menu", "application-menu-button",
        kit_icon(ui::IconName::Menu, colour(menu_open)), menu_open,
        ui::tooltip("Menu", OpenApplicationMenu{}),
        on_shell(self, [](Shell& s, ui::Window& w, ui::Context<Shell>& scx) {
            s.toggle_application_menu(w, scx);
        }),
        window, app));

    auto content = ui::div()
                       .id("title-bar-content")
                       .flex_row()
                       .items_center()
                       .justify(ui::JustifyContent::SpaceBetween)
                       .h(ui::Fraction{1})
                       .flex_grow()
                       .flex_shrink(1)
                       .flex_basis(ui::Fraction{0})
                       .padding({.top = ui::Pixels{0},
                                 .right = ui::Pixels{12},
                                 .bottom = ui::Pixels{0},
                                 .left = ui::Pixels{0}});
    // Returns before the outline toggle, the name area and the trailing toggles are built, so
    // their handlers and window listeners are absent while a menu is open.
    if (menu_open) {
        return ui::AnyElement(ui::TitleBar("").child(ui::AnyElement(
            std::move(content)
                .child(ui::AnyElement(std::move(left)))
                .child(menu_row(shell, window, cx)))));
    }

    const bool outline = shell.outline_shown();
    auto glyph = ui::div().id("outline-toggle-glyph").flex_shrink(0).child(ui::AnyElement(
        ui::Svg().source(outline_glyph()).color(colour(outline)).size(ui::Pixels{14})));
    std::move(left)
        .child(toggle("outline-toggle", "outline-toggle-button", ui::AnyElement(std::move(glyph)),
                      outline,
                      ui::tooltip(outline ? "Hide Outline" : "Show Outline", ToggleOutline{}),
                      on_shell(self,
                               [](Shell& s, ui::Window& w, ui::Context<Shell>& scx) {
                                   s.toggle_outline(w, scx);
                               }),
                      window, app))
        .child(name_area(shell, window, cx));

    const bool comments = shell.side_pane() == SidePane::Comments;
    const bool history = shell.history_shown();
    // This group never shrinks, so in a narrow window it is the name that gives way.
    auto trailing =
        ui::div()
            .id("title-bar-trailing")
            .flex_row()
            .items_center()
            .flex_shrink(0)
            .gap(ui::Rems{0.25f})
            .child(toggle("comments-toggle", "comments-toggle-button",
                          kit_icon(ui::IconName::MessageSquare, colour(comments)), comments,
                          ui::tooltip(comments ? "Hide Comments" : "Show Comments",
                                      ToggleComments{}),
                          on_shell(self,
                                   [](Shell& s, ui::Window& w, ui::Context<Shell>& scx) {
                                       s.toggle_comments(w, scx);
                                   }),
                          window, app))
            .child(toggle("history-toggle", "history-toggle-button",
                          kit_icon(ui::IconName::Clock, colour(history)), history,
                          ui::tooltip(history ? "Hide History" : "Show History",
                                      ToggleHistory{}),
                          on_shell(self,
                                   [](Shell& s, ui::Window& w, ui::Context<Shell>& scx) {
                                       s.toggle_history(w, scx);
                                   }),
                          window, app));
    return ui::AnyElement(ui::TitleBar("").child(ui::AnyElement(
        std::move(content)
            .child(ui::AnyElement(std::move(left)))
            .child(ui::AnyElement(std::move(trailing))))));
}

}  // namespace title_bar

// Returns the popups, rebuilding them only when the menus' revision or the question of whether
// they act on the page has changed since the last build. Code that alters `menus_` must therefore
// also change `menu_revision_`, or the old popups go on being shown.
const std::vector<Shell::WindowMenu>& Shell::window_menus(ui::Window& window,
                                                          ui::Context<Shell>& cx) {
    if (menus_drawn_ == menu_revision_ && menus_drawn_on_page_ == menus_act_on_page_) {
        return window_menus_;
    }
    menus_drawn_ = menu_revision_;
    menus_drawn_on_page_ = menus_act_on_page_;
    window_menus_.clear();
    std::optional<ui::FocusHandle> context;
    // When the menus act on the page, their actions are aimed at the document view's focus handle;
    // otherwise no context is set.
    if (menus_act_on_page_) context = view_->read(cx.app()).focus_handle();
    const size_t count = menus_.size();
    for (size_t index = 0; index < count; ++index) {
        // Carries the index of the menu it was built for, so the Shell can tell which menu asked
        // to move sideways.
        auto sideways = [self = cx.weak_entity(), index](int step, ui::Window&, ui::App& app) {
            (void)self.update(app, [&](Shell& shell, ui::Context<Shell>& scx) {
                shell.step_menu(index, step, scx);
            });
        };
        // Everything is captured by value, so the builder depends on no local of this function.
        auto build = [fill = menus::popup_builder(menus_[index]), sideways, context](
                         ui::PopupMenu menu, ui::Window& w, ui::App& app) {
            if (context) std::move(menu).action_context(*context);
            return fill(std::move(menu).on_sideways(sideways), w, app);
        };
        // Entries are pushed in the order of `menus_`, so one index fits both lists.
        window_menus_.push_back({.name = menus_[index].name,
                                 .popup = ui::PopupMenu::make_closed(window, cx.app(), build)});
    }
    return window_menus_;
}

// Hovering only switches between menus. With none open it does nothing, and on the menu already
// open it returns without a needless redraw.
void Shell::hover_menu(size_t index, ui::Context<Shell>& cx) {
    if (!open_menu_ || *open_menu_ == index) return;
    open_menu_ = index;
    cx.notify();
}

// Moves to the neighbouring menu, wrapping at both ends; only the sign of `step` matters. With
// five menus, right from index 4 gives (4 + 1) % 5 = 0, and left from index 0 gives (0 + 5 - 1) %
// 5 = 4. Adding `count` before subtracting keeps the unsigned value from going below zero. A
// request from a menu that is not the open one is ignored.
void Shell::step_menu(size_t index, int step, ui::Context<Shell>& cx) {
    const size_t count = menus_.size();
    if (count == 0 || open_menu_ != index) return;
    open_menu_ = step > 0 ? (index + 1) % count : (index + count - 1) % count;
    cx.notify();
}

void Shell::menu_closed(size_t index, ui::Window& window, ui::Context<Shell>& cx) {
    // When hovering or stepping has moved on to another menu, the one left behind still reports
    // its closing. Its index no longer matches, so the new menu stays open and the focus is
    // untouched.
    if (open_menu_ != index) return;
    open_menu_.reset();
    // Opened by the pointer, the bar gives the keyboard back to its button; the writer's next
    // keys, and the entry just chosen, belong to the page. An entry that gave the keyboard to
    // something not drawn yet (a new comment, the find bar) keeps it there.
    const std::optional<ui::FocusId> focused = window.focus().focused();
    // The tree is the one last drawn, so a focused id with no path in it belongs to an element
    // that has yet to appear.
    const bool given_to_new = focused && window.drawn_dispatch_tree().focus_path(focused).empty();
    if (keyboard_holder(window, cx.app()) == KeyboardHolder::Nothing && !given_to_new) {
        focus_document_view(window, cx);
    }
    cx.notify();
}

}  // namespace penloft::app::shell
