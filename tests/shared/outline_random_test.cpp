// Properties of the outline over random documents: a well-formed tree of entries whatever the
// document, ranges inside the shown text, and texts read again after an edit equal to those of
// a fresh outline.
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../core/random_documents.h"
#include "../core/seed_runs.h"
#include "penloft/core/model/projection.h"
#include "penloft/core/model/tree_queries.h"
#include "penloft/shared/outline/entries.h"
#include "penloft/shared/outline/export_rows.h"
#include "penloft/shared/outline/refresh_texts.h"
#include "penloft/shared/outline/text_ranges.h"

namespace penloft::shared::outline {
namespace PENLOFT_FILE_LOCAL {

using core::DocNode;
using core::Document;

// Builds a random document from a seed, lists its outline entries and checks them in three ways:
// the tree against parents worked out again from the depths, the ranges against the projection of
// the same document, and the texts after one edit against a list made anew. A check returns its
// fault as text and nothing when all holds, so the first fault ends that seed's run. The refresh
// works on a copy of the old list, with the lookups and node paths taken before the edit.
void collect_texts(const DocNode& node, std::vector<const core::TextNode*>& out) {
    if (const auto* text = node.get<core::TextNode>()) out.push_back(text);
    if (const auto* children = node.children()) {
        for (const DocNode& child : *children)
            collect_texts(child, out);
    }
}

// Each entry's parent is the nearest entry above it one level up, and counts it.
std::optional<std::string> tree_fault(const std::vector<OutlineEntry>& list) {
    // Counted from the depths alone, to be compared with the stored counts. With depths 0, 1, 2,
    // 1, entries 1 and 3 both find entry 0, which gets 2, and entry 2 finds entry 1, which gets 1.
    std::vector<uint64_t> counted(list.size(), 0);
    for (size_t i = 0; i < list.size(); ++i) {
        std::optional<size_t> above;
        // The test comes before the decrement, so j runs from i - 1 down to 0 and the body never
        // sees a wrapped index.
        for (size_t j = i; j-- > 0;) {
            if (list[j].depth + 1 == list[i].depth) {
                above = j;
                break;
            }
        }
        if (list[i].depth > 0 && !above) return "entry " + std::to_string(i) + " has no parent";
        if (list[i].parent.get() != above) return "entry " + std::to_string(i) + " has a wrong parent";
        if (above) ++counted[*above];
    }
    for (size_t i = 0; i < list.size(); ++i) {
        if (counted[i] != list[i].children)
            return "entry " + std::to_string(i) + " miscounts its children";
    }
    return std::nullopt;
}

std::optional<std::string> run_seed(uint32_t seed) {
    core::test::RandomDocuments random(seed);
    const Document doc = random.make(12);
    const auto list = entries(doc);
    if (auto fault = tree_fault(list)) return fault;
    const auto found = lookups(list);
    // The rows are dropped: the call has only to get through the random list.
    export_rows(list);

    const auto shown = core::Projection::build(doc.root, doc.configuration);
    for (const OutlineEntry& entry : list) {
        const auto range = range_with_children(list, found.by_id, shown, entry.id.view());
        if (range && (range->start > range->end || range->end > shown.len))
            return "a range leaves the shown text: " + entry.id.str();
    }

    std::vector<const core::TextNode*> texts;
    collect_texts(doc.root, texts);
    if (texts.empty()) return std::nullopt;
    // The return above keeps the bound at 1 or more.
    const core::TextNode* typed = texts[random.below(texts.size())];
    Document after = doc;
    // The replacement keeps the node's id, so entries that refer to it still match.
    after.root = *core::with_node_replaced(
        doc.root, typed->id,
        core::TextNode{typed->id, core::Rope(random.words(8) + std::string(typed->text.str()))});
    auto refreshed = list;
    refresh_texts(refreshed, found, core::NodePaths(doc.root), after, typed->id);
    const auto fresh = entries(after);
    // Entries are paired by index, which relies on a change of text leaving their number and order
    // alone.
    for (size_t i = 0; i < fresh.size(); ++i) {
        if (refreshed[i].text != fresh[i].text || refreshed[i].detail != fresh[i].detail)
            return "entry " + std::to_string(i) + " reads " + refreshed[i].text.str() +
                   " after typing, not " + fresh[i].text.str();
    }
    return std::nullopt;
}

TEST(OutlineRandom, EntriesRangesAndRefreshedTextsHold) {
    core::test::expect_seeds_hold("PENLOFT_OUTLINE_SEEDS", 200, run_seed);
}

}  // namespace
}  // namespace penloft::shared::outline
