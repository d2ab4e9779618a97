/*
 * Builds a DocumentText: the plain text, its offset tables, the choice point regions, the blocks
 * and the mark spans. Both text_of overloads fetch the plain text first and give up with an empty
 * result if there is none; text_with then fills in the rest from the projection. The projection
 * counts in characters and the result in bytes, so each range passes through byte_of_char on the
 * way.
 */
#include "penloft/shared/alternatives/text_of.h"

#include <algorithm>
#include <unordered_map>

#include "penloft/core/model/mark_runs.h"
#include "penloft/core/model/projection.h"
#include "penloft/core/model/tree_queries.h"
#include "penloft/core/plain_text/text_of_nodes.h"

namespace penloft::shared::alternatives {

namespace {

using core::Ulid;

ListLabel label_of(const std::optional<core::import::ListItem>& item) {
    if (!item) return {};
    return {item->number, item->depth, item->ordered ? ListKind::Numbered : ListKind::Bulleted};
}

using AltIndex = std::unordered_map<Ulid, const core::AltNode*, core::UlidHash>;

// Every choice point of the tree, takes not in use included, so that each region finds its own
// without searching the tree again.
void index_alts(const core::DocNode& node, AltIndex& index) {
    // Goes on into the children of a choice point as well, since others may be nested in its
    // takes.
    if (const auto* alt = node.get<core::AltNode>()) index.emplace(alt->id, alt);
    if (const auto* children = node.children()) {
        for (const core::DocNode& child : *children)
            index_alts(child, index);
    }
}

std::vector<AlternativeRegion> regions_of(const core::DocNode& node,
                                          const core::AltConfiguration& configuration,
                                          const core::Projection& projection,
                                          const DocumentText& out) {
    core::UlidSet shown;
    for (const core::AltEntry& alt : projection.alts)
        shown.insert(alt.alt);
    std::vector<AlternativeRegion> regions;
    // Without choice points in the projection the walk over the whole tree is spared.
    if (shown.empty()) return regions;
    AltIndex alts;
    index_alts(node, alts);
    for (const core::TextEntry& piece : projection.texts) {
        const std::span<const Ulid> path = piece.parents.ids();
        // Searches from the path's end, so a piece within nested choice points belongs to the last
        // one on its path. Regions therefore do not nest: text of an outer one on both sides of an
        // inner one gives two outer regions.
        const auto innermost = std::find_if(path.rbegin(), path.rend(),
                                            [&](const Ulid& id) { return shown.contains(id); });
        if (innermost == path.rend()) continue;
        const uint64_t start = out.byte_of_char(piece.global.start);
        const uint64_t end = out.byte_of_char(piece.global.end);
        // Touching pieces of one choice point grow a single region: [0, 4) and [4, 9) become [0,
        // 9). Its takes and label were filled in with the first piece.
        if (!regions.empty() && regions.back().alt == *innermost && regions.back().end == start) {
            regions.back().end = end;
            continue;
        }
        AlternativeRegion& region = regions.emplace_back();
        region.alt = *innermost;
        region.start = start;
        region.end = end;
        const auto found = alts.find(*innermost);
        if (found == alts.end()) continue;
        const core::AltNode* alt = found->second;
        for (const core::DocNode& take : alt->children)
            region.takes.push_back(take.id());
        // `active` is an index into the takes, found by id; with no configured take it keeps its
        // default.
        if (const auto chosen = configuration.find(alt->id); chosen != configuration.end()) {
            const auto at = std::ranges::find(region.takes, chosen->second);
            if (at != region.takes.end())
                region.active = static_cast<uint64_t>(at - region.takes.begin());
        }
        // The choice point's own name goes before the label of the active take, and an empty
        // string counts as absent for both. This has to follow the choice of `active`, which picks
        // the label.
        if (alt->name && !alt->name->empty()) {
            region.label = alt->name;
        } else if (region.active < alt->labels.size() && alt->labels[region.active] &&
                   !alt->labels[region.active]->empty()) {
            region.label = alt->labels[region.active];
        }
    }
    return regions;
}

}  // namespace

std::vector<TextBlock> block_spacing(const std::vector<core::list::Paragraph>& paragraphs) {
    std::vector<TextBlock> blocks;
    blocks.reserve(paragraphs.size());
    // The list label of the latest block that did not merely continue another; empty after
    // ordinary text.
    ListLabel in_force;
    for (const core::list::Paragraph& paragraph : paragraphs) {
        TextBlock& block = blocks.emplace_back();
        block.id = paragraph.marker;
        block.start = paragraph.start;
        block.end = paragraph.end;
        block.label = label_of(paragraph.list);
        block.section_start = paragraph.heading;
        block.section_level = paragraph.heading ? paragraph.level : 0;
        const bool item = paragraph.list.has_value();
        // Tested first, so a heading gets its space whatever its weight and even when it is a list
        // item.
        if (paragraph.heading) {
            block.space_above = 40;
        } else if (!item && paragraph.weight == 1) {
            // A line after a line break continues the block before it, list item or not.
            block.carried = in_force;
            // Skips the update of in_force, so several line breaks in a row all carry the same
            // item's label, and an item after them still counts as following a list.
            continue;
        } else if (paragraph.weight < 2) {
            block.space_above = 0;
        } else if (!item) {
            block.space_above = 16;
        } else {
            // The first item after text outside a list stands 16 apart like a paragraph; later
            // items stand 6 apart.
            block.space_above = in_force.kind == ListKind::None ? 16 : 6;
        }
        in_force = item ? block.label : ListLabel{};
    }
    return blocks;
}

namespace {

DocumentText text_with(std::string plain, const core::DocNode& node,
                       const core::AltConfiguration& configuration, const NodeMarks& marks,
                       const core::Projection& projection) {
    DocumentText out;
    out.text = std::move(plain);
    // Both tables are made before the regions, blocks and spans, whose offsets are converted
    // through `out`.
    out.utf8 = OffsetTable::of(out.text, TextUnit::Utf8);
    out.utf16 = OffsetTable::of(out.text, TextUnit::Utf16);
    out.regions = regions_of(node, configuration, projection, out);
    // block_spacing leaves its ranges in characters; the loop below converts each one exactly
    // once.
    out.blocks = block_spacing(core::list::labels(projection));
    for (TextBlock& block : out.blocks) {
        block.start = out.byte_of_char(block.start);
        block.end = out.byte_of_char(block.end);
    }
    for (const core::MarkRange& range : core::projected_mark_ranges(projection.texts, marks))
        out.spans.push_back(
            {out.byte_of_char(range.start), out.byte_of_char(range.end), range.mark});
    return out;
}

}  // namespace

DocumentText text_of(const core::DocNode& node, const core::AltConfiguration& configuration,
                     const NodeMarks& marks) {
    auto plain = core::text_of_nodes(node, configuration);
    // Returning here also means that no projection is built for a configuration that cannot be
    // applied.
    if (!plain) return {};
    return text_with(std::move(*plain), node, configuration, marks,
                     core::Projection::build(node, configuration));
}

DocumentText text_of(const core::DocNode& node, const core::AltConfiguration& configuration,
                     const NodeMarks& marks, const core::Projection& projection) {
    auto plain = core::text_of_nodes(node, configuration);
    if (!plain) return {};
    // The projection must belong to this same node and configuration, or its character ranges
    // would not fit the text just made.
    return text_with(std::move(*plain), node, configuration, marks, projection);
}

}  // namespace penloft::shared::alternatives
