// RichtextChunk: one element of the rich-text tracker's sequence in two 32-bit words: a text
// range of the shared text arena, a run of unknown content, a style anchor or a move anchor.
// Plain value.
#pragma once

#include <cstdint>

#include "vorn/common/debug.h"

namespace vorn {

// Which end of a style an anchor stands for.
enum class AnchorType : uint8_t { Start = 0, End = 1 };

void debug_fmt(DebugOut& out, AnchorType type);

class RichtextChunk {
public:
    // Start words at or above kMoveAnchor name the non-text kinds.
    static constexpr uint32_t kMoveAnchor = 0xFFFFFFFC;
    static constexpr uint32_t kStyleAnchorEnd = 0xFFFFFFFD;
    static constexpr uint32_t kStyleAnchorStart = 0xFFFFFFFE;
    static constexpr uint32_t kUnknown = 0xFFFFFFFF;

    // The unicode range [start, end) of the shared text arena; start must be below kMoveAnchor
    // and not after end (a fatal error otherwise).
    static RichtextChunk text(uint32_t start, uint32_t end);
    static RichtextChunk unknown(uint32_t len) { return {kUnknown, len}; }
    static RichtextChunk style_anchor(uint32_t style_id, AnchorType type) {
        return {type == AnchorType::Start ? kStyleAnchorStart : kStyleAnchorEnd, style_id};
    }
    static RichtextChunk move_anchor() { return {kMoveAnchor, 0}; }

    uint32_t start() const { return start_; }
    uint32_t end() const { return end_; }
    bool is_text() const { return start_ < kMoveAnchor; }
    bool is_unknown() const { return start_ == kUnknown; }
    // In atoms: a text range's width, an unknown run's length, 1 for an anchor.
    uint32_t length() const;

    // Whether `right` can be appended: text ranges that meet, or two unknown runs.
    bool can_merge(const RichtextChunk& right) const;

    // The chunk of this one's atoms [from, to). An anchor is only taken whole (to - from = 1);
    // a range past the chunk's length is a fatal error.
    RichtextChunk slice(uint32_t from, uint32_t to) const;
    // Grows this chunk by `right` after it, or `left` before it: a text range takes the other's
    // end (start), an unknown run adds its length. Chunks of other kinds are a fatal error; the
    // caller has checked can_merge.
    void merge_right(const RichtextChunk& right);
    void merge_left(const RichtextChunk& left);

    bool operator==(const RichtextChunk&) const = default;

private:
    RichtextChunk(uint32_t start, uint32_t end) : start_(start), end_(end) {}
    uint32_t start_;
    uint32_t end_;
};

// RichtextChunk { value: Text(3..7) }, Unknown(n), StyleAnchor { id, anchor_type }, MoveAnchor.
void debug_fmt(DebugOut& out, const RichtextChunk& chunk);

}  // namespace vorn
