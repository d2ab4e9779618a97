#include "vorn/state/richtext/richtext_chunk.h"

#include "vorn/common/fatal.h"

namespace vorn {

void debug_fmt(DebugOut& out, AnchorType type) {
    out.write(type == AnchorType::Start ? "Start" : "End");
}

RichtextChunk RichtextChunk::text(uint32_t start, uint32_t end) {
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

void debug_fmt(DebugOut& out, const RichtextChunk& chunk) {
    std::string value;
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
