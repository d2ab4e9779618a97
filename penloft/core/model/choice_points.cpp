/*
 * Answers two questions about choice points: which alt surrounds a caret, and which sibling nodes
 * a fork of a selection takes in. alt_at_offset maps the caret to shown text entries and reads the
 * alts on their paths from the projection. fork_range finds the entries the selection overlaps,
 * lets lift_end raise each end to an alt it covers whole, and then checks that the two resulting
 * nodes are siblings in a sequence.
 */
#include "penloft/core/model/choice_points.h"

#include <algorithm>

#include "penloft/core/model/cursor.h"
#include "penloft/core/model/tree_queries.h"

namespace penloft::core {
namespace {

// Tries position_of with its flag set and then cleared, so an offset that only one of the two
// resolves still finds its entry; null when neither does.
const TextEntry* entry_at(const Projection& projection, uint64_t offset) {
    std::optional<TextPosition> position = cursor::position_of(projection, offset, true);
    if (!position) position = cursor::position_of(projection, offset, false);
    return position ? projection.text_entry_at(*position) : nullptr;
}

bool is_alt(const Document& document, const Ulid& id) {
    const DocNode* node = find_node(document.root, id);
    return node && node->get<AltNode>();
}

ForkError cannot_fork(const char* why) {
    return ForkError::CannotFork{why};
}

}  // namespace

std::optional<AltAtOffset> alt_at_offset(const DocNode& root, const AltConfiguration& configuration,
                                         const Projection& projection, uint64_t offset,
                                         const std::optional<Ulid>& preferred) {
    std::vector<const TextEntry*> candidates;
    if (const TextEntry* at = entry_at(projection, offset)) candidates.push_back(at);
    // The guard keeps offset - 1 from wrapping at 0. Inside a text both lookups give the same
    // entry, which is kept once.
    if (offset > 0) {
        const TextEntry* before = entry_at(projection, offset - 1);
        if (before && std::ranges::find(candidates, before) == candidates.end()) {
            candidates.push_back(before);
        }
    }
    // Every choice point on a shown text's path is laid out, so the projection names them
    // without a search of the tree; only the innermost is looked up.
    const auto alt_of = [&](const TextEntry& entry) -> const AltNode* {
        const std::vector<Ulid> alts = projection.alts_on_path(entry.parents);
        if (alts.empty()) return nullptr;
        const DocNode* node = find_node(root, alts.back());
        return node ? node->get<AltNode>() : nullptr;
    };
    const AltNode* found = nullptr;
    for (const TextEntry* candidate : candidates) {
        const AltNode* alt = alt_of(*candidate);
        if (!alt) continue;
        // The preferred text ends the search, but only if it has an alt. Otherwise the later
        // candidate overwrites the earlier: with the text at the offset in alt A and the text
        // before it in alt B, B wins unless the text in A is preferred.
        if (preferred && candidate->node == *preferred) {
            found = alt;
            break;
        }
        found = alt;
    }
    if (!found) return std::nullopt;
    AltAtOffset result{found->id, {}, 1};
    for (const DocNode& take : found->children)
        result.takes.push_back(take.id());
    if (const auto configured = configuration.find(found->id); configured != configuration.end()) {
        const auto it = std::ranges::find(result.takes, configured->second);
        // A configured id that is not among the children leaves the initial 1. With takes p, q, r
        // and q configured, the index 1 becomes take 2.
        if (it != result.takes.end())
            result.take_in_use = static_cast<size_t>(it - result.takes.begin()) + 1;
    }
    return result;
}

std::optional<Ulid> lift_end(const Document& document, std::span<const TextEntry> entries,
                             std::span<const Ulid> this_parents, std::span<const Ulid> other_parents,
                             uint64_t offset, SelectionEnd side) {
    std::optional<Ulid> answer;
    // Climbs from the innermost parent towards the root. The first ancestor shared with the other
    // end stops the climb, since those above it are shared too. Ancestors that are not alts are
    // passed over without ending it.
    for (size_t i = this_parents.size(); i-- > 0;) {
        const Ulid& ancestor = this_parents[i];
        if (std::ranges::find(other_parents, ancestor) != other_parents.end()) break;
        if (!is_alt(document, ancestor)) continue;
        bool covered = true;
        for (const TextEntry& entry : entries) {
            if (std::ranges::find(entry.parents, ancestor) == entry.parents.end()) continue;
            // With entries [10, 15) and [15, 20) under the alt, a start at 10 covers it, while a
            // start at 12 does not, because the first entry begins earlier.
            if (side == SelectionEnd::Start ? entry.global.start < offset
                                            : entry.global.end > offset) {
                covered = false;
                break;
            }
        }
        // An outer alt holds the same uncovered entry, so climbing further could not succeed.
        if (!covered) break;
        answer = ancestor;
    }
    return answer;
}

std::expected<ForkRange, ForkError> fork_range(const Document& document,
                                               std::span<const TextEntry> entries, uint64_t start,
                                               uint64_t end) {
    std::vector<const TextEntry*> overlapping;
    for (const TextEntry& entry : entries) {
        // Entries that merely touch the selection are left out: [5, 10) does not overlap a
        // selection starting at 10. The entries must come in document order, because front and
        // back are taken as the two ends.
        if (entry.global.start < end && entry.global.end > start) overlapping.push_back(&entry);
    }
    if (overlapping.empty()) return std::unexpected(cannot_fork("No text in selection range"));
    const TextEntry& first = *overlapping.front();
    const TextEntry& last = *overlapping.back();

    ForkRange range;
    if (auto alt =
            lift_end(document, entries, first.parents, last.parents, start, SelectionEnd::Start)) {
        range.first = *alt;
        range.start_offset = 0;
    } else {
        range.first = first.node;
        // For a text whose entry has local start 2 and global start 10, a selection from 13 gives
        // 2 + 3 = 5. A selection that begins before the entry adds 0, which avoids an unsigned
        // underflow.
        range.start_offset =
            first.local.start + (start > first.global.start ? start - first.global.start : 0);
    }
    const auto lifted_last =
        lift_end(document, entries, last.parents, first.parents, end, SelectionEnd::End);
    range.last = lifted_last ? *lifted_last : last.node;
    // Measured in the last overlapped text even when range.last was lifted to an alt. With local
    // start 0 and global [20, 30), an end of 26 gives 6 and an end of 40 is clamped to 10.
    range.end_offset = last.local.start + std::min(last.global.end, end) - last.global.start;

    const auto first_parent = parent_of(document.root, range.first);
    if (!first_parent) return std::unexpected(cannot_fork("Cannot find parent of text node"));
    // Different ends must be siblings in a sequence, as the children of an alt are alternatives
    // and not a run of text. A range of one node skips this check and needs only a parent of some
    // kind.
    if (range.first != range.last) {
        const auto last_parent = parent_of(document.root, range.last);
        if (!last_parent) return std::unexpected(cannot_fork("Cannot find parent of text node"));
        const DocNode* parent = find_node(document.root, first_parent->parent);
        if (last_parent->parent != first_parent->parent || !parent || !parent->get<SeqNode>()) {
            return std::unexpected(ForkError::CrossesAlternative{});
        }
    }
    range.single = overlapping.size() == 1;
    return range;
}

}  // namespace penloft::core
