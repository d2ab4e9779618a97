// Applying a diff without reporting it: appending to decoded elements, rebuilding the element
// tree by one merge, or item by item.
#include <algorithm>
#include <bit>
#include <limits>
#include <vector>

#include "vorn/common/fatal.h"
#include "vorn/state/richtext_state.h"
#include "vorn/state/richtext_style_starts.h"

namespace vorn {

namespace {

using richtext::RichtextDiff;
using richtext::RichtextDiffItem;
using richtext::RichtextElem;

constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();

// An overflowing product is held at the ceiling, so the cost comparison sees a huge number and not
// a small wrapped one.
uint64_t saturating_mul(uint64_t a, uint64_t b) {
    uint64_t out = 0;
    return __builtin_mul_overflow(a, b, &out) ? kMax : out;
}

uint64_t saturating_add(uint64_t a, uint64_t b) {
    uint64_t out = 0;
    return __builtin_add_overflow(a, b, &out) ? kMax : out;
}

// Single inserts and deletes of the diff; none when it places a style anchor.
std::optional<uint64_t> count_ops(const RichtextDiff& diff) {
    uint64_t ops = 0;
    for (const RichtextDiffItem& item : diff) {
        const auto* replace = item.as_replace();
        if (replace == nullptr) continue;
        // An anchor rules out the merge, which only places elements and annotates no style range.
        if (!replace->value.is_text()) return std::nullopt;
        ops += replace->delete_ > 0;
        ops += replace->value.entity_len() > 0;
    }
    return ops;
}

// Single operations cost about the tree's depth each; a rebuild costs its nodes plus the ops.
// Spans much wider than the ops (long retains) make the merge copy more than it saves.
bool rebuild_is_cheaper(uint64_t ops, uint64_t delta_len, uint64_t nodes) {
    // Also keeps the division below from meeting zero ops.
    if (ops <= 255) return false;
    if (std::max<uint64_t>(delta_len, 1) / ops > 32) return false;
    nodes = std::max<uint64_t>(nodes, 1);
    const uint64_t depth_bits = static_cast<uint64_t>(std::bit_width(nodes));
    const uint64_t cost = saturating_mul(ops, depth_bits);
    const uint64_t size = saturating_add(nodes, ops);
    // With 1000 nodes the depth is 10 bits: 667 ops cost 6670 against 4 * 1667 = 6668 and rebuild,
    // 666 ops cost 6660 against 6664 and do not. Below 16 nodes the width is at most 4, so the
    // rebuild never wins.
    return cost >= saturating_mul(size, 4);
}

}  // namespace

void RichtextState::apply_diff(const RichtextDiff& diff) {
    ++change_counter_;
    // Tried before built(), which would turn the decoded elements into a tree; a refused append
    // has changed nothing, so the whole diff can still be applied below.
    if (const richtext::RichtextStateLoader* loader = inner_.loader();
        loader != nullptr && !loader->has_styles() && try_append(diff)) {
        return;
    }
    richtext::RichtextState& state = built();
    const richtext::StyleRangeMap* styles = state.style_ranges();
    if (styles == nullptr || !styles->has_style()) {
        const std::optional<uint64_t> ops = count_ops(diff);
        if (ops && rebuild_is_cheaper(*ops, diff.delta_len(), state.elems().node_count())) {
            rebuild_by_merging(state, diff);
            // The rebuild has replaced inner_, so `state` and `styles` must not be used past this
            // point.
            return;
        }
    }
    apply_item_by_item(state, diff);
}

bool RichtextState::try_append(const RichtextDiff& diff) {
    richtext::RichtextStateLoader& loader = *inner_.loader();
    const uint64_t len = loader.entity_len();
    uint64_t pos = 0;
    // Where the next insert must stand. From 5 entities, a retain of 5 and a text of 2 move both
    // pos and end to 7, so another text may follow at once, while a further retain lies past len
    // and refuses.
    uint64_t end = len;
    // Held back until the whole diff has passed, so that returning false leaves the loader
    // untouched.
    std::vector<RichtextElem> appended;
    for (const RichtextDiffItem& item : diff) {
        if (const auto* retain = item.as_retain()) {
            pos += retain->len;
            if (pos > len) return false;
            continue;
        }
        const auto* replace = item.as_replace();
        if (replace->delete_ > 0 || !replace->value.is_text()) return false;
        const uint64_t chars = replace->value.entity_len();
        if (chars == 0) continue;
        if (pos != end) return false;
        appended.push_back(replace->value);
        pos += chars;
        end = pos;
    }
    if (appended.empty()) return false;
    for (RichtextElem& elem : appended)
        loader.push(std::move(elem));
    return true;
}

// `state` belongs to inner_, so its elements are only read and copied here, and inner_ is replaced
// as the last step.
void RichtextState::rebuild_by_merging(const richtext::RichtextState& state,
                                       const RichtextDiff& diff) {
    const richtext::RichtextTree& source = state.elems();
    std::vector<RichtextElem> merged;
    merged.reserve(source.size() + diff.size());
    auto at = source.begin();
    uint64_t offset = 0;  // inside *at
    // Moves over up to `len` entities of the source, handing each whole or cut piece to `take`.
    const auto walk = [&](uint64_t len, const char* overrun, const auto& take) {
        while (len > 0) {
            if (at == source.end()) fatal(overrun);
            const uint64_t n = at->entity_len();
            if (n == 0) {
                ++at;
                continue;
            }
            // Stops at the element's end or the span's, whichever is nearer: at offset 2 in an
            // element of 5, a span of 10 takes 3 and goes on with 7.
            const uint64_t step = std::min(n - offset, len);
            take(*at, offset, step, n);
            offset += step;
            len -= step;
            if (offset == n) {
                ++at;
                offset = 0;
            }
        }
    };
    const auto keep = [&](const RichtextElem& elem, uint64_t from, uint64_t step, uint64_t n) {
        if (from == 0 && step == n) {
            merged.push_back(elem);
        } else {
            merged.push_back(
                elem.slice(static_cast<uint32_t>(from), static_cast<uint32_t>(from + step)));
        }
    };
    const auto drop = [](const RichtextElem&, uint64_t, uint64_t, uint64_t) {};
    for (const RichtextDiffItem& item : diff) {
        if (const auto* retain = item.as_retain()) {
            walk(retain->len, "Delta retain exceeds source length", keep);
            continue;
        }
        const auto* replace = item.as_replace();
        // The delete goes first and the insert leaves the source cursor alone, so new text stands
        // where the removed text stood.
        walk(replace->delete_, "Delta delete exceeds source length", drop);
        if (replace->value.entity_len() > 0) merged.push_back(replace->value);
    }
    // The rest of an element the diff stopped in: retaining 2 and deleting 1 of a 5-entity element
    // leaves offset 3, and the slice from 3 to 5 is kept.
    if (at != source.end() && offset > 0) {
        const uint64_t n = at->entity_len();
        keep(*at, offset, n - offset, n);
        ++at;
    }
    for (; at != source.end(); ++at)
        merged.push_back(*at);

    richtext::RichtextStateLoader loader;
    for (RichtextElem& elem : merged)
        loader.push(std::move(elem));
    inner_ = richtext::LazyRichtextState(richtext::RichtextState::from_loader(std::move(loader)));
}

// `index` counts entities of the text as changed so far: a delete leaves it in place, an insert
// moves it past what was put in.
void RichtextState::apply_item_by_item(richtext::RichtextState& state, const RichtextDiff& diff) {
    uint64_t index = 0;
    StyleStarts starts;
    for (const RichtextDiffItem& item : diff) {
        if (const auto* retain = item.as_retain()) {
            index += retain->len;
            continue;
        }
        const auto* replace = item.as_replace();
        if (replace->delete_ > 0) state.drain_by_entity_index(index, replace->delete_);
        const RichtextElem& value = replace->value;
        const richtext::StyleAnchor* anchor = value.as_anchor();
        if (anchor == nullptr) {
            const uint64_t chars = value.entity_len();
            if (chars == 0) continue;
            state.insert_elem_at_entity_index(index, value);
            index += chars;
            continue;
        }
        state.insert_elem_at_entity_index(index, value);
        if (anchor->anchor_type == AnchorType::Start) {
            // Only the entity index is read back here, so the event index stays 0.
            starts.record(anchor->style, {index, 0});
        } else {
            // An End without a Start styles only itself.
            const uint64_t start =
                starts.take(state, anchor->style, index).value_or(AnchorIndex{index, 0}).entity;
            // The range takes in both anchors, so it runs one past the End. A Start put at 2 and,
            // after a retain of 3, an End at 6 annotate [2, 7).
            state.annotate_style(start, index + 1, anchor->style);
        }
        index += 1;
    }
}

}  // namespace vorn
