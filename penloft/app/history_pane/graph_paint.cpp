/*
 * Replays a recorded graph into the scene. A short-lived Painter goes through the record from back
 * to front: strokes, dots, rings, the marker with its pill, the hover pill, then the texts. The
 * record's positions are relative to the graph, and at() shifts them by the origin of its bounds.
 * Nothing is measured here: the shaped lines come in beside the record and are matched to its
 * texts by index.
 */
#include "penloft/app/history_pane/graph_paint.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace penloft::app::history_pane {

namespace {

constexpr int kArcSegments = 8;

ui::Quad box(ui::Bounds bounds, ui::Hsla fill, float radius, float border = 0,
             ui::Hsla border_colour = {}) {
    ui::Quad quad;
    quad.bounds = bounds;
    quad.background = fill;
    quad.border_color = border_colour;
    quad.border_widths = ui::Edges<float>::all(border);
    quad.corner_radii = ui::Corners<float>::all(radius);
    return quad;
}

struct Painter {
    const DrawnGraph& graph;
    const GraphLook& look;
    ui::SceneBuilder& scene;
    // Read from `graph`, so it must stay declared after it.
    ui::Point origin = graph.bounds.origin;

    ui::Point at(float x, float y) const { return {origin.x + x, origin.y + y}; }

    void circle(float x, float y, float diameter, ui::Hsla fill, float border = 0,
                ui::Hsla border_colour = {}) const {
        scene.paint_quad(box({at(x - diameter / 2, y - diameter / 2), {diameter, diameter}}, fill,
                             diameter / 2, border, border_colour));
    }

    // A quarter circle of `radius` about (cx, cy), from angle `from` on, clockwise on screen.
    void arc(std::vector<ui::PathPrimitive::Vertex>& vertices, float cx, float cy, float radius,
             float from) const {
        // Starts at 1 because the caller has already pushed the arc's first point; i = 8 lands a
        // quarter turn on.
        for (int i = 1; i <= kArcSegments; ++i) {
            const float angle =
                from + static_cast<float>(i) / kArcSegments * std::numbers::pi_v<float> / 2;
            vertices.push_back({at(cx + radius * std::cos(angle), cy + radius * std::sin(angle)),
                                false});
        }
    }

    void stroke(const GraphStroke& s) const {
        // A quad centred on x0, its ends rounded by half the width. The height is y1 - y0, so y0
        // has to be the upper end.
        if (s.kind == StrokeKind::PositionBar) {
            scene.paint_quad(
                box({at(s.x0 - s.width / 2, s.y0), {s.width, s.y1 - s.y0}}, s.colour, s.width / 2));
            return;
        }
        ui::PathPrimitive path;
        path.color = s.colour;
        path.stroke_width = s.width;
        if (s.dashed) path.dash = {s.dash, s.gap};
        path.vertices.push_back({at(s.x0, s.y0), true});
        if (s.bent) {
            const float r = s.radius;
            if (s.y0 > s.y1) {
                // Rising to a track above: up, then round the corner to the right.
                path.vertices.push_back({at(s.x0, s.y1 + r), false});
                // Angle pi about this centre is (x0, y1 + r), the vertex just pushed; the arc ends
                // at (x0 + r, y1), level with the target track.
                arc(path.vertices, s.x0 + r, s.y1 + r, r, std::numbers::pi_v<float>);
            } else {
                // Falling to a track below: right first, then round the corner down to (x1, y0 +
                // r).
                path.vertices.push_back({at(s.x1 - r, s.y0), false});
                arc(path.vertices, s.x1 - r, s.y0 + r, r, -std::numbers::pi_v<float> / 2);
            }
        }
        path.vertices.push_back({at(s.x1, s.y1), false});
        scene.paint_path(std::move(path));
    }

    void ring(const DrawnRing& r) const {
        // The paper fill hides the strokes and dots that run under the ring.
        circle(r.x, r.y, r.outer, look.paper, r.border, r.colour);
        if (r.filled) circle(r.x, r.y, r.inner, r.colour);
    }

    void pill_box(float x, float y, float width, float height) const {
        scene.paint_quad(box({at(x, y), {width, height}}, look.paper, 4, 1,
                             look.ink.opacity(std::clamp(look.strengths.faint, 0.0F, 1.0F))));
    }

    void notch(const MarkerPill& pill) const {
        const float edge = pill.above ? pill.y + pill.height : pill.y;
        // Keeps the tip 10 px inside the pill's ends, so the 10 px wide base stays on the edge: a
        // pill at x 6, 100 wide, with the marker at 8 gives 16. The max stops the upper bound from
        // falling below the lower one in a pill under 20 px wide.
        const float cx = std::clamp(graph.marker->x, pill.x + 10,
                                    std::max(pill.x + 10, pill.x + pill.width - 10));
        const float tip = pill.above ? edge + 5 : edge - 5;
        ui::PathPrimitive path;
        path.filled = true;
        path.color = look.ink.opacity(std::clamp(look.strengths.notch, 0.0F, 1.0F));
        path.vertices = {{at(cx - 5, edge), true}, {at(cx + 5, edge), false}, {at(cx, tip), false}};
        scene.paint_path(std::move(path));
    }

    void run(const std::vector<std::optional<ui::ShapedLine>>& lines) const {
        // At the first step the bar stands for the marker, so it is held back and drawn over the
        // rings.
        const bool bars_over = graph.marker_at_position;
        for (const GraphStroke& s : graph.strokes) {
            if (bars_over && s.kind == StrokeKind::PositionBar) continue;
            stroke(s);
        }
        for (const DrawnDot& dot : graph.dots)
            circle(dot.x, dot.y, dot.diameter, dot.colour);
        for (const DrawnRing& r : graph.rings)
            ring(r);
        if (bars_over) {
            for (const GraphStroke* s : strokes_of_kind(graph.strokes, StrokeKind::PositionBar))
                stroke(*s);
        }
        if (graph.marker_ring) {
            if (graph.marker_pill) {
                const MarkerPill& pill = *graph.marker_pill;
                pill_box(pill.x, pill.y, pill.width, pill.height);
                if (graph.marker) notch(pill);
            }
            const DrawnRing& r = *graph.marker_ring;
            circle(r.x, r.y, r.outer, look.paper, r.border, r.colour);
            circle(r.x, r.y, r.inner, r.colour);
        }
        if (graph.hover_pill) {
            const HoverPill& pill = *graph.hover_pill;
            pill_box(pill.x, pill.y, pill.width, pill.height);
        }
        // Texts go last, or the pills' paper would cover their own lines. An entry that could not
        // be shaped is skipped but keeps its index.
        for (size_t i = 0; i < graph.texts.size() && i < lines.size(); ++i) {
            if (!lines[i]) continue;
            const DrawnText& text = graph.texts[i];
            // 1.4 has to match kLineHeight in the recorder, which centres the pill lines by it.
            lines[i]->paint(at(text.x, text.y), text.size * 1.4F, scene);
        }
    }
};

}  // namespace

void paint_graph(const DrawnGraph& graph, const GraphLook& look,
                 const std::vector<std::optional<ui::ShapedLine>>& lines, ui::SceneBuilder& scene) {
    Painter{graph, look, scene}.run(lines);
}

}  // namespace penloft::app::history_pane
