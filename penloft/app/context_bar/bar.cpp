/*
 * Draws the context bar from a row of items and animates its coming and going. `render` passes the
 * row to `Memory`, which answers with the row to draw, a phase and a progress; `render_item` then
 * builds each item, and the box around them takes its width, offset and opacity from that frame.
 * The take buttons do not change the document themselves: `action_of` turns each into an action,
 * which is dispatched from the focus handle the bar carries. The hide button instead calls the
 * callback supplied with the bar.
 */
#include "penloft/app/context_bar/bar.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "penloft/canvas/actions/actions.h"
#include "ui/element/div.h"
#include "ui/element/text.h"
#include "ui/kit/button.h"
#include "ui/kit/dropdown_menu.h"
#include "ui/kit/popup_menu.h"
#include "ui/kit/theme.h"
#include "ui/kit/tooltip.h"
#include "ui/kit/transition.h"
#include "ui/window/platform.h"
#include "ui/window/window.h"

namespace penloft::app::context_bar {

namespace {

namespace actions = canvas::actions;

constexpr std::string_view kCannotFork = "A take can\u2019t cross the edge of another fork";

// What the items of one drawing share. `interactive` is false while the bar is on its way out,
// which disables the buttons whatever their own state; `on_hide` may be empty.
struct ItemContext {
    bool interactive = false;
    ui::FocusHandle focus;
    std::function<void(ui::Window&, ui::App&)> on_hide;
    ui::Hsla foreground;
    ui::Hsla muted;
    ui::Hsla rule;
};

// The one mapping from button to action, used for clicks, for the key in a tooltip and for the
// entries of the More menu, so the three agree. Some actions have other names than their buttons:
// AddTake sends `Fork`, SettleTake sends `Collapse`.
std::unique_ptr<ui::Action> action_of(const ContextBarButton& button) {
    switch (button.kind) {
    case TakeButton::PreviousTake: return std::make_unique<actions::CyclePrevious>();
    case TakeButton::NextTake: return std::make_unique<actions::CycleNext>();
    case TakeButton::AddTake: return std::make_unique<actions::Fork>();
    case TakeButton::StackTakes: return std::make_unique<actions::StackTakes>();
    case TakeButton::Compare: return std::make_unique<actions::Compare>();
    case TakeButton::SettleTake: return std::make_unique<actions::Collapse>();
    case TakeButton::DeleteTake: return std::make_unique<actions::DeleteAlternative>();
    case TakeButton::Select: return std::make_unique<actions::SelectTake>();
    // Close has no action of its own: it sends the one of Compare or of StackTakes, depending on
    // what it closes.
    case TakeButton::Close:
        if (button.closes_comparison) return std::make_unique<actions::Compare>();
        return std::make_unique<actions::StackTakes>();
    }
    // Reached only for a value outside the enumerators, where the function still has to return an
    // action.
    return std::make_unique<actions::StackTakes>();
}

// The action goes to the document view as its key would.
void dispatch_button_action(const ContextBarButton& button, const ui::FocusHandle& focus,
                            ui::Window& window) {
    // `dispatch_action` is given no target, so the focus has to move first; otherwise the action
    // would start from whatever was focused before the click.
    focus.focus(window.focus());
    (void)window.dispatch_action(*action_of(button));
}

// Icon, label and click handler are each optional, and an absent one is simply not set. The colour
// is applied to the rendered element, after the ghost variant has been styled.
ui::Div small_button(std::string_view id, ui::Hsla colour, bool disabled, ui::Window& window,
                     ui::App& app, std::optional<ui::IconName> icon = std::nullopt,
                     std::optional<std::string> label = std::nullopt,
                     ui::Button::ClickHandler click = {}) {
    ui::Button button{ui::ElementId(id)};
    std::move(button).variant(ui::ButtonVariant::ghost).size(ui::ButtonSize::small).disabled(
        disabled);
    if (icon) std::move(button).icon(*icon);
    if (label) std::move(button).label(std::move(*label));
    if (click) std::move(button).on_click(std::move(click));
    return std::move(button).render(window, app).text_color(colour);
}

// The button in "<id>-tip", which carries its tooltip.
ui::AnyElement with_tip(std::string_view id, ui::TooltipBuilder tip, ui::Div button) {
    // The tooltip sits on a wrapper with its own id, not on the button, so it does not hinge on
    // the button being enabled; `take_button` uses it to tell why a take cannot be added.
    return ui::AnyElement(ui::div()
                              .id(std::string(id) + "-tip")
                              .flex_shrink(0)
                              .tooltip(std::move(tip))
                              .child(ui::AnyElement(std::move(button))));
}

// Previous and next are drawn as chevrons alone, the other kinds as text alone. A button is
// disabled either by its own item or by the bar as a whole.
ui::AnyElement take_button(const item::Button& item, const ItemContext& cx, ui::Window& window,
                           ui::App& app) {
    const TakeButton kind = item.button.kind;
    const std::string_view id = element_id(kind);
    const bool icon_only = kind == TakeButton::PreviousTake || kind == TakeButton::NextTake;
    const std::optional<ui::IconName> icon =
        !icon_only                           ? std::nullopt
        : kind == TakeButton::PreviousTake ? std::optional(ui::IconName::ChevronLeft)
                                             : std::optional(ui::IconName::ChevronRight);
    std::optional<std::string> label;
    if (!icon_only) label = std::string(text(kind));
    ui::Div button = small_button(
        id, cx.foreground, !cx.interactive || !item.enabled, window, app, icon, std::move(label),
        [button = item.button, focus = cx.focus](ui::Window& w, ui::App&) {
            // The handler owns copies of the button and the focus handle, because the item belongs
            // to a row that may be replaced before the click.
            dispatch_button_action(button, focus, w);
        });
    // A chevron has no label to be read out, so the name is given here for every kind.
    std::move(button).accessible(ui::AccessRole::button, std::string(text(kind)));
    // A disabled button never shows a key.
    ui::TooltipBuilder tip =
        !item.enabled ? ui::tooltip(std::string(kind == TakeButton::AddTake ? kCannotFork
                                                                            : text(kind)))
                      : ui::tooltip(std::string(text(kind)), *action_of(item.button), cx.focus);
    return with_tip(id, std::move(tip), std::move(button));
}

ui::AnyElement more_button(const item::More& more, const ItemContext& cx) {
    ui::Button trigger("context-bar-more");
    std::move(trigger)
        .variant(ui::ButtonVariant::ghost)
        .size(ui::ButtonSize::small)
        .icon(ui::IconName::Ellipsis)
        .accessible_name("More")
        .disabled(!cx.interactive);
    // Called to fill the menu, possibly long after this function has returned, so it holds its own
    // copies of the buttons and the focus handle.
    auto fill = [kinds = more.buttons, focus = cx.focus](ui::PopupMenu menu, ui::Window&,
                                                         ui::App&) {
        // Ties the menu to the same focus handle as the buttons in the row, so an action moved
        // into More has the same context.
        std::move(menu).action_context(focus);
        for (const ContextBarButton& kind : kinds) {
            std::move(menu).entry(std::string(text(kind.kind)), *action_of(kind));
        }
        return menu;
    };
    return ui::AnyElement(ui::div().flex_shrink(0).text_color(cx.muted).child(ui::AnyElement(
        ui::DropdownMenu("dropdown-menu:context-bar-more", std::move(trigger), std::move(fill)))));
}

ui::AnyElement render_item(const ContextBarItem& item, const ItemContext& cx, ui::Window& window,
                           ui::App& app) {
    if (const auto* button = std::get_if<item::Button>(&item)) {
        return take_button(*button, cx, window, app);
    }
    if (const auto* count = std::get_if<item::Count>(&item)) {
        // The chain reads `shown` for the accessible name before its last call moves the string
        // out; keep that order.
        std::string shown = count_text(*count);
        return ui::AnyElement(ui::div()
                                  .id("context-bar-count")
                                  .flex_shrink(0)
                                  .padding({.top = ui::Pixels{0},
                                            .right = ui::Pixels{2},
                                            .bottom = ui::Pixels{0},
                                            .left = ui::Pixels{2}})
                                  .text_size(ui::Rems{0.875f})
                                  .text_color(cx.muted)
                                  .accessible(ui::AccessRole::label, shown)
                                  .child(ui::text(std::move(shown))));
    }
    if (std::holds_alternative<item::Separator>(item)) {
        // With the row's 4 px gap, the 2 px margins leave 6 px between the line and the item on
        // either side.
        return ui::AnyElement(ui::div()
                                  .flex_shrink(0)
                                  .w(ui::Pixels{1})
                                  .h(ui::Pixels{16})
                                  .margin({.top = ui::Pixels{0},
                                           .right = ui::Pixels{2},
                                           .bottom = ui::Pixels{0},
                                           .left = ui::Pixels{2}})
                                  .bg(cx.rule));
    }
    if (const auto* more = std::get_if<item::More>(&item)) {
        return more_button(*more, cx);
    }
    // Whatever was not matched above is drawn as the hide button, so a new kind of item needs its
    // own test before this point.
    ui::Div hide = small_button("context-bar-hide", cx.muted, !cx.interactive, window, app,
                                ui::IconName::X, std::nullopt,
                                [on_hide = cx.on_hide](ui::Window& w, ui::App& a) {
                                    // Calling an empty `std::function` would throw; without a
                                    // callback the click does nothing.
                                    if (on_hide) on_hide(w, a);
                                });
    std::move(hide).accessible(ui::AccessRole::button, "Hide the Context Bar");
    return with_tip("context-bar-hide", ui::tooltip("Hide the Context Bar"), std::move(hide));
}

}  // namespace

// A `BarClock` set as a global takes the place of the real clock, which lets the animation be
// driven by a chosen time.
Memory::Clock::time_point bar_now(ui::App& app) {
    if (const auto* clock = app.try_global<BarClock>()) return clock->now();
    return Memory::Clock::now();
}

ui::AnyElement render(ContextBar bar, Memory& memory, ui::Window& window, ui::App& app) {
    const ui::Platform* platform = app.platform();
    const bool reduced = platform != nullptr && platform->reduced_motion();
    // Moves only the row out of `bar`; its focus, callback and colours are still read below. This
    // runs before the early return so that `memory` learns of every render, including those that
    // draw nothing.
    const BarFrame frame = memory.advance(std::move(bar.row), bar_now(app), reduced);
    // Shown and Hidden are the resting phases. In the others the bar must ask for the next frame
    // itself, or the animation would stall until something else caused a redraw.
    if (frame.phase != BarPhase::Shown && frame.phase != BarPhase::Hidden) {
        window.request_animation_frame();
    }
    if (!frame.row || frame.phase == BarPhase::Hidden) return ui::AnyElement(ui::div());

    // The id contains the generation, so a new generation does not carry on from the width of the
    // last one. Within a generation, a change from 200 to 260 px is eased over 100 ms.
    const float width = ui::transition(
        window, app, ui::ElementId("context-bar-entrance:" + std::to_string(frame.generation)),
        "width", frame.row->second,
        {.duration = std::chrono::milliseconds(100),
         .curve = ui::CubicBezier::ease_out(),
         .reduced_motion = reduced});
    const ui::ThemeColors& colours = ui::theme(app).colors;
    // Clicks are accepted from the start of the entrance, but no longer once the bar begins to
    // leave.
    const ItemContext cx{
        .interactive = frame.phase == BarPhase::Entering || frame.phase == BarPhase::Shown,
        .focus = bar.focus,
        .on_hide = bar.on_hide,
        .foreground = colours.foreground,
        .muted = colours.muted_foreground,
        .rule = colours.foreground.opacity(0.12f),
    };
    float opacity = 1;
    float top = 0;
    // While entering, the bar rises by 4 px as it appears: at progress 0.25 the opacity is 0.25
    // and the offset 0.75 × 4 = 3 px. Fading uses the progress as opacity too, but leaves the bar
    // in place.
    if (frame.phase == BarPhase::Entering) {
        opacity = frame.progress;
        top = (1 - frame.progress) * 4;
    } else if (frame.phase == BarPhase::Fading) {
        opacity = frame.progress;
    }

    // The row does not shrink, so it keeps its natural width while the box around it changes. The
    // box centres and clips it: a 260 px row in a 200 px box loses 30 px on each side.
    auto row = ui::div()
                   .id("context-bar-row")
                   .flex_row()
                   .items_center()
                   .h(ui::Fraction{1})
                   .flex_shrink(0)
                   .padding({.top = ui::Pixels{0},
                             .right = ui::Pixels{4},
                             .bottom = ui::Pixels{0},
                             .left = ui::Pixels{4}})
                   .gap(ui::Pixels{4});
    for (const ContextBarItem& item : frame.row->first) {
        std::move(row).child(render_item(item, cx, window, app));
    }
    std::vector<ui::BoxShadow> shadows;
    if (bar.shadow) {
        shadows.push_back(
            {.color = *bar.shadow, .offset = {0, 2}, .blur_radius = 6, .spread_radius = 0});
    }
    // Without blur or offset, a spread of 1 px draws an outline just outside the box; unlike a
    // border it takes no room from the 32 px height.
    shadows.push_back({.color = bar.edge, .offset = {0, 0}, .blur_radius = 0, .spread_radius = 1});
    return ui::AnyElement(
        ui::div()
            .id("context-bar")
            .flex_row()
            .justify_center()
            .items_center()
            .flex_shrink(0)
            .w(ui::Pixels{width})
            .h(ui::Pixels{32})
            .overflow_hidden()
            .bg(bar.fill)
            .rounded(ui::Pixels{4})
            .shadow(std::move(shadows))
            .text_color(colours.foreground)
            .opacity(opacity)
            .margin({.top = ui::Pixels{top},
                     .right = ui::Pixels{0},
                     .bottom = ui::Pixels{0},
                     .left = ui::Pixels{0}})
            .on_mouse_down(ui::MouseButton::left,
                           [](const ui::MouseDown&, ui::Window& w, ui::App&) {
                               // A left press on the bar ends here, so elements further out do not
                               // take it for a press of their own.
                               w.prevent_default();
                               w.stop_propagation();
                           })
            .child(ui::AnyElement(std::move(row))));
}

}  // namespace penloft::app::context_bar
