/*
 * Pairs the End anchors of a diff with their Start anchors: recorded places are looked up in a
 * hash table, and a style without one is searched for from the front of the text.
 */
#include "vorn/state/richtext_style_starts.h"

namespace vorn {

// Hashes the fields, not the pointer: two ops equal field by field are one key and must hash
// alike.
void hash_key(KeyHasher& h, const StyleKey& key) {
    const richtext::StyleOp& op = *key.op;
    hash_key(h, op.lamport);
    hash_key(h, op.peer);
    hash_key(h, op.cnt);
    hash_key(h, op.key);
    hash_key(h, op.value);
    hash_key(h, op.info.data());
}

void StyleStarts::record(const richtext::StyleOpRef& style, AnchorIndex at) {
    starts_.insert_or_assign(StyleKey{style}, at);
}

std::optional<AnchorIndex> StyleStarts::take(const richtext::RichtextState& state,
                                             const richtext::StyleOpRef& style, uint64_t end) {
    if (const auto found = starts_.find(StyleKey{style}); found != starts_.end()) {
        const AnchorIndex at = found->second;
        starts_.erase(found);
        return at;
    }
    const StyleKey wanted{style};
    // Grows by the lengths of the elements passed, so at a match it is the place in front of the
    // anchor.
    AnchorIndex at;
    for (const richtext::RichtextElem& elem : state.elems()) {
        if (at.entity >= end) break;
        const richtext::StyleAnchor* anchor = elem.as_anchor();
        if (anchor != nullptr && anchor->anchor_type == AnchorType::Start &&
            StyleKey{anchor->style} == wanted) {
            return at;
        }
        at.entity += elem.entity_len();
        at.event += elem.cache().get(richtext::PosUnit::Event);
    }
    return std::nullopt;
}

}  // namespace vorn
