/*
 * Breaks path vertices into one polyline per subpath, then, if the dash lengths are usable, walks
 * each subpath and cuts it at the pattern's boundaries. The lengths are checked and totalled
 * before the walk, because its inner loop advances only by the pattern's entries and relies on a
 * positive total.
 */
#include "ui/paint/dash_pattern.h"

#include <cmath>

namespace ui {
namespace {

// Past this many dashes a pattern is finer than any screen shows, and only costs time.
constexpr double kMostDashes = 1e6;

double pattern_length(std::span<const float> dash) {
    double total = 0;
    for (const float length : dash) {
        if (!std::isfinite(length) || length < 0) return 0;
        total += length;
    }
    return total;
}

double outline_length(const std::vector<Polyline>& lines) {
    double total = 0;
    for (const auto& line : lines) {
        for (size_t i = 1; i < line.size(); ++i)
            total +=
                std::hypot(double{line[i].x} - line[i - 1].x, double{line[i].y} - line[i - 1].y);
    }
    return total;
}

std::vector<Polyline> subpaths(std::span<const PathPrimitive::Vertex> vertices) {
    std::vector<Polyline> lines;
    for (const auto& vertex : vertices) {
        // A path whose first vertex is not a move-to still opens a line, since back() needs one.
        if (vertex.move_to || lines.empty()) lines.emplace_back();
        lines.back().push_back(vertex.point);
    }
    std::erase_if(lines, [](const Polyline& line) { return line.size() < 2; });
    return lines;
}

Point along(Point from, Point to, float t) {
    return {from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t};
}

// Walks one subpath, switching between on and off at each boundary of the pattern.
void dash_subpath(const Polyline& line, const std::vector<float>& pattern,
                  std::vector<Polyline>& dashes) {
    size_t index = 0;
    float left_in_dash = pattern[0];
    bool on = true;
    Polyline current{line.front()};
    for (size_t i = 1; i < line.size(); ++i) {
        const Point from = line[i - 1];
        const Point to = line[i];
        const float length = std::hypot(to.x - from.x, to.y - from.y);
        float walked = 0;
        // With a pattern of 4, 2 and a segment of 10, cuts fall at 4 and 6; then 10 - 6 = 4 is not
        // more than 4, so the second dash runs to the segment's end.
        while (length - walked > left_in_dash) {
            walked += left_in_dash;
            const Point boundary = along(from, to, walked / length);
            if (on) {
                current.push_back(boundary);
                dashes.push_back(std::move(current));
            }
            // Has to be set afresh after a cut, as the finished dash was moved out of it. In a gap
            // it holds just this boundary, which the next cut replaces.
            current = {boundary};
            on = !on;
            index = (index + 1) % pattern.size();
            left_in_dash = pattern[index];
        }
        // What remains carries over to the next segment, so a dash bends round a corner as one
        // polyline.
        left_in_dash -= length - walked;
        if (on) current.push_back(to);
    }
    if (on && current.size() > 1) dashes.push_back(std::move(current));
}

}  // namespace

std::vector<Polyline> stroke_polylines(std::span<const PathPrimitive::Vertex> vertices,
                                       std::span<const float> dash) {
    std::vector<Polyline> lines = subpaths(vertices);
    const double period = pattern_length(dash);
    if (!(period > 0) || outline_length(lines) / period > kMostDashes) return lines;
    std::vector<float> pattern(dash.begin(), dash.end());
    if (pattern.size() % 2 == 1) pattern.insert(pattern.end(), dash.begin(), dash.end());
    std::vector<Polyline> dashes;
    for (const auto& line : lines)
        dash_subpath(line, pattern, dashes);
    return dashes;
}

}  // namespace ui
