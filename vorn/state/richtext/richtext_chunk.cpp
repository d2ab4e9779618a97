/*
 * Builds, measures, cuts, joins and prints the two-word chunk. The start word decides the kind and
 * with it how the end word is read: the end of a text range, the length of an unknown run or a
 * style id. Text ranges and unknown runs can be cut and joined, while an anchor stays one atom
 * long. A call that does not fit the kind ends in a fatal error.
 */
#include "vorn/state/richtext/richtext_chunk.h"

#include "vorn/common/fatal.h"

namespace vorn {

void debug_fmt(DebugOut& out, AnchorType type) {
    out.write(type == AnchorType::Start ? "Start" : "End");
}

RichtextChunk RichtextChunk::text(uint32_t start, uint32_t end) {
    // The bound on start keeps a text range from taking a reserved start word and being read as
    // another kind.
    if (start >= kMoveAnchor || start > end) fatal("a text chunk needs a forward text range");
    return {start, end};
}

uint32_t RichtextChunk::length() const {
    switch (start_) {
        case kUnknown:
            return end_;
        case kMoveAnchor:
        case kStyleAnchorEnd:
        case kStyleAnchorStart:
            return 1;
        default:
            return end_ - start_;
    }
}

bool RichtextChunk::can_merge(const RichtextChunk& right) const {
    if (is_text()) return right.is_text() && end_ == right.start_;
    return is_unknown() && right.is_unknown();
}

RichtextChunk RichtextChunk::slice(uint32_t from, uint32_t to) const {
    if (is_text() || is_unknown()) {
        if (from > to || to > length()) fatal("assertion failed: range.len() <= self.len()");
        // Offsets are relative to the chunk: 10..20 cut to [2, 5) gives 12..15. An unknown run has
        // no place in the arena, so just the width of the cut survives.
        return is_text() ? RichtextChunk{start_ + from, start_ + to} : unknown(to - from);
    }
    if (from > to || to - from != 1) fatal("an anchor chunk is only sliced whole");
    return *this;
}

void RichtextChunk::merge_right(const RichtextChunk& right) {
    // Kinds are checked here, adjacency is not: 3..7 grown by 7..9 gives 3..9, and ranges that do
    // not meet would take in the gap.
    if (is_text() && right.is_text()) {
        end_ = right.end_;
    } else if (is_unknown() && right.is_unknown()) {
        end_ += right.end_;
    } else {
        fatal("chunks of different kinds cannot be joined");
    }
}

void RichtextChunk::merge_left(const RichtextChunk& left) {
    if (is_text() && left.is_text()) {
        start_ = left.start_;
    } else if (is_unknown() && left.is_unknown()) {
        end_ += left.end_;
    } else {
        fatal("chunks of different kinds cannot be joined");
    }
}

void debug_fmt(DebugOut& out, const RichtextChunk& chunk) {
    std::string value;
    // The inner writer takes over the outer one's flags, so the nested value prints in the same
    // style.
    DebugOut v(value, out.alternate(), out.hex());
    switch (chunk.start()) {
        case RichtextChunk::kUnknown:
            DebugTuple(v, "Unknown").field(chunk.end()).finish();
            break;
        case RichtextChunk::kStyleAnchorStart:
        case RichtextChunk::kStyleAnchorEnd:
            DebugStruct(v, "StyleAnchor")
                .field("id", chunk.end())
                .field("anchor_type", chunk.start() == RichtextChunk::kStyleAnchorStart
                                          ? AnchorType::Start
                                          : AnchorType::End)
                .finish();
            break;
        case RichtextChunk::kMoveAnchor:
            v.write("MoveAnchor");
            break;
        default:
            DebugTuple(v, "Text")
                .entry(v.render(chunk.start()) + ".." + v.render(chunk.end()))
                .finish();
    }
    DebugStruct(out, "RichtextChunk").entry("value", value).finish();
}

}  // namespace vorn
