/*
 * Works out the picture of a laid-out history map as plain values. record_graph builds a Recorder
 * for one run, which copies the layout's general figures, turns ticks, lanes, connectors and nodes
 * into strokes, rings and dots, places the two pills, and finally measures and places the texts.
 * The steps share graph_ and hovered_ and depend on their order: frames() finds the hovered
 * checkpoint that hover_pill() needs, and texts() writes into the pills recorded before it.
 */
#include "penloft/app/history_pane/graph_record.h"

#include <algorithm>
#include <utility>
#include <variant>

#include "penloft/app/history_pane/label_fit.h"
#include "penloft/shared/history_map/labels.h"

namespace penloft::app::history_pane {

namespace {

namespace map = shared::history_map;

constexpr float kRuleTop = 36;
constexpr float kLineHeight = 1.4F;

ui::Hsla times(ui::Hsla ink, float strength) {
    return ink.opacity(std::clamp(strength, 0.0F, 1.0F));
}

// Good for a single run(), which moves graph_ out at the end. The layout, look, frame and
// measuring callback are held by reference and must outlive it.
class Recorder {
public:
    Recorder(const map::HistoryMapLayout& layout, const GraphLook& look, const GraphFrame& frame,
             const MeasureText& measure)
        : layout_(layout), look_(look), frame_(frame), measure_(measure),
          width_(frame.bounds.size.width), height_(frame.bounds.size.height) {}

    DrawnGraph run() {
        start();
        strokes();
        frames();
        marker();
        hover_pill();
        texts();
        return std::move(graph_);
    }

private:
    void start() {
        graph_.bounds = frame_.bounds;
        graph_.now_x = layout_.now_x;
        graph_.shared_tracks = layout_.tracks;
        graph_.labels_left_out = layout_.culled;
        graph_.gap = layout_.spacing;
        graph_.step = layout_.step_width;
        graph_.content_width = layout_.content_width;
        graph_.scroll = frame_.scroll;
        graph_.cursor = frame_.cursor;
        graph_.drawn = true;
        graph_.marker_at_position = layout_.at_start;
        // Recorded even at the first step, where marker() adds neither ring nor pill.
        if (layout_.marker) {
            graph_.marker = DrawnMarker{
                .cell = {layout_.marker->track_index, layout_.marker->frame_index},
                .x = layout_.marker->x,
                .y = layout_.marker->y};
        }
    }

    void line(StrokeKind kind, float x0, float y0, float x1, float y1, float width,
              ui::Hsla colour) {
        graph_.strokes.push_back(GraphStroke{.x0 = x0, .y0 = y0, .x1 = x1, .y1 = y1,
                                             .width = width, .colour = colour, .kind = kind});
    }

    // The main lane is dimmed ink; other lanes and the connectors take the path colour at 70 %
    // opacity.
    ui::Hsla path_stroke_colour(bool main) const {
        return main ? times(look_.ink, look_.strengths.main_path) : look_.path_colour.opacity(0.7F);
    }

    void strokes() {
        const GraphStrengths& s = look_.strengths;
        for (const map::AxisTick& tick : layout_.ticks) {
            // One px of slack keeps a rule whose line straddles the edge.
            if (tick.x < -1 || tick.x > width_ + 1) continue;
            line(StrokeKind::Rule, tick.x, kRuleTop, tick.x, height_, 1,
                 times(look_.ink, tick.major ? s.rule : s.faint));
            // Minor ticks are dashed, 2 px on and 3 px off. line() has just appended the rule, so
            // back() is this one.
            if (!tick.major) {
                graph_.strokes.back().dashed = true;
                graph_.strokes.back().dash = 2;
                graph_.strokes.back().gap = 3;
            }
        }
        if (layout_.origin_mark) {
            const map::Point at = *layout_.origin_mark;
            line(StrokeKind::LeadBar, at.x, at.y - 10, at.x, at.y + 10, 3,
                 times(look_.ink, s.rule));
        }
        for (size_t i = 0; i < layout_.lanes.size(); ++i) {
            const map::MapLane& lane = layout_.lanes[i];
            // Lanes and tracks run in parallel by index; a lane beyond the last track gets a
            // default id instead of an out-of-range read.
            const core::Ulid path = i < layout_.tracks->size() ? (*layout_.tracks)[i].path
                                                                : core::Ulid{};
            graph_.tracks.push_back(DrawnTrack{.path = path, .y = lane.y, .first_x = lane.x_start,
                                               .last_x = lane.x_end, .main = lane.main});
            // A lane without length has no line to draw, but its DrawnTrack is already recorded.
            if (std::abs(lane.x_end - lane.x_start) < 0.01F) continue;
            line(StrokeKind::Track, lane.x_start, lane.y, lane.x_end, lane.y, 2,
                 path_stroke_colour(lane.main));
        }
        for (const map::MapConnector& curve : layout_.connectors) {
            line(StrokeKind::Curve, curve.x0, curve.y0, curve.x1, curve.y1, 2,
                 path_stroke_colour(false));
            graph_.strokes.back().bent = true;
            // At least 1 px, so that a zero radius still leaves the painter a corner to round.
            graph_.strokes.back().radius = std::max(curve.radius, 1.0F);
        }
        if (layout_.start) {
            // The bar is 20 px tall where it stands for the marker and 12 px otherwise.
            const float half = layout_.at_start ? 10 : 6;
            line(StrokeKind::PositionBar, layout_.start->x, layout_.start->y - half,
                 layout_.start->x, layout_.start->y + half, 2, look_.ink);
        }
        if (now_shown()) line(StrokeKind::NowLine, *layout_.now_x, layout_.top, *layout_.now_x,
                              height_, 1, look_.now_colour);
    }

    // Asked by both strokes() and texts(), so that the line and its "Now" label appear and vanish
    // together.
    bool now_shown() const {
        return layout_.now_x && *layout_.now_x >= 0 && *layout_.now_x <= width_;
    }

    void ring(const map::MapNode& node, const core::Ulid& path, bool filled) {
        graph_.rings.push_back(DrawnRing{.filled = filled, .inner = 5.5F, .x = node.x,
                                         .y = node.y, .path = path,
                                         .colour = node.main ? look_.ink : look_.path_colour,
                                         .outer = 12, .border = 2});
    }

    void dot(const map::MapNode& node) {
        graph_.dots.push_back(DrawnDot{.colour = look_.ink, .x = node.x, .y = node.y,
                                       .diameter = 4});
    }

    void frames() {
        // At month and year scale plain frames lose their dots; with no scale set they keep them.
        const bool coarse = frame_.scale && (frame_.scale->value() == map::TimeScale::Month ||
                                             frame_.scale->value() == map::TimeScale::Year);
        for (size_t i = 0; i < layout_.lanes.size(); ++i) {
            const core::Ulid path = i < layout_.tracks->size() ? (*layout_.tracks)[i].path
                                                                : core::Ulid{};
            for (const map::MapNode& node : layout_.lanes[i].nodes) {
                if (const auto* checkpoint = std::get_if<map::NodeMark::Checkpoint>(&node.mark.value)) {
                    ring(node, path, checkpoint->current);
                    // The first checkpoint with the hovered step wins. If none is laid out,
                    // hovered_ stays empty and no hover pill is recorded.
                    if (!hovered_ && frame_.hovered && checkpoint->step == *frame_.hovered) {
                        hovered_ = Hovered{node.x, node.y, checkpoint->at, checkpoint->name};
                    }
                } else if (std::holds_alternative<map::NodeMark::Plain>(node.mark.value)) {
                    if (!coarse) dot(node);
                } else if (std::get<map::NodeMark::Current>(node.mark.value).emphasis) {
                    // A Current mark with emphasis gets the same filled ring as the current
                    // checkpoint; without it, a dot that stays at coarse scales too.
                    ring(node, path, true);
                } else {
                    dot(node);
                }
            }
        }
    }

    // The pill's room across: its first x within the graph, 6 px from either side.
    float pill_left(float anchor_x, float width) const {
        // Centres the pill on the anchor, then holds it inside: in a 400 px graph a 100 px pill
        // anchored at 390 wants 340 and gets 294. The max is for a pill wider than the graph: 300
        // px in 200 would hand std::clamp an upper bound of -106, below its lower one, which is
        // undefined. It becomes 6 instead, and the pill runs out on the right.
        return std::clamp(anchor_x - width / 2, 6.0F, std::max(6.0F, width_ - width - 6));
    }

    void marker() {
        if (!layout_.marker || layout_.at_start) return;
        const map::MapMarker& marker = *layout_.marker;
        const core::Ulid path = marker.track_index < layout_.tracks->size()
                                    ? (*layout_.tracks)[marker.track_index].path
                                    : core::Ulid{};
        graph_.marker_ring = DrawnRing{.filled = true, .inner = 10, .x = marker.x,
                                       .y = marker.y, .path = path, .colour = look_.ink,
                                       .outer = 20, .border = 2};
        std::optional<std::string_view> name;
        if (marker.frame.checkpoint && marker.frame.checkpoint->name) {
            name = *marker.frame.checkpoint->name;
        }
        const auto caption = map::full_time_label(name, marker.frame.at, frame_.scale);
        // Without a caption the ring stands alone.
        if (!caption) return;
        // The longer line sets the width, counted before fit_label cuts it.
        const size_t n = std::max(char_count(caption->first_line),
                                  caption->second_line ? char_count(*caption->second_line) : 0);
        const bool two = caption->second_line.has_value();
        // 6 px a character plus 20 px of padding: 15 characters want 110, which a one-line pill
        // gets and a two-line pill raises to its minimum of 120. From 47 characters on the 300 px
        // cap decides.
        const float wanted = 6.0F * static_cast<float>(std::min<size_t>(n, 1000)) + 20;
        const float width = std::min(300.0F, std::max(two ? 120.0F : 100.0F, wanted));
        const float height = two ? 34 : 22;
        const float x = pill_left(marker.x, width);
        const float top = layout_.top;
        // Under the marker only where the pill has no room above it.
        const bool below = marker.y - 24 - height < top + 6;
        // With top 40, a 22 px pill and the marker at y 90, the pill above would start at 44,
        // short of the required 46, so it goes below and starts at 114. In a short graph the
        // bottom margin pulls it back up. The 24 px from the marker's centre leave 9 px between
        // the ring's radius of 10 and the 5 px notch.
        const float y = below ? std::min(marker.y + 24, std::max(top + 6, height_ - height - 6))
                              : std::max(top + 6, marker.y - 24 - height);
        MarkerPill pill{.line1 = fit_label(caption->first_line, kPillRoom),
                        .line2 = std::nullopt,
                        .x = x, .y = y, .width = width, .height = height, .above = !below};
        if (caption->second_line) pill.line2 = fit_label(*caption->second_line, kPillRoom);
        graph_.marker_pill = std::move(pill);
    }

    // Built like the marker's pill but closer and tighter: 16 px from the checkpoint's centre, 16
    // px of padding, at least 64 px wide and without a notch.
    void hover_pill() {
        if (!hovered_) return;
        const std::string time = map::time_label(hovered_->at, frame_.now);
        const std::optional<std::string>& name = hovered_->name;
        const size_t n = std::max(char_count(time), name ? char_count(*name) : 0);
        const float wanted = 6.0F * static_cast<float>(std::min<size_t>(n, 1000)) + 16;
        const float width = std::min(300.0F, std::max(64.0F, wanted));
        const float height = name ? 34 : 22;
        const float top = layout_.top;
        float y = hovered_->y - 16 - height;
        // Too near the top, it flips under the checkpoint, again held off the bottom edge where
        // the height allows.
        if (y < top + 6) y = std::min(hovered_->y + 16, std::max(top + 6, height_ - height - 6));
        HoverPill pill{.time = fit_label(time, kPillRoom), .name = std::nullopt,
                       .x = pill_left(hovered_->x, width),
                       .y = y, .width = width, .height = height};
        if (name) pill.name = fit_label(*name, kPillRoom);
        graph_.hover_pill = std::move(pill);
    }

    // Measures and records in one step. One measure_ call for each recorded text, in the same
    // order, is what lets paint_graph pair shaped lines with texts by index. An empty text
    // therefore has to drop out before it is measured, not after.
    void label(std::string text, float x, float y, float size, float weight, ui::Hsla colour,
               bool centred) {
        if (text.empty()) return;
        // Must come before `text` is moved into the record.
        const float width = measure_(text, size, weight, colour);
        if (centred) x -= width / 2;
        graph_.texts.push_back(DrawnText{.text = std::move(text), .x = x, .y = y,
                                         .colour = colour, .width = width, .size = size,
                                         .weight = weight});
    }

    // One or two lines centred in a pill; `second` is the quieter line's colour.
    void pill_lines(float x, float y, float width, float height, const std::string& first,
                    const std::optional<std::string>& second, float first_weight,
                    ui::Hsla first_colour) {
        // A line is 11 * 1.4 = 15.4 px high. Alone in a 22 px pill it starts 3.3 px down; in a 34
        // px pill the two slots are 17 px each, and the lines start at 0.8 and 17.8.
        const float slot = second ? height / 2 : height;
        const float line = 11 * kLineHeight;
        label(first, x + width / 2, y + (slot - line) / 2, 11, first_weight, first_colour, true);
        if (second) {
            label(*second, x + width / 2, y + slot + (slot - line) / 2, 11, 400,
                  times(look_.ink, look_.strengths.second_line), true);
        }
    }

    void texts() {
        const GraphStrengths& s = look_.strengths;
        for (const map::AxisTick& tick : layout_.ticks) {
            // Labels run to the right of their tick, so a tick up to 60 px off the left edge is
            // kept for the part of its label that may still show.
            if (tick.x < -60 || tick.x > width_) continue;
            if (tick.label) label(*tick.label, tick.x + 6, 2, 11, 400, times(look_.ink, s.label),
                                  false);
            label(tick.text, tick.x + 5, 18, 11, 400,
                  times(look_.ink, tick.major ? s.label : s.minor_label), false);
        }
        if (layout_.pinned_label) {
            label(*layout_.pinned_label, 6, 2, 11, 400, times(look_.ink, s.label), false);
        }
        if (now_shown()) {
            label("Now", *layout_.now_x + 5, layout_.top + 2, 11, 500, look_.now_colour, false);
        }
        for (const map::MapLane& lane : layout_.lanes) {
            if (!lane.label) continue;
            std::string name = fit_label(lane.label->text, kPathNameRoom);
            if (lane.label->merged) {
                // Centred across on the label's x. The 16.8 px line starts 22 px up and so ends
                // 5.2 px above the label's y.
                label(std::move(name), lane.label->x, lane.label->y - 22, 12, 400,
                      look_.path_colour, true);
            } else {
                // 8.4 is half the 16.8 px line height, which centres the name vertically on the
                // label's y.
                label(std::move(name), lane.label->x, lane.label->y - 8.4F, 12, 400,
                      look_.path_colour, false);
            }
        }
        if (graph_.marker_pill) {
            const MarkerPill& pill = *graph_.marker_pill;
            pill_lines(pill.x, pill.y, pill.width, pill.height, pill.line1, pill.line2, 600,
                       look_.ink);
        }
        if (graph_.hover_pill) {
            const HoverPill& pill = *graph_.hover_pill;
            // A name takes the heavy first line and pushes the time to the quieter second; the
            // pill's width already allows for the longer of the two.
            if (pill.name) {
                pill_lines(pill.x, pill.y, pill.width, pill.height, *pill.name, pill.time, 600,
                           look_.ink);
            } else {
                pill_lines(pill.x, pill.y, pill.width, pill.height, pill.time, std::nullopt, 400,
                           times(look_.ink, s.second_line));
            }
        }
    }

    // What hover_pill() needs of the hovered checkpoint, set by frames().
    struct Hovered {
        float x = 0;
        float y = 0;
        map::Moment at;
        std::optional<std::string> name;
    };

    const map::HistoryMapLayout& layout_;
    const GraphLook& look_;
    const GraphFrame& frame_;
    const MeasureText& measure_;
    float width_;
    float height_;
    DrawnGraph graph_;
    std::optional<Hovered> hovered_;
};

}  // namespace

// The strengths are given by position, in the field order of GraphStrengths from label to faint,
// so reordering those fields would silently exchange values. The light look is the stronger one
// throughout, for example 0.6 against 0.5 for labels.
GraphLook GraphLook::make(bool dark, ui::Hsla ink, ui::Hsla paper) {
    if (dark) {
        return GraphLook{.ink = ink, .paper = paper,
                         .path_colour = ui::hsla(0.7302F, 0.84F, 0.7549F, 1),
                         .now_colour = ui::hsla(0.0311F, 0.8519F, 0.6294F, 1),
                         .strengths = {0.5F, 0.45F, 0.35F, 0.3F, 0.25F, 0.2F, 0.11F}};
    }
    return GraphLook{.ink = ink, .paper = paper,
                     .path_colour = ui::hsla(0.7360F, 0.4122F, 0.4804F, 1),
                     .now_colour = ui::hsla(0.0246F, 0.7469F, 0.4804F, 1),
                     .strengths = {0.6F, 0.55F, 0.45F, 0.4F, 0.35F, 0.3F, 0.15F}};
}

DrawnGraph record_graph(const map::HistoryMapLayout& layout, const GraphLook& look,
                        const GraphFrame& frame, const MeasureText& measure) {
    return Recorder(layout, look, frame, measure).run();
}

}  // namespace penloft::app::history_pane
