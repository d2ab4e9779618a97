// DeltaRopeBuilder: builds a delta written front to back in a plain list, joining each step
// into the last item, then hands it over as a rope. A plain value; one thread at a time.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "vorn/delta/delta_rope.h"

namespace vorn {

template <DeltaValuePolicy P, DeltaAttribute A>
class DeltaRopeBuilder {
public:
    using Item = DeltaItem<P, A>;
    using Value = typename P::Value;

    // Keeps `len` units; joins a last Retain of equal attributes. 0 does nothing.
    DeltaRopeBuilder& retain(uint64_t len, A attr = {}) {
        if (len == 0) return *this;
        if (!items_.empty()) {
            if (auto* last = items_.back().as_retain(); last != nullptr && last->attr == attr) {
                last->len += len;
                return *this;
            }
        }
        items_.push_back(Item::retain(len, std::move(attr)));
        return *this;
    }

    // Inserts `value`; joins a last Replace of equal attributes whose value it can follow.
    // An empty value does nothing.
    DeltaRopeBuilder& insert(Value value, A attr = {}) {
        if (P::length(value) == 0) return *this;
        if (!items_.empty()) {
            if (auto* last = items_.back().as_replace();
                last != nullptr && last->attr == attr && P::can_merge(last->value, value)) {
                P::merge(last->value, std::move(value));
                return *this;
            }
        }
        items_.push_back(Item::insert(std::move(value), std::move(attr)));
        return *this;
    }

    // Removes `len` units: added to a last Replace of any attributes, else a pure delete.
    // 0 does nothing.
    DeltaRopeBuilder& delete_(uint64_t len) {
        if (len == 0) return *this;
        if (!items_.empty()) {
            if (auto* last = items_.back().as_replace()) {
                last->delete_ += len;
                return *this;
            }
        }
        items_.push_back(Item::pure_delete(len));
        return *this;
    }

    DeltaRope<P, A> build() && { return DeltaRope<P, A>::from_items(std::move(items_)); }

private:
    std::vector<Item> items_;
};

}  // namespace vorn
