// Hitboxes: the areas of a frame that take the mouse, in the order elements register them, so
// that a later one lies on top. Ids are never given twice, so that a hitbox kept from an earlier
// frame may be registered again under its own. The window keeps those of its last frame and
// hit-tests the mouse against them. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "ui/core/geometry.h"
#include "ui/paint/scene.h"

namespace ui {

struct HitboxId {
    size_t value = 0;
    friend bool operator==(const HitboxId&, const HitboxId&) = default;
};

enum class HitboxBehavior : uint8_t {
    // Hovered along with the hitboxes beneath it.
    Normal,
    // Hides the hitboxes beneath it from the mouse.
    BlockMouse,
};

struct Hitbox {
    HitboxId id;
    // Already clipped to the content mask the element was registered under.
    Bounds bounds;
    HitboxBehavior behavior = HitboxBehavior::Normal;
};

class Hitboxes {
public:
    void clear() { hitboxes_.clear(); }
    Hitbox insert(Bounds bounds, const ContentMask& mask, HitboxBehavior behavior);
    // Registers again a hitbox of an earlier frame, as it was.
    void restore(const Hitbox& hitbox) { hitboxes_.push_back(hitbox); }
    size_t size() const { return hitboxes_.size(); }
    // Those registered after the first `count`.
    std::span<const Hitbox> since(size_t count) const {
        return std::span<const Hitbox>(hitboxes_).subspan(count);
    }
    // The hitboxes under `point`, topmost first, down to the first that blocks the mouse.
    std::vector<HitboxId> hit_test(Point point) const;

private:
    std::vector<Hitbox> hitboxes_;
    size_t next_id_ = 0;
};

}  // namespace ui
