// Builds a frame's scene: each primitive is clipped to the content mask in force and faded by
// the opacity in force, both nested by the elements that paint. Main thread only.
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "ui/paint/scene.h"

namespace ui {

class SceneBuilder {
public:
    // Everything painted is clipped to `viewport` at least.
    explicit SceneBuilder(Bounds viewport);

    // Runs `paint` with the mask narrowed to `mask` (intersected with the one in force).
    template <class F>
    void with_content_mask(const ContentMask& mask, F&& paint) {
        masks_.push_back({masks_.back().bounds.intersect(mask.bounds)});
        paint();
        masks_.pop_back();
    }
    // Runs `paint` with alpha multiplied by `opacity` (0..1), nesting multiplies.
    template <class F>
    void with_opacity(float opacity, F&& paint) {
        opacities_.push_back(opacities_.back() * opacity);
        paint();
        opacities_.pop_back();
    }
    const ContentMask& content_mask() const { return masks_.back(); }
    float opacity() const { return opacities_.back(); }

    // Each takes the primitive as the caller means it; the mask and opacity in force are applied
    // here, and a primitive that lies wholly outside the mask or is invisible is dropped.
    void paint_quad(Quad quad);
    void paint_shadow(Shadow shadow);
    void paint_path(PathPrimitive path);
    void paint_underline(Underline underline);
    void paint_glyphs(GlyphRun run);
    void paint_image(ImagePrimitive image);
    void paint_svg(SvgPrimitive svg);

    // Paints again primitives taken from an earlier scene painted at the same mask and opacity.
    void replay(std::span<const Primitive> primitives) {
        scene_.primitives.insert(scene_.primitives.end(), primitives.begin(), primitives.end());
    }

    const Scene& scene() const { return scene_; }
    Scene take();

private:
    Scene scene_;
    std::vector<ContentMask> masks_;
    std::vector<float> opacities_;
};

}  // namespace ui
