/*
 * Finds the innermost entry covering the edited node, then climbs the parent links, working out
 * the text and detail of each entry on the way from the current document. Values that differ are
 * written into the caller's entries in place and their indices collected. The lookups stay usable
 * throughout, since ids, nodes and parents are not touched.
 */
#include "penloft/shared/outline/refresh_texts.h"

#include <vector>

#include "penloft/shared/outline/node_text.h"

namespace penloft::shared::outline {

namespace {

SharedText text_of(const core::DocNode* node, const core::AltConfiguration& configuration) {
    if (!node) return {};
    const core::DocNode* run[] = {node};
    return node_text(run, configuration);
}

// The entry's text and detail as the outline would give them now.
std::pair<SharedText, SharedText> texts_now(const OutlineEntry& entry,
                                            const core::NodePaths& paths,
                                            const core::Document& document) {
    const auto& configuration = document.configuration;
    if (const auto* alternative = entry.kind.get<EntryKind::Alternative>()) {
        const auto* alt_node = paths.find(document.root, alternative->node);
        const auto* alt = alt_node ? alt_node->get<core::AltNode>() : nullptr;
        const auto in_use = alt ? take_in_use(*alt, configuration) : std::nullopt;
        const SharedText take =
            in_use ? text_of(&alt->children[*in_use], configuration) : SharedText();
        // A named choice point keeps its name as text and shows the take in use as detail. An
        // unnamed one has the take's text as its text and no detail. Takes below follow the same
        // pattern with their own text.
        return entry.named ? std::pair{entry.text, take} : std::pair{take, SharedText()};
    }
    if (entry.kind.is<EntryKind::Take>()) {
        const SharedText own = text_of(paths.find(document.root, entry.node), configuration);
        return entry.named ? std::pair{entry.text, own} : std::pair{own, SharedText()};
    }
    std::vector<const core::DocNode*> run;
    for (const core::Ulid& id : entry.nodes.top()) {
        // Nodes the document does not have are passed over, and the label is made from the rest.
        if (const auto* found = paths.find(document.root, id)) run.push_back(found);
    }
    return {node_text(run, configuration), entry.detail};
}

}  // namespace

std::vector<size_t> refresh_texts(std::span<OutlineEntry> entries, const Lookups& lookups,
                                  const core::NodePaths& paths, const core::Document& document,
                                  const core::Ulid& node) {
    std::vector<size_t> changed;
    const auto covering = lookups.by_node.find(entries, node);
    if (!covering || *covering >= entries.size()) return changed;
    // Parents come before their children, so the walk up always ends.
    for (size_t index = *covering;;) {
        OutlineEntry& entry = entries[index];
        auto [text, detail] = texts_now(entry, paths, document);
        // Compared before writing, so an edit beyond the part a label shows reports nothing for
        // that entry.
        if (text != entry.text || detail != entry.detail) {
            entry.text = std::move(text);
            entry.detail = std::move(detail);
            changed.push_back(index);
        }
        const auto parent = entry.parent.get();
        // A parent must have a lower index, so the index falls with each step and the loop ends.
        // From paragraph 4 under heading 1, the result is 4 then 1 if both changed.
        if (!parent || *parent >= index) break;
        index = *parent;
    }
    return changed;
}

}  // namespace penloft::shared::outline
