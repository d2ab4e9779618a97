/*
 * Records a frame's mouse areas in registration order, each cut to its content mask, and finds
 * those under a point by walking that list backwards.
 */
#include "ui/element/hitbox.h"

namespace ui {

Hitbox Hitboxes::insert(Bounds bounds, const ContentMask& mask, HitboxBehavior behavior) {
    const Hitbox hitbox{
        .id = {next_id_++}, .bounds = bounds.intersect(mask.bounds), .behavior = behavior};
    hitboxes_.push_back(hitbox);
    return hitbox;
}

std::vector<HitboxId> Hitboxes::hit_test(Point point) const {
    std::vector<HitboxId> hits;
    for (auto it = hitboxes_.rbegin(); it != hitboxes_.rend(); ++it) {
        if (!it->bounds.contains(point)) continue;
        hits.push_back(it->id);
        // The blocking hitbox is itself a hit, so the walk stops only after it is pushed.
        if (it->behavior == HitboxBehavior::BlockMouse) break;
    }
    return hits;
}

}  // namespace ui
