/*
 * Collects primitives into a scene, baking in the mask and opacity in force at the time of the
 * call. The paint methods follow one course: drop what cannot show, store a copy of the mask,
 * fade, append. Since a primitive carries its own mask and faded alpha, the nesting stacks may
 * unwind before the scene is used, and replay copies primitives without applying either again.
 */
#include "ui/paint/scene_builder.h"

#include <algorithm>
#include <utility>

namespace ui {

// Both stacks start with one entry that the paired pushes and pops leave in place, so
// content_mask() and opacity() have a back() to read.
SceneBuilder::SceneBuilder(Bounds viewport) : masks_{{viewport}}, opacities_{1.0f} {}

namespace {

bool outside(const Bounds& bounds, const ContentMask& mask) {
    return bounds.intersect(mask.bounds).is_empty();
}

Bounds path_bounds(const PathPrimitive& path) {
    if (path.vertices.empty()) return {};
    Point lo = path.vertices.front().point;
    Point hi = lo;
    for (const auto& v : path.vertices) {
        lo = {std::min(lo.x, v.point.x), std::min(lo.y, v.point.y)};
        hi = {std::max(hi.x, v.point.x), std::max(hi.y, v.point.y)};
    }
    // A stroke reaches half its width beyond the points; a straight line has no area of its own.
    const float pad = std::max(path.stroke_width, 1.0f);
    // A line from (0, 5) to (10, 5) with stroke width 1 gives a box at (-1, 4), 12 wide and 2
    // high, which the mask test can then meet.
    return {{lo.x - pad, lo.y - pad}, {hi.x - lo.x + 2 * pad, hi.y - lo.y + 2 * pad}};
}

}  // namespace

void SceneBuilder::paint_quad(Quad quad) {
    if (outside(quad.bounds, content_mask())) return;
    quad.mask = content_mask();
    quad.background = quad.background.opacity(opacity());
    quad.border_color = quad.border_color.opacity(opacity());
    // Tested after fading, so an opacity of 0 in force drops the quad; one visible colour of the
    // two is enough to keep it.
    if (quad.background.is_transparent() && quad.border_color.is_transparent()) return;
    scene_.primitives.emplace_back(std::move(quad));
}

void SceneBuilder::paint_shadow(Shadow shadow) {
    const float reach = shadow.blur_radius * 2;
    const Bounds spread{
        {shadow.bounds.origin.x - reach, shadow.bounds.origin.y - reach},
        {shadow.bounds.size.width + 2 * reach, shadow.bounds.size.height + 2 * reach}};
    // A blur of 4 reaches 8, so a 20 by 10 box is tested as 36 by 26: a shadow whose box lies just
    // outside the mask can still bleed into it.
    if (outside(spread, content_mask())) return;
    shadow.mask = content_mask();
    shadow.color = shadow.color.opacity(opacity());
    if (shadow.color.is_transparent()) return;
    scene_.primitives.emplace_back(std::move(shadow));
}

void SceneBuilder::paint_path(PathPrimitive path) {
    if (outside(path_bounds(path), content_mask())) return;
    path.mask = content_mask();
    path.color = path.color.opacity(opacity());
    if (path.color.is_transparent()) return;
    scene_.primitives.emplace_back(std::move(path));
}

void SceneBuilder::paint_underline(Underline underline) {
    // A wave swings above and below its line by up to its thickness and a little more.
    const float reach = underline.wavy ? underline.thickness * 3 : underline.thickness;
    const Bounds box{{underline.origin.x, underline.origin.y - reach},
                     {underline.width, underline.thickness + 2 * reach}};
    if (outside(box, content_mask())) return;
    underline.mask = content_mask();
    underline.color = underline.color.opacity(opacity());
    if (underline.color.is_transparent()) return;
    scene_.primitives.emplace_back(std::move(underline));
}

void SceneBuilder::paint_glyphs(GlyphRun run) {
    if (run.glyphs.empty()) return;
    // A run holds glyph origins, not the extent of their shapes, so there is no bounds test here;
    // the mask travels with the run.
    run.mask = content_mask();
    run.color = run.color.opacity(opacity());
    if (run.color.is_transparent()) return;
    scene_.primitives.emplace_back(std::move(run));
}

void SceneBuilder::paint_image(ImagePrimitive image) {
    if (!image.image || outside(image.bounds, content_mask())) return;
    image.mask = content_mask();
    image.opacity *= opacity();
    scene_.primitives.emplace_back(std::move(image));
}

void SceneBuilder::paint_svg(SvgPrimitive svg) {
    if (!svg.source || outside(svg.bounds, content_mask())) return;
    svg.mask = content_mask();
    svg.color = svg.color.opacity(opacity());
    if (svg.color.is_transparent()) return;
    scene_.primitives.emplace_back(std::move(svg));
}

Scene SceneBuilder::take() {
    // Leaves an empty scene behind, while the mask and opacity stacks stay as they are.
    return std::exchange(scene_, {});
}

}  // namespace ui
