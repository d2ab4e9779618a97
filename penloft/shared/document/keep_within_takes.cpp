/*
 * Builds one character range per choice point that shows text, then draws the head back until it
 * breaks none of their rules. The ranges are worked out once and stay fixed while
 * keep_within_takes tests them in order, passes the first broken one to nearest_allowed and starts
 * over, since a move that satisfies one range can break another. Every move brings the head
 * strictly closer to the anchor, which is what ends the loop.
 */
#include "penloft/shared/document/keep_within_takes.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace penloft::shared::document {

namespace {

using AltIds = std::unordered_set<core::Ulid, core::UlidHash>;

void collect_alts(const core::DocNode& node, AltIds& alts) {
    if (node.get<core::AltNode>()) alts.insert(node.id());
    if (const auto* children = node.children())
        for (const core::DocNode& child : *children)
            collect_alts(child, alts);
}

struct Span {
    core::Ulid alt;
    core::OffsetRange range;
};

// Each shown choice point over the texts it shows, in the order first met.
std::vector<Span> take_spans(const core::Document& document, const core::Projection& projection) {
    // A choice point with no text in the projection gets no span, so it sets no rule even when the
    // caller lists it as inside.
    AltIds alts;
    collect_alts(document.root, alts);
    std::vector<Span> spans;
    std::unordered_map<core::Ulid, size_t, core::UlidHash> index;
    for (const core::TextEntry& text : projection.texts) {
        for (const core::Ulid& id : text.parents) {
            if (!alts.contains(id)) continue;
            // spans.size() is the index the new span is about to get; for an id already met,
            // try_emplace keeps the first index.
            const auto [at, added] = index.try_emplace(id, spans.size());
            if (added) {
                spans.push_back(Span{id, text.global});
            } else {
                core::OffsetRange& range = spans[at->second].range;
                // Widening also covers gaps: texts at 3..5 and 9..12 under one choice point give
                // 3..12.
                range.start = std::min(range.start, text.global.start);
                range.end = std::max(range.end, text.global.end);
            }
        }
    }
    return spans;
}

// The first place from `head` toward `anchor` where the span's rule holds, or `anchor`.
uint64_t nearest_allowed(const core::OffsetRange& range, bool inside, uint64_t anchor,
                         uint64_t head) {
    const bool toward_start = anchor < head;
    uint64_t bound;
    if (inside) {
        // The head is already past the range on the anchor's side, so going on only leads further
        // away: range 10..20, head 25, anchor 30 gives 30.
        if ((head < range.start) == toward_start) return anchor;
        bound = toward_start ? range.end : range.start;
    } else {
        bound = toward_start ? range.start : range.end;
    }
    // The clamp keeps the head from passing the anchor. With 10..20 not listed and head 15, anchor
    // 5 gives 10, but anchor 12 gives 12.
    return toward_start ? std::max(bound, anchor) : std::min(bound, anchor);
}

}  // namespace

uint64_t keep_within_takes(const core::Document& document, const core::Projection& projection,
                           std::span<const core::Ulid> inside, uint64_t anchor, uint64_t head) {
    if (head == anchor) return head;
    const std::vector<Span> spans = take_spans(document, projection);
    // Every place skipped breaks the rule of the span that failed, so moving one character
    // at a time would stop at the same place.
    bool moved = true;
    while (moved && head != anchor) {
        moved = false;
        for (const Span& span : spans) {
            const bool listed = std::find(inside.begin(), inside.end(), span.alt) != inside.end();
            const bool holds = listed ? span.range.start <= head && head <= span.range.end
                                      : head <= span.range.start || head >= span.range.end;
            if (holds) continue;
            head = nearest_allowed(span.range, listed, anchor, head);
            moved = true;
            break;
        }
    }
    return head;
}

}  // namespace penloft::shared::document
