/*
 * Maps outline entries to offset ranges in a projection, the text as currently shown. A lookup
 * gives the entry index, a start comes from the entry's marker or its own node, and the end is
 * found by scanning forward for the next entry that closes the range. The public functions differ
 * only in how they find the entry, where they start and what ends them. An entry not found, or
 * whose start is not in the projection, gives no range.
 */
#include "penloft/shared/outline/text_ranges.h"

#include <algorithm>
#include <cstdint>

namespace penloft::shared::outline {

namespace {

std::optional<uint64_t> marker_start(const core::Projection& projection, const core::Ulid& id) {
    const auto found = std::find_if(projection.markers.begin(), projection.markers.end(),
                                    [&](const core::MarkerEntry& m) { return m.node == id; });
    if (found == projection.markers.end()) return std::nullopt;
    return found->global.start;
}

std::optional<uint64_t> block_start(const OutlineEntry& entry, const core::Projection& projection) {
    const auto marker = entry.marker();
    // An entry without a marker starts at offset 0, whereas a marker the projection lacks gives no
    // start at all.
    if (!marker) return 0;
    return marker_start(projection, *marker);
}

std::optional<uint64_t> own_start(const OutlineEntry& entry, const core::Projection& projection) {
    // Uses the entry's own node, which may differ from the node asked about when the entry covers
    // several. Texts are searched first, then choice points.
    for (const core::TextEntry& text : projection.texts) {
        if (text.node == entry.node) return text.global.start;
    }
    for (const core::AltEntry& alt : projection.alts) {
        if (alt.alt == entry.node) return alt.global.start;
    }
    return std::nullopt;
}

// The block start of the first entry after `index` that `ends` accepts.
template <class Ends>
uint64_t end_after(std::span<const OutlineEntry> entries, size_t index,
                   const core::Projection& projection, Ends ends) {
    // Only the first accepted entry counts. If it has no marker, or its marker is not in the
    // projection, the range runs to the end of the shown text; later entries are not tried.
    for (size_t i = index + 1; i < entries.size(); ++i) {
        if (!ends(entries[i])) continue;
        const auto marker = entries[i].marker();
        if (!marker) return projection.len;
        return marker_start(projection, *marker).value_or(projection.len);
    }
    return projection.len;
}

// A range never ends before it starts, whatever order the shown text has.
core::OffsetRange range(uint64_t start, uint64_t end) {
    // With start 40 and end 25 the result is the empty range 40 to 40.
    return {start, std::max(start, end)};
}

bool starts_block(const OutlineEntry& entry) {
    // Lists, choice points and takes do not end a block, so the scan passes over them to the next
    // heading, paragraph or item.
    return entry.kind.is<EntryKind::Heading>() || entry.kind.is<EntryKind::Paragraph>() ||
           entry.kind.is<EntryKind::Item>();
}

std::optional<size_t> find_index(std::span<const OutlineEntry> entries, const IdLookup& by_id,
                                 std::string_view id) {
    return by_id.find(entries, id);
}

std::optional<size_t> find_index(std::span<const OutlineEntry> entries, const NodeLookup& by_node,
                                 const core::Ulid& node) {
    return by_node.find(entries, node);
}

TextRange with_children(std::span<const OutlineEntry> entries, std::optional<size_t> index,
                        const core::Projection& projection) {
    // Both lookups return an index only after checking it against these entries, so it can be used
    // directly below.
    if (!index) return std::nullopt;
    const auto start = block_start(entries[*index], projection);
    if (!start) return std::nullopt;
    const uint64_t depth = entries[*index].depth;
    // Entries follow their parent with greater depth, so the first one at the same depth or less
    // lies outside. From an entry at depth 1 followed by depths 2, 3 and 1, the range ends where
    // the last of them starts.
    return range(*start, end_after(entries, *index, projection,
                                   [&](const OutlineEntry& e) { return e.depth <= depth; }));
}

}  // namespace

TextRange range_with_children(std::span<const OutlineEntry> entries, const IdLookup& by_id,
                              const core::Projection& projection, std::string_view id) {
    return with_children(entries, find_index(entries, by_id, id), projection);
}

TextRange range_with_children_of_node(std::span<const OutlineEntry> entries,
                                      const NodeLookup& by_node, const core::Projection& projection,
                                      const core::Ulid& node) {
    return with_children(entries, find_index(entries, by_node, node), projection);
}

TextRange block_range_of_node(std::span<const OutlineEntry> entries, const NodeLookup& by_node,
                              const core::Projection& projection, const core::Ulid& node) {
    const auto index = find_index(entries, by_node, node);
    if (!index) return std::nullopt;
    const auto start = block_start(entries[*index], projection);
    if (!start) return std::nullopt;
    // Stops at the next block even if it is nested, so a heading's range here leaves out the
    // paragraphs under it.
    return range(*start, end_after(entries, *index, projection, starts_block));
}

TextRange text_range_of_node(std::span<const OutlineEntry> entries, const NodeLookup& by_node,
                             const core::Projection& projection, const core::Ulid& node) {
    const auto index = find_index(entries, by_node, node);
    if (!index) return std::nullopt;
    // Starts at the entry's own text rather than at its marker; the end is found as for the block
    // range.
    const auto start = own_start(entries[*index], projection);
    if (!start) return std::nullopt;
    return range(*start, end_after(entries, *index, projection, starts_block));
}

}  // namespace penloft::shared::outline
