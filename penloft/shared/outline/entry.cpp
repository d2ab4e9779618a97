/*
 * Keeps an entry's node ids in two in-place slots and moves them to a vector once they no longer
 * fit. The slots and the vector share a union, and spilled_out_ tells which is alive, so copying,
 * moving and destroying must look at it first. In place, a top node sits in the second slot, and
 * covered nodes may use either slot or both. Once spilled, the top ids come first in the vector
 * and the covered ones follow.
 */
#include "penloft/shared/outline/entry.h"

#include <new>
#include <utility>

#include "penloft/core/fatal.h"

namespace penloft::shared::outline {

// One per entry: an outline of many short paragraphs has as many.
static_assert(sizeof(EntryNodes) == 40);
static_assert(sizeof(OutlineEntry) == 144);

EntryIndex::EntryIndex(size_t index) : value_(static_cast<uint32_t>(index)) {
    // Tests the full index, not the narrowed one, so a value too large for 32 bits is still
    // caught; the largest 32-bit value is refused too, as it stands for none.
    if (index >= kNone) penloft::fatal("an outline's entries are counted in 32 bits");
}

EntryNodes::EntryNodes(std::span<const core::Ulid> top, size_t room) : placed_{} {
    if (top.size() > 1) {
        // Two or more top nodes go straight to the vector, sized for `room` more; with one or
        // none, `room` is ignored.
        spill(top.size() + room);
        spilled_.ids.assign(top.begin(), top.end());
        spilled_.top = static_cast<uint32_t>(top.size());
        return;
    }
    if (top.empty()) return;
    // The second place: a marker before the node takes the first.
    placed_[1] = top.front();
    top_from_ = 1;
    top_count_ = 1;
}

EntryNodes::EntryNodes(const EntryNodes& other)
    : placed_{},
      covered_from_(other.covered_from_),
      covered_count_(other.covered_count_),
      top_from_(other.top_from_),
      top_count_(other.top_count_),
      spilled_out_(other.spilled_out_) {
    if (spilled_out_) {
        new (&spilled_) Spilled(other.spilled_);
    } else {
        placed_[0] = other.placed_[0];
        placed_[1] = other.placed_[1];
    }
}

EntryNodes::EntryNodes(EntryNodes&& other) noexcept
    : placed_{},
      covered_from_(other.covered_from_),
      covered_count_(other.covered_count_),
      top_from_(other.top_from_),
      top_count_(other.top_count_),
      spilled_out_(other.spilled_out_) {
    if (spilled_out_) {
        new (&spilled_) Spilled(std::move(other.spilled_));
        // Moving empties the source's vector, so its top count must follow, or top() would ask for
        // more ids than there are.
        other.spilled_.top = 0;
    } else {
        placed_[0] = other.placed_[0];
        placed_[1] = other.placed_[1];
    }
}

EntryNodes& EntryNodes::operator=(const EntryNodes& other) {
    // Copies into a temporary first, so a failed allocation leaves this object as it was.
    if (this != &other) *this = EntryNodes(other);
    return *this;
}

EntryNodes& EntryNodes::operator=(EntryNodes&& other) noexcept {
    if (this == &other) return *this;
    // The old vector must be destroyed before the slots or a new vector are written over it.
    if (spilled_out_) spilled_.~Spilled();
    covered_from_ = other.covered_from_;
    covered_count_ = other.covered_count_;
    top_from_ = other.top_from_;
    top_count_ = other.top_count_;
    spilled_out_ = other.spilled_out_;
    if (spilled_out_) {
        new (&spilled_) Spilled(std::move(other.spilled_));
        other.spilled_.top = 0;
    } else {
        placed_[0] = other.placed_[0];
        placed_[1] = other.placed_[1];
    }
    return *this;
}

EntryNodes::~EntryNodes() {
    if (spilled_out_) spilled_.~Spilled();
}

std::span<const core::Ulid> EntryNodes::covered() const {
    if (spilled_out_) return std::span(spilled_.ids).subspan(spilled_.top);
    return std::span(placed_).subspan(covered_from_, covered_count_);
}

std::span<const core::Ulid> EntryNodes::top() const {
    if (spilled_out_) return std::span(spilled_.ids).first(spilled_.top);
    return std::span(placed_).subspan(top_from_, top_count_);
}

void EntryNodes::add_covered(const core::Ulid& id) {
    if (!spilled_out_) {
        const bool top_holds_it = top_count_ == 1 && placed_[1] == id;
        // Covering the node that is already the top one shares its slot instead of storing it
        // twice.
        if (covered_count_ == 0 && top_holds_it) {
            covered_from_ = 1;
            covered_count_ = 1;
            return;
        }
        if (covered_count_ == 0) {
            placed_[0] = id;
            covered_count_ = 1;
            return;
        }
        // With top n, covering marker m and then n leaves the slots m, n: both covered, the second
        // also top.
        if (covered_count_ == 1 && covered_from_ == 0 && (top_holds_it || top_count_ == 0)) {
            placed_[1] = id;
            covered_count_ = 2;
            return;
        }
        spill(1);
    }
    spilled_.ids.push_back(id);
}

void EntryNodes::add_top(const core::Ulid& id) {
    if (!spilled_out_ && top_count_ == 0 && covered_count_ == 0) {
        placed_[1] = id;
        top_from_ = 1;
        top_count_ = 1;
        return;
    }
    if (!spilled_out_) spill(1);
    // Inserted at the border between the two groups, after the earlier top ids and ahead of the
    // covered ones.
    spilled_.ids.insert(spilled_.ids.begin() + static_cast<std::ptrdiff_t>(spilled_.top), id);
    ++spilled_.top;
}

void EntryNodes::spill(size_t room) {
    if (spilled_out_) return;
    std::vector<core::Ulid> ids;
    ids.reserve(top_count_ + covered_count_ + room);
    // These spans look into the slots, so the ids must be copied out before the vector is built
    // over them. Slots m, n with n on top become n, m, n with a top count of 1.
    const auto kept_top = top();
    const auto kept_covered = covered();
    ids.insert(ids.end(), kept_top.begin(), kept_top.end());
    ids.insert(ids.end(), kept_covered.begin(), kept_covered.end());
    const auto top_size = static_cast<uint32_t>(top_count_);
    new (&spilled_) Spilled{std::move(ids), top_size};
    spilled_out_ = true;
}

SharedText display_text(const OutlineEntry& entry) {
    static const SharedText empty("empty");
    if (entry.text.empty() && !entry.named) return empty;
    return entry.text;
}

}  // namespace penloft::shared::outline
