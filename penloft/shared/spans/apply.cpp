#include "penloft/shared/spans/apply.h"

#include <algorithm>
#include <ranges>

#include "penloft/core/fatal.h"
#include "penloft/shared/text/utf8.h"

namespace penloft::shared::spans {

namespace {

bool on_boundary(std::string_view text, uint64_t offset) {
    return offset == text.size() || (static_cast<unsigned char>(text[offset]) & 0xC0) != 0x80;
}

// Regions from the found one on move by `delta` bytes; the found one grows at its end.
bool move_regions(std::vector<AlternativeRegion>& regions, const TextSplice& splice, uint64_t bs,
                  uint64_t be, uint64_t delta) {
    if (!splice.path.empty()) {
        const auto holds = [&](const AlternativeRegion& region) {
            return region.alt == splice.path.back() && region.start <= bs && region.end >= be;
        };
        const auto found = std::ranges::find_if(regions, holds);
        if (found == regions.end()) return false;
        // Two stretches of the choice point meet here, around an empty nested one: nothing
        // tells which of them holds the node.
        if (std::any_of(std::next(found), regions.end(), holds)) return false;
        found->end += delta;
        for (auto after = std::next(found); after != regions.end(); ++after) {
            after->start += delta;
            after->end += delta;
        }
        return true;
    }
    // An empty node on a region's edge may lie inside or outside it: nothing tells which.
    if (splice.node_length == 0 &&
        std::ranges::any_of(regions, [&](const AlternativeRegion& region) {
            return region.start == bs || region.end == bs;
        }))
        return false;
    for (AlternativeRegion& region : regions) {
        if (region.start > bs || (region.start == bs && splice.offset_in_node != 0)) {
            region.start += delta;
            region.end += delta;
        }
    }
    return true;
}

// The index of the block that holds the change, none when no block does.
std::optional<size_t> move_blocks(std::vector<TextBlock>& blocks, uint64_t bs, uint64_t be,
                                  uint64_t delta) {
    const auto found = std::ranges::find_if(
        blocks, [&](const TextBlock& block) { return block.start <= bs && block.end >= be; });
    if (found == blocks.end()) return std::nullopt;
    found->end += delta;
    for (auto after = std::next(found); after != blocks.end(); ++after) {
        after->start += delta;
        after->end += delta;
    }
    return size_t(found - blocks.begin());
}

void replace_bytes(std::string& text, uint64_t bs, uint64_t be, std::string_view inserted) {
    if (bs > be || be > text.size()) fatal("a replaced range lies inside its text");
    if (!on_boundary(text, bs)) fatal("start of range should be a character boundary");
    if (!on_boundary(text, be)) fatal("end of range should be a character boundary");
    text.replace(bs, be - bs, inserted);
}

// The node's spans rebuilt from its marks, everything else kept. Only spans from the first that
// reaches the node to the last that starts by its end can change or merge: the rest keep their
// places in the order.
void remark_node(DocumentText& out, const TextSplice& splice, uint64_t inserted_chars,
                 const NodeMarks& marks) {
    const uint64_t node_start = splice.position - splice.offset_in_node;
    const uint64_t node_length = splice.node_length - splice.removed + inserted_chars;
    const uint64_t ns = out.byte_of_char(node_start);
    const uint64_t ne = out.byte_of_char(node_start + node_length);
    const auto last =
        std::ranges::partition_point(out.spans, [&](const MarkSpan& span) { return span.start <= ne; });
    const auto first =
        std::find_if(out.spans.begin(), last, [&](const MarkSpan& span) { return span.end >= ns; });
    std::vector<MarkSpan> window;
    window.reserve(size_t(last - first) + 2);
    for (const MarkSpan& span : std::ranges::subrange(first, last)) {
        if (span.start >= ne || span.end <= ns) {
            window.push_back(span);
            continue;
        }
        if (span.start < ns) window.push_back({span.start, ns, span.mark});
        if (span.end > ne) window.push_back({ne, span.end, span.mark});
    }
    if (const auto node = marks.find(splice.node); node != marks.end()) {
        for (const core::MarkRange& range : node->second) {
            const uint64_t end = std::min(range.end, node_length);
            if (range.start >= end) continue;
            window.push_back({out.byte_of_char(node_start + range.start),
                              out.byte_of_char(node_start + end), range.mark});
        }
    }
    window = normalize_spans(std::move(window));
    const auto at = out.spans.erase(first, last);
    out.spans.insert(at, window.begin(), window.end());
}

// The index of the block the splice changed; none when it cannot be placed.
std::optional<size_t> apply_one(DocumentText& out, const TextSplice& splice,
                                const NodeMarks& marks) {
    if (splice.removed > out.utf8.chars || splice.position > out.utf8.chars - splice.removed)
        return std::nullopt;
    // A record that contradicts itself cannot name the node's place either.
    if (splice.offset_in_node > splice.position || splice.removed > splice.node_length)
        return std::nullopt;
    const uint64_t bs = out.byte_of_char(splice.position);
    const uint64_t be = out.byte_of_char(splice.position + splice.removed);
    // Wraps for a net removal; every sum below wraps back.
    const uint64_t delta = splice.inserted.size() - (be - bs);
    if (!move_regions(out.regions, splice, bs, be, delta)) return std::nullopt;
    const std::optional<size_t> block = move_blocks(out.blocks, bs, be, delta);
    if (!block) return std::nullopt;

    replace_bytes(out.text, bs, be, splice.inserted);
    out.utf8.splice(splice.position, splice.removed, splice.inserted);
    out.utf16.splice(splice.position, splice.removed, splice.inserted);
    const auto moved = [&](uint64_t q) { return q <= bs ? q : q < be ? bs : q + delta; };
    for (MarkSpan& span : out.spans) {
        span.start = moved(span.start);
        span.end = moved(span.end);
    }
    remark_node(out, splice, char_count(splice.inserted), marks);
    return block;
}

}  // namespace

std::optional<std::pair<size_t, size_t>> apply_in_place(DocumentText& text,
                                                        std::span<const TextSplice> splices,
                                                        const NodeMarks& marks) {
    size_t first = text.blocks.size();
    size_t end = 0;
    for (const TextSplice& splice : splices) {
        if (splice.kind != 1) continue;
        const std::optional<size_t> block = apply_one(text, splice, marks);
        if (!block) return std::nullopt;
        first = std::min(first, *block);
        end = std::max(end, *block + 1);
    }
    return std::pair{std::min(first, end), end};
}

std::optional<DocumentText> apply(const DocumentText& text, std::span<const TextSplice> splices,
                                  const NodeMarks& marks) {
    DocumentText out = text;
    const auto changed = apply_in_place(out, splices, marks);
    if (!changed) return std::nullopt;
    out.edited = EditedFrom(&text, changed->first, changed->second);
    return out;
}

}  // namespace penloft::shared::spans
