/*
 * Tests loaded example documents against what the scripted steps rely on, and returns one phrase
 * for each need that fails, so an empty list means the example will do. For the orchard,
 * collect_forks flattens the tree into a list of forks, while text_of gives the shown text with
 * the byte regions its forks cover; the needs are judged from these two. For the other example
 * only the history is looked at. A phrase or fork that the steps use must be matched by a need
 * here.
 */
#include "penloft/app/tour/example_needs.h"

#include <algorithm>
#include <functional>

#include "penloft/core/plain_text/text_of_nodes.h"
#include "penloft/shared/alternatives/text_of.h"

namespace penloft::app::tour::examples {
namespace {

struct Fork {
    // Points into the document that was walked, so a Fork must not outlive it.
    const core::AltNode* alt = nullptr;
    // Counted from 0. It stays 0 when the configuration has no entry for the fork or names a take
    // the fork does not have.
    size_t in_use = 0;
    std::string shown;
};

// Every fork under `node`, outer ones first, with the take it shows and that take's text.
void collect_forks(const core::DocNode& node, const core::AltConfiguration& configuration,
                   std::vector<Fork>& forks) {
    if (const auto* alt = node.get<core::AltNode>()) {
        Fork fork{.alt = alt, .in_use = 0, .shown = {}};
        if (const auto chosen = configuration.find(alt->id); chosen != configuration.end()) {
            const auto at = std::ranges::find_if(
                alt->children, [&](const core::DocNode& take) { return take.id() == chosen->second; });
            if (at != alt->children.end()) fork.in_use = static_cast<size_t>(at - alt->children.begin());
        }
        // A fork without takes fails this test and keeps an empty text. Forks inside the take are
        // resolved with the same configuration, so an outer fork's text includes what its inner
        // ones show.
        if (fork.in_use < alt->children.size())
            fork.shown = core::text_of_nodes(alt->children[fork.in_use], configuration).value_or("");
        forks.push_back(std::move(fork));
    }
    if (const auto* children = node.children())
        for (const core::DocNode& child : *children)
            collect_forks(child, configuration, forks);
}

// The label list may be shorter than the takes: with three takes and one label, takes 1 and 2
// count as unnamed.
bool unnamed(const core::AltNode& alt, size_t take) {
    return take >= alt.labels.size() || !alt.labels[take];
}

}  // namespace

std::vector<std::string> orchard_unmet(const core::Document& orchard) {
    std::vector<Fork> forks;
    collect_forks(orchard.root, orchard.configuration, forks);
    const shared::DocumentText text =
        shared::alternatives::text_of(orchard.root, orchard.configuration, orchard.marks);
    // Both ends count, so a block starting at byte 20, just where a region from 10 to 20 ends, is
    // not plain prose. The phrase test below leaves the end out.
    const auto in_a_fork = [&](uint64_t byte) {
        return std::ranges::any_of(text.regions, [&](const shared::AlternativeRegion& region) {
            return region.start <= byte && byte <= region.end;
        });
    };
    const auto shown_in_a_fork = [&](std::string_view phrase) {
        // Only the first occurrence is judged; a phrase that appears in prose first and in a fork
        // later does not pass.
        const size_t at = text.text.find(phrase);
        return at != std::string::npos &&
               std::ranges::any_of(text.regions, [&](const shared::AlternativeRegion& region) {
                   return region.start <= at && at < region.end;
               });
    };

    const auto outer = std::ranges::find_if(forks, [](const Fork& fork) {
        return fork.shown.find("Each one ended") != std::string::npos;
    });
    bool nested = false;
    if (outer != forks.end()) {
        std::vector<Fork> inner;
        // Collects from the take in use alone, so a fork hidden in another take does not count.
        // The index is in range because this fork's shown text is not empty.
        collect_forks(outer->alt->children[outer->in_use], orchard.configuration, inner);
        nested = std::ranges::any_of(inner, [](const Fork& fork) {
            return fork.alt->children.size() >= 2 &&
                   fork.shown.find("give or take") != std::string::npos;
        });
    }

    // The comparison cycles the last fork besides those two: two unshown takes, so three.
    const auto third = std::ranges::find_if(forks.rbegin(), forks.rend(), [&](const Fork& fork) {
        // The outer fork is excluded by identity and the nested one by its text, which also rules
        // out other forks showing that phrase.
        return (outer == forks.end() || fork.alt != outer->alt) &&
               fork.shown.find("give or take") == std::string::npos;
    });
    const bool third_of_three = forks.size() >= 3 && third != forks.rend() &&
                                third->alt->children.size() == 3;

    const std::vector<std::pair<std::string, bool>> needs = {
        {"\"give or take\" is shown by a fork of two takes or more, inside the take in use of a "
         "fork that shows \"Each one ended\"",
         nested},
        {"a third fork besides those two, the last of them, of exactly three takes",
         third_of_three},
        {"a fork of exactly two takes",
         std::ranges::any_of(forks, [](const Fork& f) { return f.alt->children.size() == 2; })},
        {"a fork with an unnamed take it is not showing",
         std::ranges::any_of(forks,
                             [](const Fork& f) {
                                 for (size_t take = 0; take < f.alt->children.size(); ++take)
                                     if (take != f.in_use && unnamed(*f.alt, take)) return true;
                                 return false;
                             })},
        {"a paragraph that opens in plain prose",
         std::ranges::any_of(text.blocks,
                             [&](const shared::TextBlock& block) { return !in_a_fork(block.start); })},
        {"\"the burn pile\" is shown", text.text.find("the burn pile") != std::string::npos},
        {"\"still there\" is shown by a fork", shown_in_a_fork("still there")},
    };
    std::vector<std::string> unmet;
    for (const auto& [need, met] : needs)
        if (!met) unmet.push_back(need);
    return unmet;
}

std::vector<std::string> first_frost_unmet(const core::file::Loaded& frost) {
    std::vector<std::string> unmet;
    // A missing history and one without checkpoints both pass.
    if (frost.history && !frost.history->checkpoints.empty())
        unmet.push_back("a penloft with no history");
    return unmet;
}

}  // namespace penloft::app::tour::examples
