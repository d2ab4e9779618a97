/*
 * Reads a backward change off the text's present elements in one pass: an atom stays if the
 * earlier version covers its counter and goes otherwise. The delta therefore has retains and
 * deletes but no inserts, which is why deletes_atoms_of must first be false for each op taken
 * back.
 */
#include "vorn/diff_calc/retreated_text.h"

#include <algorithm>
#include <limits>

namespace vorn {

Counter style_anchor_counter(const richtext::StyleAnchor& anchor) {
    const richtext::StyleOp& style = *anchor.style;
    // At the largest counter the end anchor shares the style's own, as adding one would leave the
    // type's range.
    if (anchor.anchor_type == AnchorType::Start || style.cnt == std::numeric_limits<Counter>::max())
        return style.cnt;
    return style.cnt + 1;
}

bool deletes_atoms_of(const Op& op, const VersionVector& version) {
    const auto* content = op.content.get<ListOpContent>();
    const auto* del = content ? content->get<ListOpContent::Delete>() : nullptr;
    if (!del || del->span.span.signed_len == 0) return false;
    // The ids run upwards from the start whichever way the positions ran.
    const ID start = del->span.id_start;
    // An entry of 5 covers counters 0 to 4, so a start at 4 is held and one at 5 is not. The
    // lowest id decides for the whole span.
    return int64_t{version.get_or_zero(start.peer)} > int64_t{start.counter};
}

std::optional<richtext::RichtextDiff> retreated_text_diff(ContainerIdx idx,
                                                          const SourceTextReader& source,
                                                          const VersionVector& earlier) {
    richtext::RichtextDiff diff;
    const auto held = [&](PeerID peer, Counter counter) {
        return int64_t{counter} < int64_t{earlier.get_or_zero(peer)};
    };
    const bool found = source(idx, [&](const richtext::RichtextElem& elem) {
        if (const richtext::TextChunk* text = elem.as_text()) {
            // A chunk's atoms count up from its id, so the earlier version holds a prefix.
            const IdFull& id = text->id();
            const int64_t len = text->unicode_len();
            // With an entry of 7 and five atoms from counter 4, three are kept and two deleted.
            const int64_t kept =
                std::clamp<int64_t>(int64_t{earlier.get_or_zero(id.peer)} - id.counter, 0, len);
            if (kept > 0) diff.push_retain(static_cast<uint64_t>(kept));
            if (kept < len) diff.push_delete(static_cast<uint64_t>(len - kept));
            return true;
        }
        const richtext::StyleAnchor& anchor = *elem.as_anchor();
        if (held(anchor.style->peer, style_anchor_counter(anchor)))
            diff.push_retain(1);
        else
            diff.push_delete(1);
        return true;
    });
    if (!found) return std::nullopt;
    diff.trim_trailing_retains();
    return diff;
}

}  // namespace vorn
