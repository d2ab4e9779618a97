// FugueSpan: a run of the rich-text tracker's sequence inserted by one peer with consecutive ids,
// and Status, the visibility of such a run. Plain values.
#pragma once

#include <cstdint>
#include <optional>

#include "vorn/common/debug.h"
#include "vorn/common/ids.h"
#include "vorn/state/richtext/richtext_chunk.h"

namespace vorn {

struct Status {
    bool future = false;
    int16_t delete_times = 0;

    // Visible in the version the status describes: inserted and not deleted.
    bool is_activated() const { return delete_times == 0 && !future; }
    bool operator==(const Status&) const = default;
};

struct FugueSpan {
    IdFull id;  // of the span's first atom
    std::optional<CompactId> real_id;
    Status status;
    std::optional<Status> diff_status;
    std::optional<CompactId> origin_left;  // the atoms the span was inserted between
    std::optional<CompactId> origin_right;
    RichtextChunk content;

    uint32_t rle_len() const { return content.length(); }
    bool is_activated() const { return status.is_activated(); }
    // The atoms the span adds to positions of the current version.
    uint32_t active_len() const { return is_activated() ? rle_len() : 0; }
    // Whether a recording checkout gave it a status of the other version.
    bool is_changed() const { return diff_status.has_value(); }

    // Whether `right`, the span directly after this one, can be appended to it: its ids, origin
    // and content continue this span's, and the two agree in everything else.
    bool can_merge(const FugueSpan& right) const;
    // Appends `right`, which can_merge allowed: only the content grows.
    void merge_right(const FugueSpan& right);
    // Prepends `left`, for which left.can_merge(*this) held: this span takes its ids and left
    // origin, and its content grows at the front.
    void merge_left(const FugueSpan& left);
    // Cuts the span at 0 < offset < rle_len(): this span keeps [0, offset) and the rest is
    // returned, its left origin the atom just before it, so the two can merge back.
    FugueSpan split(uint32_t offset);
};

void debug_fmt(DebugOut& out, const Status& status);
void debug_fmt(DebugOut& out, const FugueSpan& span);

}  // namespace vorn
