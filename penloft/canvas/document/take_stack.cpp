/*
 * Builds one panel for each take of a choice point, showing the document as it would read with
 * that take in use, and answers questions about those panels. The build copies the document's
 * configuration for each panel, changes one entry in it, and derives both text and projection from
 * the copy, so the document itself is untouched. A panel keeps the whole text but only the blocks
 * around the choice point, which blocks_within cuts out.
 */
#include "penloft/canvas/document/take_stack.h"

#include <algorithm>

#include "penloft/core/model/tree_queries.h"
#include "penloft/core/session/session.h"
#include "penloft/shared/alternatives/text_of.h"

namespace penloft::canvas::document {

namespace {

const core::AltNode* alt_node(const core::Document& document, const core::Ulid& alt) {
    const core::DocNode* node = core::find_node(document.root, alt);
    return node ? node->get<core::AltNode>() : nullptr;
}

core::OffsetRange alt_range(const core::Projection& projection, const core::Ulid& alt) {
    // A choice point the projection doesn't list gives a default range, and its panel then starts
    // from that.
    for (const core::AltEntry& entry : projection.alts)
        if (entry.alt == alt) return entry.global;
    return {};
}

StackPanel panel_of_take(const core::Document& document, const core::AltNode& alt, size_t index,
                        const core::Ulid& in_use) {
    StackPanel panel;
    panel.take = alt.children[index].id();
    // There may be fewer labels than takes: with three takes and one label, the second and third
    // panels have none.
    if (index < alt.labels.size()) panel.label = alt.labels[index];
    panel.in_use = panel.take == in_use;
    panel.configuration = document.configuration;
    // Only this choice point is switched; nested and neighbouring ones keep the takes the document
    // has configured. Text and projection must come from this same configuration for their offsets
    // to agree.
    panel.configuration[alt.id] = panel.take;
    shared::DocumentText text =
        shared::alternatives::text_of(document.root, panel.configuration, document.marks);
    auto projection = std::make_shared<const core::Projection>(
        core::Projection::build(document.root, panel.configuration));
    const core::OffsetRange range = alt_range(*projection, alt.id);
    panel.start = range.start;
    panel.end = std::max(range.start, range.end);
    // The projection counts characters and the blocks count bytes. One two-byte character ahead of
    // the range puts character 5 at byte 6, so both ends are converted first.
    text.blocks = blocks_within(text, text.byte_of_char(panel.start), text.byte_of_char(panel.end));
    // The take in use shows as any text would; the others are what the panel is about.
    if (!panel.in_use)
        std::erase_if(text.regions, [&](const shared::AlternativeRegion& region) {
            return region.alt == alt.id;
        });
    panel.text = std::make_shared<const shared::DocumentText>(std::move(text));
    panel.projection = std::move(projection);
    return panel;
}

}  // namespace

std::optional<TakeStack> TakeStack::build(const core::Session& session,
                                                    const core::Ulid& alt) {
    const core::Document& document = session.document();
    const core::AltNode* node = alt_node(document, alt);
    if (!node) return std::nullopt;
    TakeStack stack{alt, {}};
    if (node->children.empty()) return stack;
    // The first take counts as in use unless the configuration names one that the choice point
    // still holds. An entry for a take that is gone is passed over, so one panel is in use
    // whenever there are takes.
    core::Ulid in_use = node->children.front().id();
    if (const auto configured = document.configuration.find(alt);
        configured != document.configuration.end()) {
        const bool held = std::ranges::any_of(node->children, [&](const core::DocNode& take) {
            return take.id() == configured->second;
        });
        if (held) in_use = configured->second;
    }
    for (size_t i = 0; i < node->children.size(); ++i)
        stack.panels.push_back(panel_of_take(document, *node, i, in_use));
    return stack;
}

std::vector<shared::TextBlock> blocks_within(const shared::DocumentText& text, uint64_t start,
                                             uint64_t end) {
    std::vector<shared::TextBlock> kept;
    // With blocks [0,10), [10,25) and [25,40), the range [15,30) keeps the last two, clipped to
    // [15,25) and [25,30).
    for (const shared::TextBlock& block : text.blocks)
        if (block.start < end && start < block.end) kept.push_back(block);
    if (kept.empty()) {
        // An empty range on a block's edge meets no block: [10,10) touches neither [0,10) nor
        // [10,25). The last block starting at or before it, here [10,25), is kept and clipped to
        // [10,10), so an empty take still has a line.
        const auto last = std::find_if(text.blocks.rbegin(), text.blocks.rend(),
                                       [&](const shared::TextBlock& block) {
                                           return block.start <= start;
                                       });
        if (last == text.blocks.rend()) return kept;
        kept.push_back(*last);
    }
    // Must be read before the loop below, which moves the start up to the range.
    const bool first_cut = kept.front().start < start;
    for (shared::TextBlock& block : kept) {
        block.start = std::max(block.start, start);
        block.end = std::max(block.start, std::min(block.end, end));
    }
    kept.front().space_above = 0;
    if (first_cut) {
        kept.front().label = {};
        kept.front().carried = {};
    }
    return kept;
}

// The result points into the text the panel holds, so it must not be kept longer than that.
std::string_view panel_text(const StackPanel& panel) {
    const shared::DocumentText& text = *panel.text;
    const uint64_t start = text.byte_of_char(panel.start);
    const uint64_t end = text.byte_of_char(panel.end);
    return std::string_view(text.text).substr(start, end - start);
}

std::vector<core::Ulid> selectable_takes(const TakeStack& stack,
                                         const std::optional<core::Ulid>& hovered,
                                         const std::optional<core::Ulid>& caret_take) {
    std::vector<core::Ulid> takes;
    // Going over the panels, not the two candidates, gives panel order and lists a take once when
    // it is both hovered and holds the caret.
    for (const StackPanel& panel : stack.panels)
        if (!panel.in_use && (panel.take == hovered || panel.take == caret_take))
            takes.push_back(panel.take);
    return takes;
}

std::optional<std::pair<size_t, size_t>> take_position(const core::Document& document,
                                                       const core::Ulid& alt,
                                                       const core::Ulid& take) {
    const core::AltNode* node = alt_node(document, alt);
    if (!node) return std::nullopt;
    for (size_t i = 0; i < node->children.size(); ++i)
        if (node->children[i].id() == take) return std::pair{i + 1, node->children.size()};
    return std::nullopt;
}

}  // namespace penloft::canvas::document
