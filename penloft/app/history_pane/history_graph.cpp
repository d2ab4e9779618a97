/*
 * Hosts the history graph as a canvas element: lays the map out, paints it and reports the pointer
 * to the pane. One Graph stands behind the canvas's two callbacks. prepaint() has to run first, as
 * it yields the layout, the hitbox and any corrected scroll; paint() records the drawing from that
 * layout, shapes texts on the way, paints, leaves the record in the shared drawn cell and
 * registers the listeners. These keep no state of their own: they work out what was hit and call
 * the pane.
 */
#include "penloft/app/history_pane/history_graph.h"

#include <cmath>
#include <utility>
#include <vector>

#include "penloft/app/history_pane/graph_paint.h"
#include "penloft/app/history_pane/history_pane.h"
#include "penloft/shared/history_map/layout.h"
#include "penloft/shared/history_map/queries.h"
#include "ui/element/canvas.h"
#include "ui/element/div.h"
#include "ui/text/text_system.h"
#include "ui/window/window.h"

namespace penloft::app::history_pane {

namespace {

namespace map = shared::history_map;

constexpr float kHoverReach = 10;
constexpr float kPixelsPerLine = 16;

// Travels from prepaint to paint inside a std::any, so it has to stay copyable.
struct Prepainted {
    map::HistoryMapLayout layout;
    ui::Hitbox hitbox;
    std::optional<float> corrected_scroll;
};

// A checkpoint's centre in graph coordinates, kept for the hover search.
struct Checkpoint {
    core::Ulid step;
    float x = 0;
    float y = 0;
};

class Graph {
public:
    explicit Graph(GraphInputs inputs) : in_(std::move(inputs)) {}

    Prepainted prepaint(ui::Bounds bounds, ui::Window& window) {
        Prepainted out;
        out.hitbox = window.insert_hitbox(bounds);
        // Without a history the hitbox is still placed, and paint() goes on with a default layout.
        if (!in_.history) return out;
        const map::Viewport view{bounds.size.width, bounds.size.height, in_.zoom, in_.scroll};
        // The request becomes a FollowMode by its number, so the two have to agree value for
        // value.
        auto laid = map::layout_for_pane(*in_.history, in_.scale, in_.now, view, in_.marker,
                                         static_cast<map::FollowMode>(in_.request));
        out.layout = std::move(laid.layout);
        if (laid.scroll) {
            // Kept even when it equals the present scroll, so paint() reports it in either case.
            // in_.scroll follows from 0.01 px of difference on, which makes this same frame record
            // the corrected value.
            out.corrected_scroll = *laid.scroll;
            if (std::abs(*laid.scroll - in_.scroll) > 0.01F) in_.scroll = *laid.scroll;
        }
        return out;
    }

    void paint(ui::Bounds bounds, Prepainted& state, ui::Window& window, ui::App& app) {
        // Panning wins when the grab is ready as well.
        const GraphCursor cursor = in_.panning      ? GraphCursor::ClosedHand
                                   : in_.grab_ready ? GraphCursor::OpenHand
                                                    : GraphCursor::None;
        if (cursor != GraphCursor::None) {
            window.set_cursor_style(cursor == GraphCursor::ClosedHand ? ui::CursorStyle::ClosedHand
                                                                      : ui::CursorStyle::OpenHand,
                                    state.hitbox);
        }
        // Filled by `measure` while record_graph runs; entry i belongs to graph.texts[i].
        std::vector<std::optional<ui::ShapedLine>> lines;
        const ui::TextStyle& style = window.text_style();
        ui::TextSystem& text_system = window.text_system();
        const MeasureText measure = [&](const std::string& text, float size, float weight,
                                        ui::Hsla colour) {
            ui::TextRun run = style.run(text.size());
            run.font.weight = weight;
            run.color = colour;
            auto shaped = text_system.shape_line(text, size, std::span(&run, 1));
            const float width = shaped ? shaped->width() : 0;
            // A failed shaping still adds an entry, with width 0. Leaving it out would shift the
            // later lines onto the wrong texts.
            lines.push_back(shaped ? std::optional(std::move(*shaped)) : std::nullopt);
            return width;
        };
        // Recording has to finish before painting, which needs the lines shaped along the way. The
        // record moves into the drawn cell afterwards, once paint_graph has read it.
        DrawnGraph graph = record_graph(state.layout, in_.look,
                                        GraphFrame{.bounds = bounds, .scale = in_.scale,
                                                   .now = in_.now, .scroll = in_.scroll,
                                                   .hovered = in_.hovered, .cursor = cursor},
                                        measure);
        // Clips to the graph, since labels and strokes may be recorded past its edges.
        window.with_content_mask(ui::ContentMask{bounds}, [&] {
            paint_graph(graph, in_.look, lines, window.scene_builder());
        });
        *in_.drawn = std::move(graph);
        // Deferred instead of called in the middle of painting. The closure takes the pane handle
        // and the scroll by value, so it needs nothing of this frame.
        if (state.corrected_scroll) {
            app.defer([pane = in_.pane, scroll = *state.corrected_scroll](ui::App& dapp) {
                (void)pane.update(dapp, [&](HistoryPane& p, ui::Context<HistoryPane>& cx) {
                    p.settle_view(scroll, cx);
                });
            });
        }
        listen(bounds, state, window);
    }

private:
    // The listeners capture these locals by value and not `this`, so they answer with the geometry
    // and mode of the paint that registered them. The copied `tracks` pointer keeps the tracks
    // alive for node_at.
    void listen(ui::Bounds bounds, const Prepainted& state, ui::Window& window) {
        const ui::WeakEntity<HistoryPane> pane = in_.pane;
        const ui::Hitbox hitbox = state.hitbox;
        const map::MapTracks tracks = state.layout.tracks;
        const float content_width = state.layout.content_width;
        const float width = bounds.size.width;
        const std::optional<map::TimeScale> scale = in_.scale;
        const bool grab_ready = in_.grab_ready;
        const ui::Point origin = bounds.origin;
        auto local = [origin](ui::Point p) { return map::Point{p.x - origin.x, p.y - origin.y}; };
        auto update = [pane](ui::App& app, auto f) {
            (void)pane.update(app, [&](HistoryPane& p, ui::Context<HistoryPane>& cx) { f(p, cx); });
        };
        std::vector<Checkpoint> checkpoints;
        for (const map::MapLane& lane : state.layout.lanes) {
            for (const map::MapNode& node : lane.nodes) {
                if (const auto* mark = std::get_if<map::NodeMark::Checkpoint>(&node.mark.value)) {
                    checkpoints.push_back({mark->step, node.x, node.y});
                }
            }
        }

        // Listeners hear the bubble phase last-added first: panning (added last) goes before
        // the marker and the hover, and stops them.
        window.on_mouse_event([=](const ui::InputEvent& event, ui::DispatchPhase phase,
                                  ui::Window& w, ui::App& app) {
            const auto* wheel = std::get_if<ui::Wheel>(&event);
            if (!wheel || phase != ui::DispatchPhase::Bubble || !w.is_hovered(hitbox)) return;
            const float per = wheel->delta.in_pixels ? 1 : kPixelsPerLine;
            // With no scale set the wheel zooms unless shift is held; with one set, control steps
            // the scale, so the two flags exclude each other. A delta of (0, -3) in lines gives an
            // amount of 3 * 16 = 48, while delta_y keeps the raw -3.
            const WheelInput input{.zoom = !scale && !wheel->modifiers.shift,
                                   .scale_step = scale && wheel->modifiers.control,
                                   .amount = (wheel->delta.x - wheel->delta.y) * per,
                                   .x = local(wheel->position).x,
                                   .content_width = content_width,
                                   .bounds_width = width,
                                   .in_lines = !wheel->delta.in_pixels,
                                   .delta_y = wheel->delta.y};
            update(app, [&](HistoryPane& p, auto& cx) { p.on_wheel(input, cx); });
        });
        window.on_mouse_event([=](const ui::InputEvent& event, ui::DispatchPhase phase,
                                  ui::Window& w, ui::App& app) {
            const auto* pinch = std::get_if<ui::Pinch>(&event);
            // Pinching is ignored while a scale is set.
            if (!pinch || scale || phase != ui::DispatchPhase::Bubble || !w.is_hovered(hitbox)) {
                return;
            }
            update(app, [&](HistoryPane& p, auto& cx) {
                p.pinch_zoom(pinch->delta, local(pinch->position).x, cx);
            });
        });
        window.on_mouse_event([=](const ui::InputEvent& event, ui::DispatchPhase phase,
                                  ui::Window& w, ui::App& app) {
            const auto* down = std::get_if<ui::MouseDown>(&event);
            if (!down || phase != ui::DispatchPhase::Bubble || !w.is_hovered(hitbox)) return;
            if (down->button != ui::MouseButton::left && down->button != ui::MouseButton::right) {
                return;
            }
            const auto cell = map::node_at(*tracks, local(down->position));
            if (!cell) return;
            if (down->button == ui::MouseButton::left) {
                update(app, [&](HistoryPane& p, auto& cx) { p.place_marker(*cell, cx); });
                return;
            }
            // The right press ends here, whereas a left press that placed the marker goes on to
            // other listeners.
            w.stop_propagation();
            update(app, [&](HistoryPane& p, auto& cx) { p.open_menu(*cell, w, cx); });
        });
        window.on_mouse_event([=](const ui::InputEvent& event, ui::DispatchPhase phase,
                                  ui::Window& w, ui::App& app) {
            const auto* move = std::get_if<ui::MouseMove>(&event);
            if (!move || phase != ui::DispatchPhase::Bubble) return;
            const map::Point at = local(move->position);
            const bool left_held = move->pressed_button == ui::MouseButton::left;
            // Dragging with the left button moves the marker from cell to cell. The hitbox is not
            // asked, so a drag outside the graph counts wherever node_at finds a cell.
            if (left_held) {
                if (const auto cell = map::node_at(*tracks, at)) {
                    update(app, [&](HistoryPane& p, auto& cx) { p.place_marker(*cell, cx); });
                }
            }
            // Stays empty while the left button is held or the pointer is outside the graph;
            // passing that on clears the hover.
            std::optional<core::Ulid> found;
            if (!left_held && w.is_hovered(hitbox)) {
                float best = kHoverReach;
                bool any = false;
                for (const Checkpoint& c : checkpoints) {
                    const float d = std::hypot(c.x - at.x, c.y - at.y);
                    // `any` admits a first checkpoint at exactly 10 px, which `d >= best` alone
                    // would refuse. Distances of 10, 7 and 7 pick the second, as a tie keeps the
                    // earlier one.
                    if (d > kHoverReach || (any && d >= best)) continue;
                    best = d;
                    any = true;
                    found = c.step;
                }
            }
            update(app, [&](HistoryPane& p, auto& cx) { p.set_hovered(found, cx); });
        });
        window.on_mouse_event([=](const ui::InputEvent& event, ui::DispatchPhase phase,
                                  ui::Window& w, ui::App& app) {
            if (phase != ui::DispatchPhase::Bubble) return;
            if (const auto* down = std::get_if<ui::MouseDown>(&event)) {
                // With the grab ready the left button pans too, and stopping the event keeps the
                // same press from placing the marker.
                const bool pans = down->button == ui::MouseButton::middle ||
                                  (down->button == ui::MouseButton::left && grab_ready);
                if (!pans || !w.is_hovered(hitbox)) return;
                w.stop_propagation();
                // Window x, not graph x; pan_to below must get the same kind, or the pan would
                // jump by the graph's origin.
                update(app, [&](HistoryPane& p, auto& cx) { p.start_pan(down->position.x, cx); });
            } else if (const auto* move = std::get_if<ui::MouseMove>(&event)) {
                // Neither moves nor releases test the hitbox, so a pan carries on and ends outside
                // the graph as well. A move that panned is stopped before the hover listener hears
                // it.
                bool panned = false;
                update(app, [&](HistoryPane& p, auto& cx) {
                    panned = p.pan_to(move->position.x, content_width, width, cx);
                });
                if (panned) w.stop_propagation();
            } else if (std::holds_alternative<ui::MouseUp>(event)) {
                update(app, [&](HistoryPane& p, auto& cx) { p.end_pan(cx); });
            }
        });
    }

    GraphInputs in_;
};

}  // namespace

ui::AnyElement history_graph(GraphInputs inputs) {
    // Shared by both callbacks, so the scroll that prepaint() corrects in in_ is the one paint()
    // records.
    auto graph = std::make_shared<Graph>(std::move(inputs));
    return ui::AnyElement(
        ui::div().id(kGraphElementId).size_full().child(ui::AnyElement(
            ui::canvas(
                [graph](ui::Bounds bounds, ui::Window& window, ui::App&) -> std::any {
                    return graph->prepaint(bounds, window);
                },
                [graph](ui::Bounds bounds, std::any& state, ui::Window& window, ui::App& app) {
                    graph->paint(bounds, std::any_cast<Prepainted&>(state), window, app);
                })
                .size_full())));
}

}  // namespace penloft::app::history_pane
