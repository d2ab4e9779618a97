/*
 * Builds a fragment from three sources that share one list of positioned records: alts copied
 * whole, markers, and pieces of text runs. The alts go first, because their spans decide which
 * markers and runs are left out as already copied. Sorting the records by projected position then
 * interleaves the sources, and the last loop joins neighbouring text pieces into one node until a
 * copied node or marker comes between them.
 */
#include "penloft/core/format/fragment_selection.h"

#include <algorithm>
#include <string>
#include <unordered_map>
#include <variant>

#include "penloft/core/model/clock.h"
#include "penloft/core/model/rope.h"
#include "penloft/core/model/tree_queries.h"

namespace penloft::core::fragment {

namespace {

struct TextPiece {
    std::string text;
    std::vector<MarkRange> marks;
};

// The position is in projected coordinates for all three sources, which is what makes the records
// comparable in the sort.
struct Record {
    uint64_t position = 0;
    std::variant<DocNode, TextPiece> content;
};

bool within(const OffsetRange& inner, const OffsetRange& outer) {
    return inner.start >= outer.start && inner.end <= outer.end;
}

// One walk, so that a long selection does not search the tree once per run.
void index_texts(const DocNode& node, std::unordered_map<Ulid, const TextNode*, UlidHash>& texts) {
    if (const auto* text = node.get<TextNode>()) {
        // The pointers lead into the document's own tree, so the map must not outlive it. With a
        // repeated id, emplace keeps the first node met.
        texts.emplace(text->id, text);
    } else if (const auto* children = node.children()) {
        for (const DocNode& child : *children)
            index_texts(child, texts);
    }
}

// The node's ranges cut to [from, from + length) and counted from `from`.
std::vector<MarkRange> cut_marks(const std::vector<MarkRange>& ranges, uint64_t from,
                                 uint64_t length) {
    std::vector<MarkRange> cut;
    for (const MarkRange& range : ranges) {
        // With from 4 and length 5, a range [2, 6) is clipped to [4, 6) and stored as [0, 2). A
        // range that only touches the cut gives s == e and is dropped.
        const uint64_t s = std::max(range.start, from);
        const uint64_t e = std::min(range.end, from + length);
        if (s < e) cut.push_back({s - from, e - from, range.mark});
    }
    return cut;
}

}  // namespace

std::optional<Fragment> from_selection(const Document& document, const Projection& projection,
                                       const AltConfiguration& configuration, const MarksMap& marks,
                                       uint64_t start, uint64_t end,
                                       const std::optional<std::vector<Ulid>>& alt_context) {
    if (start >= end) return std::nullopt;
    Fragment fragment;
    std::vector<Record> records;
    std::vector<OffsetRange> whole_spans;

    for (const AltEntry* span : projection.alts_within(start, end, alt_context)) {
        const DocNode* alt = find_node(document.root, span->alt);
        if (!alt) return std::nullopt;
        UlidSet alts;
        collect_alts(*alt, alts);
        // The takes in use travel with the copied alt; an alt without an entry in the
        // configuration gets none in the fragment either.
        for (const Ulid& inner : alts) {
            if (const auto entry = configuration.find(inner); entry != configuration.end()) {
                fragment.configuration.insert(*entry);
            }
        }
        UlidSet ids;
        collect_node_ids(*alt, ids);
        // The node is copied with its ids, so its marks can be entered under the same keys without
        // any shift.
        for (const Ulid& inner : ids) {
            if (const auto entry = marks.find(inner); entry != marks.end()) {
                fragment.marks.insert(*entry);
            }
        }
        records.push_back({span->global.start, *alt});
        whole_spans.push_back(span->global);
    }
    const auto in_whole_alt = [&](const OffsetRange& range) {
        return std::ranges::any_of(whole_spans,
                                   [&](const OffsetRange& span) { return within(range, span); });
    };

    for (const MarkerEntry* marker : projection.markers_within(start, end)) {
        if (in_whole_alt(marker->global)) continue;
        records.push_back(
            {marker->global.start, DocNode(MarkerNode{marker->node, marker->marker})});
    }

    std::unordered_map<Ulid, const TextNode*, UlidHash> texts;
    index_texts(document.root, texts);
    for (const TextEntry& run : projection.texts) {
        // Both ranges are half-open, so a run that ends exactly at start or begins exactly at end
        // adds nothing.
        if (run.global.end <= start || run.global.start >= end) continue;
        if (in_whole_alt(run.global)) continue;
        const auto found = texts.find(run.node);
        if (found == texts.end()) return std::nullopt;
        const uint64_t p = std::max(run.global.start, start);
        // Projected offsets become offsets in the node's text. For a run at global 10 to 20 with
        // local start 3 and a selection of 12 to 15, p is 12, offset is 5 and length is 3.
        const uint64_t offset = p - run.global.start + run.local.start;
        const uint64_t length = std::min(end, run.global.end) - p;
        const std::string_view piece = found->second->text.slice(offset, offset + length);
        records.push_back({p, TextPiece{std::string(piece),
                                        cut_marks(node_marks(marks, run.node), offset, length)}});
    }

    // Stability matters at equal positions: records stay in the order they were pushed, so whole
    // alts come before markers and markers before text.
    std::ranges::stable_sort(records, {}, &Record::position);

    // The text node the last piece went into, and its length so far.
    std::optional<Ulid> open_text;
    std::string open_chars;
    uint64_t open_length = 0;
    const auto close_text = [&] {
        if (open_text)
            fragment.nodes.emplace_back(TextNode{*open_text, Rope(std::move(open_chars))});
        open_text.reset();
        // The string may have been moved from, which leaves its content unspecified; clearing it
        // makes it usable for the next node.
        open_chars.clear();
        open_length = 0;
    };
    for (Record& record : records) {
        if (auto* node = std::get_if<DocNode>(&record.content)) {
            // The pending text must be written out before the node is added, or it would land
            // behind it.
            close_text();
            fragment.nodes.push_back(std::move(*node));
            continue;
        }
        auto& piece = std::get<TextPiece>(record.content);
        if (!open_text) open_text = clock::new_ulid();
        // Marks are shifted by the length gathered before this piece, so this has to run before
        // open_length grows. After a piece of 3 characters, a mark [1, 2) becomes [4, 5).
        for (const MarkRange& range : piece.marks) {
            add_mark_range(fragment.marks, *open_text, range.mark, range.start + open_length,
                           range.end + open_length);
        }
        open_chars += piece.text;
        // Counted in characters, not bytes, so that the shift is in the same unit as the piece
        // lengths taken from the runs.
        open_length += utf8_char_count(piece.text);
    }
    close_text();
    if (fragment.nodes.empty()) return std::nullopt;
    return fragment;
}

}  // namespace penloft::core::fragment
