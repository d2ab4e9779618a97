#include "penloft/shared/outline/entry.h"

namespace penloft::shared::outline {

static_assert(sizeof(OutlineEntry) <= 160);

EntryNodes::EntryNodes(std::span<const core::Ulid> top, size_t room) : top_(top.size()) {
    ids_.reserve(top.size() + room);
    ids_.assign(top.begin(), top.end());
}

void EntryNodes::add_top(const core::Ulid& id) {
    ids_.insert(ids_.begin() + static_cast<std::ptrdiff_t>(top_), id);
    ++top_;
}

SharedText display_text(const OutlineEntry& entry) {
    static const SharedText empty("empty");
    if (entry.text.empty() && !entry.named) return empty;
    return entry.text;
}

}  // namespace penloft::shared::outline
