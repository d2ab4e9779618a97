// The pane's element tree: the band of controls, the graph with "Return to now" over it, and
// the naming field or the popup menu floating over the graph at their cell.
#include <chrono>
#include <memory>
#include <utility>

#include "penloft/app/actions/actions.h"
#include "penloft/app/history_pane/history_graph.h"
#include "penloft/app/history_pane/history_pane.h"
#include "ui/element/canvas.h"
#include "ui/element/div.h"
#include "ui/element/popup_placement.h"
#include "ui/input/key_actions.h"
#include "ui/kit/button.h"
#include "ui/kit/icons.h"
#include "ui/kit/input.h"
#include "ui/kit/theme.h"
#include "ui/kit/tooltip.h"
#include "ui/window/window.h"

namespace penloft::app::history_pane {

namespace {

namespace map = shared::history_map;

using Weak = ui::WeakEntity<HistoryPane>;

// The distance from a cell's point to the field or menu opened on it, added to go below the point
// and subtracted to go above.
constexpr float kOverlayGap = 14;

// Handlers reach the pane through a weak handle, so the element tree does not own the pane that
// built it. Many callers pass lambdas that capture their locals by reference, which relies on `f`
// having run by the time this returns.
template <class F>
void update(const Weak& pane, ui::App& app, F f) {
    (void)pane.update(app, [&](HistoryPane& p, ui::Context<HistoryPane>& cx) { f(p, cx); });
}

map::Moment now_utc() {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    // Rounding down to whole seconds leaves a remainder from zero to just under one second, which
    // fits the unsigned nanoseconds: 1.25 s becomes 1 and 250000000.
    const auto seconds = std::chrono::floor<std::chrono::seconds>(since);
    // A clock before 1970 still renders: the map reads the epoch.
    if (since.count() < 0) return map::Moment{};
    return map::Moment{seconds.count(), static_cast<uint32_t>(
                                            std::chrono::nanoseconds(since - seconds).count())};
}

// The button changes nothing in the pane itself; it has the pane emit the command, and whoever
// listens to the pane carries it out. The label doubles as the tooltip, so it is copied for both
// uses and not moved.
ui::Button band_button(const char* id, std::string label, BandCommand command, const Weak& pane) {
    return std::move(ui::Button(id).label(label).size(ui::ButtonSize::small).tooltip(
                         ui::tooltip(label)))
        .on_click([pane, command](ui::Window&, ui::App& app) {
            update(pane, app, [&](HistoryPane&, ui::Context<HistoryPane>& cx) {
                cx.emit(command);
            });
        });
}

// `shown` is the layout at the time of building, and the click handler keeps it. The handler's
// idea of which item is on is therefore that of the frame the user clicked in.
ui::Button layout_item(const char* id, const char* label, PaneLayout item, PaneLayout shown,
                       const Weak& pane) {
    return ui::Button(id).label(label).size(ui::ButtonSize::small).selected(item == shown)
        .on_click([pane, item, shown](ui::Window&, ui::App& app) {
            // The group reports its items' new states: the clicked one flips.
            bool states[] = {shown == PaneLayout::Overview, shown == PaneLayout::Timeline};
            states[static_cast<size_t>(item)] = !states[static_cast<size_t>(item)];
            update(pane, app, [&](HistoryPane& p, ui::Context<HistoryPane>& cx) {
                p.toggle_layout(states, shown, cx);
            });
        });
}

// An element of no size that draws `overlay` after the frame at the window point `at`, moved or
// turned to the other side where it would cross the window's edge.
ui::AnyElement floating(ui::AnyElement overlay, ui::Point at) {
    // The element sits behind a shared pointer because the callback is not mutable: it can still
    // move the element out through the pointer, and any copy of the callback sees the same,
    // already emptied, holder.
    auto held = std::make_shared<std::optional<ui::AnyElement>>(std::move(overlay));
    return ui::AnyElement(ui::canvas(
        [held, at](ui::Bounds, ui::Window& window, ui::App&) -> std::any {
            if (*held) {
                // The anchor is a rectangle of no size at `at`, so the popup is placed against a
                // point. Drawing is deferred so that the overlay lands on top of the graph and is
                // not painted in the pane's own order.
                window.defer_draw(
                    ui::AnyElement(ui::detail::PlacedPopup(std::move(**held), ui::Bounds{at, {}})),
                    ui::Point{0, 0});
            }
            // The holder is emptied after use, so a second run of the callback finds nothing and
            // does not draw an element that has been moved from.
            held->reset();
            return {};
        },
        {}));
}

// An element of no size, painted after the pane's others, that tells the pane where the
// keyboard is once the frame's focus tree is known.
ui::AnyElement focus_watch(const Weak& pane, ui::FocusHandle focus,
                           std::optional<ui::FocusHandle> field) {
    return ui::AnyElement(ui::canvas({}, [=](ui::Bounds, std::any&, ui::Window& window,
                                             ui::App& app) {
        // The pane counts as holding the keyboard when the focus is on it or on something inside
        // it, which is why the dispatch tree is needed. The field is compared directly, and with
        // no field open the answer is false.
        const bool pane_holds = focus.contains_focused(window.focus(), window.dispatch_tree());
        const bool field_holds = field && field->is_focused(window.focus());
        // The pane is told after the paint and not during it, because `watch_focus` can finish the
        // naming, emit a request and ask for another frame. The two answers are captured by value,
        // as the window's focus may have changed by the time this runs.
        app.defer([=](ui::App& dapp) {
            update(pane, dapp, [&](HistoryPane& p, ui::Context<HistoryPane>& cx) {
                p.watch_focus(pane_holds, field_holds, cx);
            });
        });
    }));
}

}  // namespace

// Builds the whole tree afresh from the pane's fields: the band, then the graph area, then a root
// that holds both with the focus watch, and last whichever overlay is open. Apart from reading the
// clock, it works from state already stored, so a change shows only once something has called
// `notify`.
ui::AnyElement HistoryPane::render(ui::Window&, ui::Context<HistoryPane>& cx) {
    const ui::Theme& theme = ui::theme(cx.app());
    const bool dark = theme.is_dark();
    const Weak pane = cx.weak_entity();
    // The scroll position and the pending request are kept separately for each view, and this
    // index picks the pair that belongs to the one being shown.
    const size_t view = view_index(cx.app());
    const ui::Hsla ink = theme.colors.foreground;
    const ui::Hsla paper = theme.colors.background;

    // The band neither grows nor shrinks, so a short window takes its height from the graph and
    // leaves the controls whole.
    auto band = ui::div()
                    .id("history-band")
                    .flex_row()
                    .w(ui::Fraction{1})
                    .flex_grow(0)
                    .flex_shrink(0)
                    .min_h(ui::Pixels{38})
                    .padding({ui::Pixels{7}, ui::Pixels{14}, ui::Pixels{7}, ui::Pixels{14}})
                    .gap(ui::Pixels{7})
                    .items_center()
                    .justify(ui::JustifyContent::End)
                    .bg(paper)
                    .with_style([&](ui::Style& style) {
                        style.border_widths.bottom = ui::Pixels{1};
                        style.border_color = ink.opacity(0.08F);
                    })
                    .child(ui::AnyElement(band_button("history-now", "Now", BandCommand::Now, pane)))
                    .child(ui::AnyElement(
                        std::move(ui::icon_button("history-centre", ui::IconName::Locate)
                                      .tooltip(ui::tooltip("Centre"))
                                      .accessible_name("Centre"))
                            .on_click([pane](ui::Window&, ui::App& app) {
                                // This button emits its command directly because `band_button`
                                // makes only buttons with text. The accessible name stands in for
                                // the label that the icon lacks.
                                update(pane, app, [](HistoryPane&, ui::Context<HistoryPane>& c) {
                                    c.emit(BandCommand::Centre);
                                });
                            })));
    // The controls in the middle depend on the layout: the overview is fitted and zoomed freely,
    // while the timeline picks one of a set of scales. The calls on `band` change it in place, so
    // their results can be dropped and the later calls carry on with the same object.
    if (layout_ == PaneLayout::Overview) {
        std::move(band)
        .child(ui::AnyElement(band_button("history-fit", "Fit", BandCommand::Fit, pane)))
                   .child(ui::AnyElement(
                       band_button("history-zoom-out", "\u2212", BandCommand::ZoomOut, pane)))
                   .child(ui::AnyElement(
                       band_button("history-zoom-in", "+", BandCommand::ZoomIn, pane)));
    } else {
        std::move(band).child(ui::AnyElement(
            ui::div().w(ui::Pixels{80}).h(ui::Pixels{24}).text_size(ui::Pixels{11}).child(
                ui::AnyElement(ui::Select("history-level", scale_select_)))));
    }
    // The layout switch is added after the branch, so it keeps its place at the right-hand end of
    // the band in both layouts.
    std::move(band).child(ui::AnyElement(
        ui::div().id("history-layout-box").child(ui::AnyElement(
            ui::div()
                .id("history-layout")
                .flex_row()
                .gap(ui::Pixels{2})
                .child(ui::AnyElement(layout_item("history-overview", "Overview",
                                                  PaneLayout::Overview, layout_, pane)))
                .child(ui::AnyElement(layout_item("history-timeline", "Timeline",
                                                  PaneLayout::Timeline, layout_, pane)))))));

    std::optional<map::TimeScale> scale;
    // An empty scale is how the graph learns that it is drawing the overview, so the selection
    // must not be passed on while that layout is shown.
    if (layout_ == PaneLayout::Timeline) scale = selected_scale(cx.app());
    // The zero minimum height lets the area shrink below its content, and the relative position
    // makes it the frame that "Return to now" is placed against. The graph receives `drawn_`, the
    // record the marker keys and the overlays read back later. Grabbing is held off while a name
    // is being typed, so that a key meant for the field does not ready the graph for panning.
    auto graph_area =
        ui::div()
            .id("history-graph")
            .w(ui::Fraction{1})
            .flex_grow(1)
            .flex_shrink(1)
            .min_h(ui::Pixels{0})
            .with_style([](ui::Style& style) { style.position = ui::Position::Relative; })
            .child(history_graph(GraphInputs{.hovered = hovered_,
                                             .pane = pane,
                                             .marker = marker_,
                                             .drawn = drawn_,
                                             .history = shown_history_,
                                             .now = now_utc(),
                                             .zoom = zoom_,
                                             .scroll = scroll_[view],
                                             .look = GraphLook::make(dark, ink, paper),
                                             .grab_ready = grab_ && !naming_,
                                             .panning = pan_from_.has_value(),
                                             .request = requests_[view],
                                             .scale = scale}));
    // The button sends the same command as "Now" in the band, so there is one way back to the
    // present. It is positioned absolutely and takes no room from the graph.
    if (shows_return_to_now()) {
        std::move(graph_area).child(ui::AnyElement(
            ui::div()
                .with_style([](ui::Style& style) {
                    style.position = ui::Position::Absolute;
                    style.inset.right = ui::Pixels{12};
                    style.inset.bottom = ui::Pixels{12};
                })
                .child(ui::AnyElement(
                    band_button("history-follow", "Return to now", BandCommand::Now, pane)))));
    }

    // The root tracks `focus_`, the handle given to the popup menu as its action context, so
    // actions chosen in the menu arrive at the handlers here just as key bindings do. Each handler
    // only passes the call on; whether there is a marker or a menu target to act on is checked in
    // the method it calls.
    auto root = ui::div()
                    .id("history-pane")
                    .flex_col()
                    .size_full()
                    .bg(paper)
                    .key_context(ui::KeyContext(kKeyContext))
                    .track_focus(focus_)
                    .on_action<MarkerBack>([pane](const MarkerBack&, ui::Window&, ui::App& app) {
                        update(pane, app, [](HistoryPane& p, auto& c) { p.marker_back(c); });
                    })
                    .on_action<MarkerOn>([pane](const MarkerOn&, ui::Window&, ui::App& app) {
                        update(pane, app, [](HistoryPane& p, auto& c) { p.marker_on(c); });
                    })
                    .on_action<MarkerCheckpointBack>(
                        [pane](const MarkerCheckpointBack&, ui::Window&, ui::App& app) {
                            update(pane, app,
                                   [](HistoryPane& p, auto& c) { p.marker_checkpoint_back(c); });
                        })
                    .on_action<MarkerCheckpointOn>(
                        [pane](const MarkerCheckpointOn&, ui::Window&, ui::App& app) {
                            update(pane, app,
                                   [](HistoryPane& p, auto& c) { p.marker_checkpoint_on(c); });
                        })
                    .on_action<MarkerUp>([pane](const MarkerUp&, ui::Window&, ui::App& app) {
                        update(pane, app, [](HistoryPane& p, auto& c) { p.marker_up(c); });
                    })
                    .on_action<MarkerDown>([pane](const MarkerDown&, ui::Window&, ui::App& app) {
                        update(pane, app, [](HistoryPane& p, auto& c) { p.marker_down(c); });
                    })
                    .on_action<ContinueFromHere>(
                        [pane](const ContinueFromHere&, ui::Window&, ui::App& app) {
                            update(pane, app,
                                   [](HistoryPane& p, auto& c) { p.continue_from_here(c); });
                        })
                    .on_action<NameThisCheckpoint>(
                        [pane](const NameThisCheckpoint&, ui::Window& w, ui::App& app) {
                            // The naming actions also pass the window on, because opening the
                            // field moves the keyboard focus into it.
                            update(pane, app, [&](HistoryPane& p, auto& c) {
                                p.name_this_checkpoint(w, c);
                            });
                        })
                    .on_action<AddACheckpoint>(
                        [pane](const AddACheckpoint&, ui::Window& w, ui::App& app) {
                            update(pane, app,
                                   [&](HistoryPane& p, auto& c) { p.add_a_checkpoint(w, c); });
                        })
                    .on_action<NameThisPath>([pane](const NameThisPath&, ui::Window& w,
                                                    ui::App& app) {
                        update(pane, app, [&](HistoryPane& p, auto& c) { p.name_this_path(w, c); });
                    })
                    .on_action<StopNaming>([pane](const StopNaming&, ui::Window&, ui::App& app) {
                        update(pane, app, [](HistoryPane& p, auto& c) { p.stop_naming(c); });
                    })
                    .on_action<ui::KeyPressed>([pane](const ui::KeyPressed& key,
                                                      ui::DispatchContext&, ui::Window&,
                                                      ui::App& app) {
                        // Presses and releases are both passed on with their key, and the pane
                        // decides which key readies the grab. Without the release handler, a grab
                        // once readied would not be ended by letting go of the key.
                        update(pane, app, [&](HistoryPane& p, auto& c) { p.grab_on(key.key, c); });
                    })
                    .on_action<ui::KeyReleased>([pane](const ui::KeyReleased& key,
                                                       ui::DispatchContext&, ui::Window&,
                                                       ui::App& app) {
                        update(pane, app,
                               [&](HistoryPane& p, auto& c) { p.grab_off(key.key, c); });
                    })
                    .child(ui::AnyElement(std::move(band)))
                    .child(ui::AnyElement(std::move(graph_area)))
                    .child(focus_watch(pane, focus_,
                                       naming_ ? std::optional(naming_->input.read(cx.app())
                                                                   .focus_handle())
                                               : std::nullopt));

    // The field, else the menu, floats over the graph at its cell.
    const ui::Point graph_origin = drawn_->bounds.origin;
    // The cell's x and y are relative to the graph, so the origin of the last paint is added to
    // turn them into a window point. With the origin at y 38 and a frame at y 100, an overlay
    // below starts from 152 and one above from 124. The field is tested first, so it wins if both
    // are set.
    if (naming_) {
        const float dy = naming_->above ? -kOverlayGap : kOverlayGap;
        // The field floats outside the normal paint order, so it carries the pane's key context
        // and a `StopNaming` handler of its own. Leaving the field by that key then does not
        // depend on the handler on the root.
        auto field = ui::div()
                         .id("history-name")
                         .w(ui::Pixels{220})
                         .padding({ui::Rems{0.25F}, ui::Pixels{0}, ui::Rems{0.25F}, ui::Pixels{0}})
                         .rounded(ui::Pixels{6})
                         .bg(theme.colors.popover_background)
                         .text_color(theme.colors.popover_foreground)
                         .shadow({{ink.opacity(0.1F), {0, 0}, 0, 1},
                                  {ui::black().opacity(0.1F), {0, 4}, 3, -1},
                                  {ui::black().opacity(0.1F), {0, 2}, 2, -2}})
                         .key_context(ui::KeyContext(kKeyContext))
                         .on_action<StopNaming>([pane](const StopNaming&, ui::Window&,
                                                       ui::App& app) {
                             update(pane, app, [](HistoryPane& p, auto& c) { p.stop_naming(c); });
                         })
                         .child(ui::AnyElement(ui::Input(naming_->input)));
        std::move(root).child(floating(
            ui::AnyElement(std::move(field)),
            {graph_origin.x + naming_->x, graph_origin.y + naming_->y + dy}));
    } else if (menu_target_) {
        // The menu goes by the same rule as the field: above the point for a cell with no path,
        // below it for the rest. The field has the answer stored in `above`, because the menu's
        // cell is gone by the time it is drawn.
        const float dy = menu_target_->cell.no_path() ? -kOverlayGap : kOverlayGap;
        std::move(root).child(floating(
            ui::AnyElement(menu_target_->menu),
            {graph_origin.x + menu_target_->cell.frame.x,
             graph_origin.y + menu_target_->cell.frame.y + dy}));
    }
    return ui::AnyElement(std::move(root));
}

}  // namespace penloft::app::history_pane
