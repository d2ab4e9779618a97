// A caret standing in a take not in use: anchors taken before a change that may hide, show or
// delete its text, and the place found from them afterwards.
#include <algorithm>

#include "penloft/core/model/cursor.h"
#include "penloft/core/model/tree_queries.h"
#include "penloft/core/session/session.h"

namespace penloft::core {

namespace {

bool holds(const TextEntry& entry, const Ulid& node) {
    return entry.lies_in(node);
}

// Null means the projection has no entry for the choice point, either because it is gone or
// because it lies in something not shown; callers tell these apart with node_path.
const AltEntry* shown_alt(const Projection& projection, const Ulid& alt) {
    const auto it = std::ranges::find_if(projection.alts,
                                         [&](const AltEntry& entry) { return entry.alt == alt; });
    return it == projection.alts.end() ? nullptr : &*it;
}

// The largest end of the shown text inside the choice point, and whether any text held it.
std::pair<uint64_t, bool> shown_end(const Projection& projection, const AltEntry& alt) {
    // Without shown text inside, the choice point's own recorded end stands in, and false tells
    // the caller that no text ends there.
    const auto span = node_span(projection.texts, alt.alt);
    return span ? std::pair(span->end, true) : std::pair(alt.global.end, false);
}

}  // namespace

// Searches depth first in reading order. A sequence goes on to its next child when one holds no
// text, but a choice point follows just the take in use, so a take without text gives nullopt even
// if its siblings have some.
std::optional<Ulid> first_text_in_view(const DocNode& node, const AltConfiguration& configuration) {
    if (const auto* text = node.get<TextNode>()) return text->id;
    if (const auto* seq = node.get<SeqNode>()) {
        for (const DocNode& child : seq->children) {
            if (auto found = first_text_in_view(child, configuration)) return found;
        }
        return std::nullopt;
    }
    if (const auto* alt = node.get<AltNode>()) {
        if (alt->children.empty()) return std::nullopt;
        // The first take stands unless the configuration names one that exists among the children.
        const DocNode* take = &alt->children.front();
        if (const auto chosen = configuration.find(alt->id); chosen != configuration.end()) {
            const auto it = std::ranges::find_if(
                alt->children, [&](const DocNode& child) { return child.id() == chosen->second; });
            if (it != alt->children.end()) take = &*it;
        }
        return first_text_in_view(*take, configuration);
    }
    return std::nullopt;
}

// Must be called before the change, while the peer can still make cursors into the text. Nullopt
// means there is no caret or it stands in shown text; callers read that as nothing to settle.
std::optional<UnshownAnchors> Session::anchor_unshown_caret(const Projection& projection) {
    if (!caret_ || projection.text_entry_at(*caret_)) return std::nullopt;
    UnshownAnchors captured{enclosing_alts(caret_->node), {}};
    const auto anchor = [&](const Ulid& node, uint64_t offset,
                            bool after) -> std::optional<NodeCursor> {
        // A cursor the peer cannot make is left out, and the remaining anchors still serve.
        auto made = peer_.cursor_at(CaretPosition{node, offset}, after);
        return made ? std::optional(*made) : std::nullopt;
    };
    // Goes from the innermost choice point outwards, so the entries are in the opposite order to
    // the enclosing list. One that is not shown has no place in the projection and gets no entry.
    for (auto alt = captured.enclosing.rbegin(); alt != captured.enclosing.rend(); ++alt) {
        const AltEntry* entry = shown_alt(projection, *alt);
        if (!entry) continue;
        const uint64_t start = entry->global.start;
        const uint64_t end = entry->global.end;
        const auto outside = [&](const TextEntry& text) {
            // Empty texts are passed over as neighbours, as are texts inside the choice point
            // itself.
            return !holds(text, *alt) && !text.local.empty();
        };

        std::optional<NodeCursor> before;
        bool before_adjacent = false;
        // Walking backwards finds the nearest text that ends at or before the choice point. For
        // one starting at 10, a text at 6..10 is adjacent and one at 3..8 is not.
        for (auto text = projection.texts.rbegin(); text != projection.texts.rend(); ++text) {
            if (!outside(*text) || text->global.end > start) continue;
            before = anchor(text->node, text->local.end, false);
            before_adjacent = text->global.end == start;
            break;
        }
        std::optional<NodeCursor> after;
        bool after_adjacent = false;
        // The mirror of the search above: the first text that starts at or after the choice
        // point's end.
        for (const TextEntry& text : projection.texts) {
            if (!outside(text) || text.global.start < end) continue;
            after = anchor(text.node, text.local.start, true);
            after_adjacent = text.global.start == end;
            break;
        }

        // The order of the anchors is the order in which they are tried later: an adjacent text
        // before, the start of each take, an adjacent text after, and last the neighbours that do
        // not touch.
        UnshownAnchors::Entry made{*alt, {}, start};
        const auto add = [&](const std::optional<NodeCursor>& cursor) {
            if (cursor) made.anchors.push_back(*cursor);
        };
        if (before_adjacent) add(before);
        const DocNode* node = find_node(document_.root, *alt);
        if (const auto* takes = node ? node->children() : nullptr) {
            for (const DocNode& take : *takes) {
                // Takes not in use are anchored as well, since one of them may be shown once the
                // change is made.
                if (const auto text = first_text_in_view(take, document_.configuration))
                    add(anchor(*text, 0, true));
            }
        }
        if (after_adjacent) add(after);
        if (!before_adjacent) add(before);
        if (!after_adjacent) add(after);
        captured.entries.push_back(std::move(made));
    }
    return captured;
}

// Works outwards from the innermost choice point: one that is shown gives its end, one that exists
// unshown is passed over, and one that is gone is replaced by its anchors.
std::optional<CaretPosition> Session::restore_unshown_caret(const UnshownAnchors& anchors,
                                                            const Projection& projection) {
    const auto& enclosing = anchors.enclosing;
    for (size_t i = enclosing.size(); i-- > 0;) {
        const Ulid& alt = enclosing[i];
        if (const AltEntry* entry = shown_alt(projection, alt)) {
            const auto [end, held] = shown_end(projection, *entry);
            const uint64_t at = std::min(end, projection.len);
            // With text inside, the side belonging to the text that ends here is tried first;
            // without it, the other side. Each falls back to the opposite one.
            auto found = cursor::position_of(projection, at, !held);
            if (!found) found = cursor::position_of(projection, at, held);
            if (found) return found;
            continue;
        }
        // The choice point still exists but is not shown, so one further out decides.
        if (node_path(alt)) continue;

        // The nearest enclosing choice point still shown limits the search, so the caret does not
        // jump out of it while an anchor inside remains.
        std::optional<Ulid> outer;
        for (size_t j = i; j-- > 0;) {
            if (shown_alt(projection, enclosing[j])) {
                outer = enclosing[j];
                break;
            }
        }
        const auto entry = std::ranges::find_if(
            anchors.entries, [&](const UnshownAnchors::Entry& e) { return e.alt == alt; });
        if (entry == anchors.entries.end()) continue;
        for (const NodeCursor& cursor : entry->anchors) {
            const auto at = peer_.cursor_position(cursor);
            if (!at) continue;
            const TextEntry* text = projection.text_entry_at(*at);
            // An anchor counts when its text is shown now; one in a take that is still unshown is
            // skipped.
            if (text && (!outer || holds(*text, *outer))) return *at;
        }
    }
    // The front entry is the innermost choice point that was shown. Its old start is capped to the
    // present length, as the change may have shortened the text.
    const uint64_t start = anchors.entries.empty() ? 0 : anchors.entries.front().start;
    const uint64_t at = std::min(start, projection.len);
    if (auto found = cursor::position_of(projection, at, true)) return found;
    return cursor::position_of(projection, at, false);
}

std::optional<uint64_t> Session::alt_end(const Ulid& alt) const {
    const auto shown = projection();
    const AltEntry* entry = shown_alt(*shown, alt);
    if (!entry) return std::nullopt;
    return shown_end(*shown, *entry).first;
}

// Call after refresh_projection, as the anchors are resolved against the new projection. The
// former position wins if it still fits, even in an unshown take, so a change elsewhere leaves the
// caret where it stood.
void Session::settle_unshown_caret(const std::optional<UnshownAnchors>& anchors,
                                   const std::optional<CaretPosition>& former) {
    if (!anchors) return;
    if (former && caret_fits(former->node, former->offset)) {
        caret_ = former;
    } else {
        caret_ = restore_unshown_caret(*anchors, *projection());
    }
}

}  // namespace penloft::core
