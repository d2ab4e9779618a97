/*
 * Carries a box through the passes of a frame. The layout pass asks for the children's boxes and
 * then its own, prepaint registers the hitbox, sets the scroll limits and fetches the state kept
 * under the id, and paint draws and installs the input listeners. PaintState hands what prepaint
 * found to paint, so the order is fixed. Interaction outlives the frame: the listeners of
 * successive frames share it by pointer, so a press heard by one frame's listener can end as a
 * click in another's.
 */
#include "ui/element/div.h"

#include <chrono>
#include <cmath>

#include "ui/element/popup_placement.h"
#include "ui/element/wheel_scroll.h"

namespace ui {
namespace {

// How far the mouse moves with the button held before a press becomes a drag.
constexpr float kDragThreshold = 3;
// How long the mouse rests before a tooltip shows.
constexpr std::chrono::milliseconds kTooltipDelay{500};
// The height of the pointer's arrow, which a tooltip keeps clear of.
constexpr float kPointerHeight = 20;

// The values go in by position, clockwise from the top left, and must follow the member order of
// Corners.
Corners<float> corner_pixels(const Corners<AbsoluteLength>& radii, float rem_size) {
    return {to_pixels(radii.top_left, rem_size), to_pixels(radii.top_right, rem_size),
            to_pixels(radii.bottom_right, rem_size), to_pixels(radii.bottom_left, rem_size)};
}

Edges<float> edge_pixels(const Edges<AbsoluteLength>& edges, float rem_size) {
    return {to_pixels(edges.top, rem_size), to_pixels(edges.right, rem_size),
            to_pixels(edges.bottom, rem_size), to_pixels(edges.left, rem_size)};
}

}  // namespace

// What a div remembers across frames under its id: a press that may become a click or a drag,
// whether the pointer was over it, and its tooltip's progress.
struct Interaction {
    // Set by a left press over the div and emptied when a drag starts or a release arrives, so
    // that one press never gives both a drag and a click.
    std::optional<MouseDown> pressed;
    // What the hover listener was last told, so that it runs on changes only.
    bool hovered = false;
    // A delay is running that may still show the tooltip. Clearing this does not stop the timer;
    // the timer finds the flag clear when it fires and does nothing.
    bool tooltip_pending = false;
    bool tooltip_visible = false;
    // Pressed while hovered: no tooltip until the pointer has left, so that none covers the
    // menu or dialog the press opened.
    bool tooltip_quiet = false;
    // Where the pointer was when the delay began, not where it is when the tooltip shows.
    Point tooltip_at;
};

struct Div::PaintState {
    // Empty when the div is hidden or has no use for the mouse; no mouse listener is installed
    // then.
    std::optional<Hitbox> hitbox;
    std::optional<ScrollHandle> scroll;
    // Null unless the div uses something that has to be remembered under its id.
    std::shared_ptr<Interaction> interaction;
};

Div::Div() = default;
Div::Div(Div&&) noexcept = default;
Div& Div::operator=(Div&&) noexcept = default;
Div::~Div() = default;

Div div() {
    return Div();
}

// Each call adds a listener, and those for other buttons stay; the button is compared when the
// event arrives.
Div&& Div::on_mouse_down(MouseButton button,
                         std::function<void(const MouseDown&, Window&, App&)> f) && {
    mouse_down_.emplace_back(button, std::move(f));
    return std::move(*this);
}

Div&& Div::on_mouse_up(MouseButton button,
                       std::function<void(const MouseUp&, Window&, App&)> f) && {
    mouse_up_.emplace_back(button, std::move(f));
    return std::move(*this);
}

Div&& Div::on_mouse_move(std::function<void(const MouseMove&, Window&, App&)> f) && {
    mouse_move_.push_back(std::move(f));
    return std::move(*this);
}

// There is room for one listener: a second call replaces the first, where on_mouse_move would add
// to it. The same holds for on_click.
Div&& Div::on_hover(std::function<void(bool hovered, Window&, App&)> f) && {
    hover_listener_ = std::move(f);
    return std::move(*this);
}

Div&& Div::on_click(std::function<void(const ClickEvent&, Window&, App&)> f) && {
    click_ = std::move(f);
    return std::move(*this);
}

Div&& Div::on_scroll_wheel(std::function<void(const Wheel&, Window&, App&)> f) && {
    wheel_.push_back(std::move(f));
    return std::move(*this);
}

bool Div::scrolls() const {
    return style_.overflow_x == Overflow::Scroll || style_.overflow_y == Overflow::Scroll;
}

// Decides whether prepaint inserts a hitbox. Anything new that listens to the mouse must be
// counted here, or add_mouse_listeners returns before installing it. group_hover_ is left out
// because it asks about the group's hitbox, not this div's.
bool Div::takes_mouse() const {
    return hover_ || group_ || occlude_ || focus_ || style_.mouse_cursor || !mouse_down_.empty() ||
           !mouse_up_.empty() || !mouse_move_.empty() || hover_listener_ || click_ ||
           !wheel_.empty() || drag_ || !drops_.empty() || tooltip_ || scrolls();
}

std::pair<LayoutId, Div::RequestLayoutState> Div::request_layout(Window& window, App& app) {
    std::vector<LayoutId> child_layouts;
    child_layouts.reserve(children_.size());
    window.with_text_style(style_.text, [&] {
        for (auto& child : children_)
            child_layouts.push_back(child.request_layout(window, app));
    });
    // The children come first because the div's own request takes their ids. The id is answered
    // twice: once for the caller and once as the state from which prepaint measures the content.
    const LayoutId layout = window.request_layout(style_, child_layouts);
    return {layout, layout};
}

Div::PrepaintState Div::prepaint(Bounds bounds, RequestLayoutState& layout, Window& window,
                                 App& app) {
    const bool shown = style_.display != Display::None && style_.visibility == Visibility::Visible;
    const bool hit = shown && takes_mouse();
    // Scrolling counts only without a handle from track_scroll, since the position then has to be
    // kept under the id.
    const bool remembers =
        click_ || drag_ || hover_listener_ || tooltip_ || (scrolls() && !scroll_handle_);
    if (remembers && !id_) {
        fatal("a div that remembers clicks, drags, hovering or scrolling has no id");
    }
    // Most divs only lay out and paint; they share one state that nothing writes instead of
    // allocating their own each frame.
    static const PrepaintState kInert = std::make_shared<PaintState>();
    // Sharing kInert holds only because this condition covers each write below: the hitbox under
    // hit, the interaction under remembers, the scroll handle under scrolls(). A write under any
    // other condition would show up in every plain div.
    PrepaintState state = hit || remembers || scrolls() ? std::make_shared<PaintState>() : kInert;
    if (hit) {
        state->hitbox = window.insert_hitbox(
            bounds, occlude_ ? HitboxBehavior::BlockMouse : HitboxBehavior::Normal);
    }
    if (remembers) {
        state->interaction = window.with_listener_state<std::shared_ptr<Interaction>>(
            window.global_element_id(), [](std::optional<std::shared_ptr<Interaction>> kept) {
                // The pair holds the same pointer twice, one to keep and one to answer, so what a
                // listener writes now is what the next frame finds.
                auto interaction = kept.value_or(std::make_shared<Interaction>());
                return std::pair{interaction, interaction};
            });
    }
    Point scroll_offset;
    if (scrolls()) {
        // A handle given through track_scroll wins over the one kept under the id.
        ScrollHandle handle =
            scroll_handle_ ? *scroll_handle_
                           : window.with_element_state<ScrollHandle>(
                                 window.global_element_id(), [](std::optional<ScrollHandle> kept) {
                                     auto shared = kept.value_or(ScrollHandle{});
                                     return std::pair{shared, shared};
                                 });
        const Size content = window.layout_content_size(layout);
        // How far the content reaches beyond the box: content 500 high in a box 300 high can
        // scroll by 200. An axis that does not scroll gets 0, and content smaller than the box
        // gives a negative number, passed on as it is.
        const Size max{
            style_.overflow_x == Overflow::Scroll ? content.width - bounds.size.width : 0,
            style_.overflow_y == Overflow::Scroll ? content.height - bounds.size.height : 0};
        // The limits go in before the offset is read, so that the children are placed by whatever
        // the handle makes of the new limits.
        handle.set_viewport(bounds, max);
        scroll_offset = handle.offset();
        state->scroll = handle;
    }
    // One axis that is not visible is enough to clip both, since the mask is the whole box.
    const bool clips =
        style_.overflow_x != Overflow::Visible || style_.overflow_y != Overflow::Visible;
    window.with_text_style(style_.text, [&] {
        auto prepaint_children = [&] {
            // The offset applies inside the mask, which comes from the unscrolled bounds: the
            // children move while the clipped area stays put.
            window.with_element_offset(scroll_offset, [&] {
                for (auto& child : children_)
                    child.prepaint(window, app);
            });
        };
        if (clips) {
            window.with_content_mask({bounds}, prepaint_children);
        } else {
            prepaint_children();
        }
    });
    return state;
}

// Copies the style only when a hover applies, so paint can use style_ directly otherwise. The
// group's edit runs first and the div's own second, on the same copy: if the group sets a grey
// background and the div a blue one, blue is painted.
std::optional<Style> Div::hover_style(const PaintState& state, Window& window) const {
    std::optional<Style> style;
    if (group_hover_) {
        if (window.is_group_hovered(group_hover_->first)) {
            style = style_;
            group_hover_->second(*style);
        }
    }
    if (hover_ && state.hitbox && window.is_hovered(*state.hitbox)) {
        if (!style) style = style_;
        hover_(*style);
    }
    return style;
}

void Div::paint_background(Bounds bounds, const Style& style, Window& window) const {
    const float rem = window.rem_size();
    const Corners<float> radii = corner_pixels(style.corner_radii, rem);
    SceneBuilder& scene = window.scene_builder();
    for (const BoxShadow& shadow : style.box_shadow) {
        // The spread grows the box on every side and the offset then shifts it. A box at x 10, 100
        // wide, with offset 2 and spread 4 gives a shadow from 10 + 2 - 4 = 8, 108 wide, ending at
        // 116.
        const Bounds spread{{bounds.left() + shadow.offset.x - shadow.spread_radius,
                             bounds.top() + shadow.offset.y - shadow.spread_radius},
                            {bounds.size.width + 2 * shadow.spread_radius,
                             bounds.size.height + 2 * shadow.spread_radius}};
        scene.paint_shadow(Shadow{.bounds = spread,
                                  .mask = {},
                                  .corner_radii = radii,
                                  .color = shadow.color,
                                  .blur_radius = shadow.blur_radius});
    }
    const Edges<float> borders = edge_pixels(style.border_widths, rem);
    // Painted after the shadows so that the box covers them. A style without background or border
    // still adds a quad, a transparent one.
    scene.paint_quad(Quad{.bounds = bounds,
                          .mask = {},
                          .background = style.background.value_or(transparent_black()),
                          .border_color = style.border_color.value_or(transparent_black()),
                          .border_widths = borders,
                          .border_style = style.border_style,
                          .corner_radii = radii});
}

void Div::paint(Bounds bounds, RequestLayoutState&, PrepaintState& state, Window& window,
                App& app) {
    // Leaving here skips the children, the listeners and the dispatch node as well, so a hidden
    // div hears neither mouse nor actions.
    if (style_.display == Display::None || style_.visibility == Visibility::Hidden) return;
    const std::optional<Style> hovered = hover_style(*state, window);
    const Style& style = hovered ? *hovered : style_;
    // Gathered in one function so that the opacity below can wrap the div together with its
    // children.
    auto paint_all = [&] {
        paint_background(bounds, style, window);
        if (state->hitbox && style.mouse_cursor) {
            window.set_cursor_style(*style.mouse_cursor, *state->hitbox);
        }
        add_mouse_listeners(*state, window);
        // Kept in a variable because the push here and the pop after the contents must agree; a
        // node left on the tree would become the parent of unrelated elements.
        const bool dispatches = focus_ || !key_context_.empty() || !action_listeners_.empty();
        if (dispatches) {
            window.dispatch_tree().push_node(key_context_,
                                             focus_ ? std::optional(focus_->id()) : std::nullopt,
                                             focus_ && tab_stop_);
            // Must follow the push and come before the children paint, while this div's node is
            // the current one.
            add_key_listeners(window, app);
        }
        const bool clips =
            style.overflow_x != Overflow::Visible || style.overflow_y != Overflow::Visible;
        const Point offset = state->scroll ? state->scroll->offset() : Point{};
        auto paint_children = [&] {
            window.with_text_style(style.text, [&] {
                window.with_element_offset(offset, [&] {
                    for (auto& child : children_)
                        child.paint(window, app);
                });
            });
        };
        auto in_group = [&] {
            // The group is in force only while the children paint, which is when their hover_style
            // asks for it by name.
            if (group_ && state->hitbox) {
                window.with_hover_group(*group_, *state->hitbox, paint_children);
            } else {
                paint_children();
            }
        };
        auto contents = [&] {
            if (clips) {
                window.with_content_mask({bounds}, in_group);
            } else {
                in_group();
            }
        };
        if (has_accessible_) {
            // A copy, because the focus can change between frames. For a div that tracks the focus
            // these two flags override what accessible_state gave; otherwise the caller's state
            // stands.
            Accessible told = accessible_;
            if (focus_) {
                told.state.focusable = true;
                told.state.focused = focus_->is_focused(window.focus());
            }
            window.with_accessible(std::move(told), bounds, contents);
        } else {
            contents();
        }
        if (dispatches) window.dispatch_tree().pop_node();
        if (state->interaction && tooltip_) window.paint_unrecorded();
        if (state->interaction && state->interaction->tooltip_visible && tooltip_) {
            // Below the pointer, clear of its arrow, unless that leaves the window.
            const Bounds pointer{state->interaction->tooltip_at, {0, kPointerHeight}};
            // Built anew on each paint while it is visible, and drawn later so that it lies over
            // the rest. The pointer's box is already in window coordinates, hence the zero offset:
            // a pointer at y 50 keeps the tooltip clear of 50 to 70.
            window.defer_draw(AnyElement(detail::PlacedPopup(tooltip_(window, app), pointer)),
                              Point{0, 0});
        }
    };
    if (style.opacity) {
        window.scene_builder().with_opacity(*style.opacity, paint_all);
    } else {
        paint_all();
    }
}

void Div::add_key_listeners(Window& window, App& app) {
    for (auto& listener : action_listeners_) {
        // The node's listeners are called in both phases, so each compares the phase with its own:
        // one from capture_action ignores the bubble call. The callback is copied, but window and
        // app are held by address and must outlive the dispatch tree.
        window.dispatch_tree().on_action(
            listener.type, [callback = listener.callback, phase = listener.phase, w = &window,
                            a = &app](const Action& action, DispatchContext& cx) {
                if (cx.phase() == phase) callback(action, cx, *w, *a);
            });
    }
}

// Each listener captures copies and never the div itself, which is built for one frame and may be
// gone when an event arrives. `frame` takes the registrations; the `window` inside each listener
// is the one passed with the event.
void Div::add_mouse_listeners(const PaintState& state, Window& frame) {
    if (!state.hitbox) return;
    const Hitbox hitbox = *state.hitbox;
    // Whether the mouse is over the div is asked when the event arrives, not when the listener is
    // installed.
    auto bubble_over = [hitbox](DispatchPhase phase, Window& window) {
        return phase == DispatchPhase::Bubble && window.is_hovered(hitbox);
    };

    for (auto& [button, f] : mouse_down_) {
        frame.on_mouse_event([button, f, bubble_over](const InputEvent& event, DispatchPhase phase,
                                                      Window& window, App& app) {
            const auto* down = std::get_if<MouseDown>(&event);
            if (down && down->button == button && bubble_over(phase, window)) f(*down, window, app);
        });
    }
    for (auto& [button, f] : mouse_up_) {
        frame.on_mouse_event([button, f, bubble_over](const InputEvent& event, DispatchPhase phase,
                                                      Window& window, App& app) {
            const auto* up = std::get_if<MouseUp>(&event);
            if (up && up->button == button && bubble_over(phase, window)) f(*up, window, app);
        });
    }
    for (auto& f : mouse_move_) {
        frame.on_mouse_event([f, bubble_over](const InputEvent& event, DispatchPhase phase,
                                              Window& window, App& app) {
            const auto* move = std::get_if<MouseMove>(&event);
            if (move && bubble_over(phase, window)) f(*move, window, app);
        });
    }
    for (auto& f : wheel_) {
        frame.on_mouse_event([f, bubble_over](const InputEvent& event, DispatchPhase phase,
                                              Window& window, App& app) {
            const auto* wheel = std::get_if<Wheel>(&event);
            if (wheel && bubble_over(phase, window)) f(*wheel, window, app);
        });
    }
    if (state.scroll) {
        // Mutable because scrolling goes through the listener's own copy of the handle.
        frame.on_mouse_event([scroll = *state.scroll, bubble_over](const InputEvent& event,
                                                                   DispatchPhase phase,
                                                                   Window& window, App&) mutable {
            const auto* wheel = std::get_if<Wheel>(&event);
            if (!wheel || !bubble_over(phase, window)) return;
            // At its end a scroller lets the wheel move the one around it.
            if (!scroll_by_wheel(scroll, *wheel)) return;
            // Without this the scroller around this one would move for the same wheel event.
            window.stop_propagation();
            window.refresh();
        });
    }
    if (focus_) {
        frame.on_mouse_event([focus = *focus_, bubble_over](const InputEvent& event,
                                                            DispatchPhase phase, Window& window,
                                                            App&) {
            // Any mouse button gives the focus, not just the left one.
            if (!std::holds_alternative<MouseDown>(event) || !bubble_over(phase, window)) return;
            // The innermost focusable element under the mouse takes the focus; its ancestors
            // hear the press after it, and leave the focus where it is.
            if (window.default_prevented()) return;
            // Set even when the focus is already here. Otherwise a press in a focused input would
            // go unclaimed, and a focusable panel around it would take the focus away. The event
            // is marked rather than stopped, so other press listeners still hear it.
            window.prevent_default();
            if (!focus.is_focused(window.focus())) {
                focus.focus(window.focus());
                window.refresh();
            }
        });
    }
    if (!drops_.empty()) {
        frame.on_mouse_event([drops = drops_, bubble_over](const InputEvent& event,
                                                           DispatchPhase phase, Window& window,
                                                           App& app) {
            const auto& drag = window.active_drag();
            if (!std::holds_alternative<MouseUp>(event) || !drag || !bubble_over(phase, window)) {
                return;
            }
            for (const auto& drop : drops) {
                // Types must match exactly, without conversion: a value dragged as `const char*`
                // does not reach on_drop<std::string>. The first entry that matches takes the
                // drop.
                if (drop.type != drag->type) continue;
                // Holds a share of the value, so that it stays alive through the callback even if
                // the drag ends meanwhile.
                const auto value = drag->value;
                drop.callback(value.get(), window, app);
                window.stop_propagation();
                return;
            }
        });
    }
    // Clicks, drags, hover listeners and tooltips all make prepaint fetch an interaction, so none
    // of them is lost by returning here.
    if (!state.interaction) return;
    std::shared_ptr<Interaction> interaction = state.interaction;

    // One listener serves both, because a click and a drag compete for the same press.
    if (click_ || drag_) {
        frame.on_mouse_event([interaction, hitbox, bubble_over, click = click_, drag = drag_,
                              origin = hitbox.bounds.origin](const InputEvent& event,
                                                             DispatchPhase phase, Window& window,
                                                             App& app) {
            if (const auto* down = std::get_if<MouseDown>(&event)) {
                if (down->button == MouseButton::left && bubble_over(phase, window)) {
                    interaction->pressed = *down;
                }
            } else if (const auto* move = std::get_if<MouseMove>(&event)) {
                // There is no test for being over the div: a quick move may leave it before the
                // threshold is reached and must still start the drag.
                if (!drag || !interaction->pressed || phase != DispatchPhase::Bubble) return;
                if (move->pressed_button != MouseButton::left) return;
                const Point moved = move->position - interaction->pressed->position;
                // The distance is measured straight from the press: a move by (2, 2) is about 2.83
                // and still a press, one by (3, 0) starts the drag.
                if (std::hypot(moved.x, moved.y) < kDragThreshold) return;
                // Where in the div it was pressed: a press at (110, 60) on a div at (100, 50)
                // gives (10, 10). It has to be computed before the press is cleared.
                const Point held = interaction->pressed->position - origin;
                // Ends the press, so that the next move does not start a second drag and the
                // release does not count as a click.
                interaction->pressed.reset();
                window.start_drag(ActiveDrag{.type = drag->type,
                                             .value = drag->value,
                                             .preview = drag->start_preview(window, app),
                                             .cursor_offset = held});
            } else if (const auto* up = std::get_if<MouseUp>(&event)) {
                if (phase != DispatchPhase::Bubble) return;
                // Taken out whatever the button and wherever the release happens, so that a press
                // released elsewhere cannot pair with a later release over the div.
                auto pressed = std::exchange(interaction->pressed, std::nullopt);
                if (click && pressed && up->button == MouseButton::left &&
                    window.is_hovered(hitbox)) {
                    click(ClickEvent{*pressed, *up}, window, app);
                }
            }
        });
    }
    if (hover_listener_) {
        frame.on_mouse_event([interaction, hitbox, f = hover_listener_](const InputEvent& event,
                                                                        DispatchPhase phase,
                                                                        Window& window, App& app) {
            // Heard in the capture phase, so an element that stops the event while bubbling cannot
            // hide that the pointer has left.
            if (!std::holds_alternative<MouseMove>(event) || phase != DispatchPhase::Capture) {
                return;
            }
            const bool hovered = window.is_hovered(hitbox);
            // The exchange stores the new answer and gives back the old one: entering compares
            // true with false and calls f, the next move inside compares true with true and does
            // not.
            if (hovered != std::exchange(interaction->hovered, hovered)) f(hovered, window, app);
        });
    }
    if (tooltip_) {
        frame.on_mouse_event([interaction, hitbox](const InputEvent& event, DispatchPhase phase,
                                                   Window& window, App& app) {
            if (phase != DispatchPhase::Capture) return;
            const bool pressed = std::holds_alternative<MouseDown>(event);
            if (!pressed && !std::holds_alternative<MouseMove>(event)) return;
            const bool hovered = window.is_hovered(hitbox);
            if (!hovered || pressed) {
                interaction->tooltip_pending = false;
                // Leaving clears it and a press over the div sets it, so moving on inside after a
                // press brings no tooltip back.
                interaction->tooltip_quiet = hovered;
                if (std::exchange(interaction->tooltip_visible, false)) window.refresh();
                return;
            }
            // Without this each move over the div would start a timer of its own.
            if (interaction->tooltip_pending || interaction->tooltip_visible ||
                interaction->tooltip_quiet) {
                return;
            }
            interaction->tooltip_pending = true;
            interaction->tooltip_at = window.mouse_position();
            // The delay runs from this move; further moves inside neither restart it nor change
            // the place. The timer shares the interaction, which thus outlives the div, and holds
            // the window by id because it may close in the meantime; the update then fails and the
            // result is ignored.
            app.dispatcher().dispatch_after(
                kTooltipDelay, [interaction, id = window.id(), cx = app.to_async()] {
                    if (!std::exchange(interaction->tooltip_pending, false)) return;
                    interaction->tooltip_visible = true;
                    (void)cx.update_window(id, [](Window& shown, App&) { shown.refresh(); });
                });
        });
    }
}

}  // namespace ui
