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

    // Whether `right`, the span directly after this one, can be appended to it: its ids, origin
    // and content continue this span's, and the two agree in everything else.
    bool can_merge(const FugueSpan& right) const;
};

void debug_fmt(DebugOut& out, const Status& status);
void debug_fmt(DebugOut& out, const FugueSpan& span);

}  // namespace vorn
