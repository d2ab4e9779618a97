// The takes of the choice points that exist: which is in use, selecting, cycling, adding,
// deleting and labelling them, and naming a choice point. Each change is one step.
#include <algorithm>

#include "penloft/core/model/tree_queries.h"
#include "penloft/core/session/session.h"

namespace penloft::core {

namespace {

// Null stands both for an ID the document lacks and for a node of another kind; select_take, which
// reports the two as different errors, looks the node up itself.
const AltNode* alt_node(const Document& document, const Ulid& alt) {
    const DocNode* node = find_node(document.root, alt);
    return node ? node->get<AltNode>() : nullptr;
}

bool has_take(const AltNode& alt, const Ulid& take) {
    return std::ranges::any_of(alt.children,
                               [&](const DocNode& child) { return child.id() == take; });
}

// 0-based; the first take when the configuration names none of them.
size_t index_in_use(const Document& document, const AltNode& alt) {
    // An entry may be absent, or may name a take that is not among the children; both read as
    // index 0.
    const auto chosen = document.configuration.find(alt.id);
    if (chosen == document.configuration.end()) return 0;
    const auto it = std::ranges::find_if(
        alt.children, [&](const DocNode& child) { return child.id() == chosen->second; });
    return it == alt.children.end() ? 0 : static_cast<size_t>(it - alt.children.begin());
}

}  // namespace

// The result is the smallest range around the shown texts inside the node, gaps included: entries
// at 4..9 and 12..15 give 4..15. Nullopt means no shown text lies in the node, which differs from
// an empty range around an empty text.
std::optional<OffsetRange> node_span(std::span<const TextEntry> texts, const Ulid& node) {
    std::optional<OffsetRange> span;
    for (const TextEntry& entry : texts) {
        if (!entry.lies_in(node)) continue;
        if (!span) {
            span = entry.global;
        } else {
            span->start = std::min(span->start, entry.global.start);
            span->end = std::max(span->end, entry.global.end);
        }
    }
    return span;
}

// A caret counts as hidden when the projection has no text entry for it. The enclosing choice
// points run from the outermost inwards, so the last one is the innermost.
std::optional<Ulid> Session::hidden_caret_alt() const {
    if (!caret_ || projection()->text_entry_at(*caret_)) return std::nullopt;
    const std::vector<Ulid> alts = enclosing_alts(caret_->node);
    if (alts.empty()) return std::nullopt;
    return alts.back();
}

std::optional<AltAtCaret> Session::alt_at_caret() const {
    // The revision moves with every change of the document, its configuration included.
    if (!alt_at_caret_cache_ || alt_at_caret_cache_->revision != revision_ ||
        alt_at_caret_cache_->caret != caret_) {
        // An answer of no choice point is cached too, so repeated calls with the same revision and
        // caret do not search again.
        alt_at_caret_cache_ = AltAtCaretCache{revision_, caret_, find_alt_at_caret()};
    }
    return alt_at_caret_cache_->answer;
}

std::optional<AltAtCaret> Session::find_alt_at_caret() const {
    // The hidden caret is asked about first, since an offset in the shown text cannot tell which
    // unshown take the caret stands in.
    std::optional<Ulid> alt = hidden_caret_alt();
    if (!alt) {
        const std::optional<Ulid> preferred = caret_ ? std::optional(caret_->node) : std::nullopt;
        const auto shown = projection();
        const auto found = alt_at_offset(document_.root, document_.configuration, *shown,
                                         caret_offset(*shown), preferred);
        if (!found) return std::nullopt;
        alt = found->alt;
    }
    const AltNode* node = alt_node(document_, *alt);
    if (!node) return std::nullopt;
    // The position is 1-based: index 0 is stored as 1, and cycle_take subtracts the 1 again.
    AltAtCaret answer{*alt, {}, index_in_use(document_, *node) + 1};
    for (const DocNode& take : node->children)
        answer.takes.push_back(take.id());
    return answer;
}

SessionResult<Ulid> Session::take_in_use(const Ulid& alt) const {
    const AltNode* node = alt_node(document_, alt);
    if (!node || node->children.empty()) return std::unexpected(SessionError::NoAlt{alt});
    return node->children[index_in_use(document_, *node)].id();
}

// All checks come before the commit, so a refused call records no step. The anchors and the former
// caret are taken first because they describe the projection as it stood before the switch.
SessionResult<void> Session::select_take(const Ulid& alt, const Ulid& take) {
    const auto anchors = anchor_unshown_caret(*projection());
    const std::optional<CaretPosition> former = caret_;
    const DocNode* node = find_node(document_.root, alt);
    if (!node) return std::unexpected(TakeError(TakeError::AltNotFound{alt}));
    const auto* found = node->get<AltNode>();
    if (!found) return std::unexpected(TakeError(TakeError::NotAnAlt{alt}));
    if (!has_take(*found, take))
        return std::unexpected(TakeError(TakeError::ChildNotFound{alt, take}));

    commit(StepKind::Switch);
    // The offset is measured while the old take is still shown; after the refresh it is looked up
    // again in the new projection.
    const uint64_t position = caret_offset(*projection());
    TRY(peer_.set_active_take(alt, take));
    refresh_projection();
    selection_.reset();
    caret_ = caret_at(position, caret_ ? std::optional(caret_->node) : std::nullopt, true);
    // Does nothing when the caret stood in shown text, since the anchors are then absent and the
    // line above has already placed the caret.
    settle_unshown_caret(anchors, former);
    return {};
}

// Returns false, with no step recorded, when the caret is at no choice point. The answer is held
// as a copy, so its takes stay usable after the switch changes the cached one.
SessionResult<bool> Session::cycle_take(int64_t direction) {
    const uint64_t position = caret_offset(*projection());
    const auto at = alt_at_caret();
    if (!at || at->takes.empty()) return false;
    const size_t count = at->takes.size();
    // With three takes, going back from position 1 gives (0 + 2) % 3 = 2, the third take, and
    // going on from position 3 gives (2 + 1) % 3 = 0, the first. Adding count - 1 instead of
    // subtracting 1 keeps the unsigned value from wrapping below zero. A direction of 0 goes
    // forward.
    const size_t next = ((at->position - 1) + (direction < 0 ? count - 1 : 1)) % count;

    commit(StepKind::Switch);
    TRY(peer_.set_active_take(at->alt, at->takes[next]));
    refresh_projection();
    selection_.reset();
    const auto shown = projection();
    // If the choice point shows no text after the switch, the empty range at the old offset makes
    // the clamp below leave the caret's offset alone.
    const OffsetRange span =
        node_span(shown->texts, at->alt).value_or(OffsetRange{position, position});
    // With a span of 10..14, an old offset of 20 becomes 14, while 12 stays 12.
    const uint64_t clamped = std::clamp(position, span.start, span.end);
    // At the end the caret stays on the choice point's own text.
    caret_ = resolve_position(*shown, clamped, clamped != span.end);
    return true;
}

SessionResult<void> Session::add_take(const Ulid& alt) {
    const AltNode* node = alt_node(document_, alt);
    if (!node || node->children.empty()) return std::unexpected(SessionError::NoAlt{alt});

    commit(StepKind::TakeAdded);
    TRY(peer_.add_take(alt));
    refresh_projection();
    // The span has to come from the refreshed projection, where the added take has been read in.
    // Without shown text in the choice point, no caret placement is made here.
    if (const auto span = node_span(projection()->texts, alt)) {
        place_caret(span->start, true);
        move_caret(std::nullopt, span->start, span->end, false);
    }
    return {};
}

// Fewer than two takes is refused, so deleting cannot leave a choice point empty, and a take in
// use has another to hand over to.
SessionResult<void> Session::delete_take(const Ulid& alt, const Ulid& take) {
    const auto anchors = anchor_unshown_caret(*projection());
    const std::optional<CaretPosition> former = caret_;
    const AltNode* node = alt_node(document_, alt);
    if (!node || node->children.size() < 2 || !has_take(*node, take))
        return std::unexpected(SessionError::NoAlt{alt});
    // Asked through take_in_use so that the default counts as well: with no entry in the
    // configuration, deleting the first take goes down the second branch below.
    const Ulid in_use = TRY(take_in_use(alt));
    const uint64_t position = caret_offset(*projection());
    const std::optional<Ulid> preferred = caret_ ? std::optional(caret_->node) : std::nullopt;

    if (take != in_use) {
        commit(StepKind::TakeDeleted);
        TRY(peer_.delete_node(take));
        refresh_projection();
        selection_.reset();
        caret_ = caret_at(position, preferred, true);
    } else {
        const auto it = std::ranges::find_if(
            node->children, [&](const DocNode& child) { return child.id() == take; });
        // The next take follows, and the last one wraps to the first: of A, B and C, deleting B
        // leads to C and deleting C leads to A. With at least two takes the successor differs from
        // the deleted one.
        const auto after =
            std::next(it) == node->children.end() ? node->children.begin() : std::next(it);
        // Copied out because the iterator points into the cached document, and the ID is still
        // needed after the refresh.
        const Ulid successor = after->id();
        commit(StepKind::TakeDeleted);
        // The switch comes before the deletion, so the choice point names an existing take
        // throughout. Both changes belong to the one step committed above.
        TRY(peer_.set_active_take(alt, successor));
        TRY(peer_.delete_node(take));
        refresh_projection();
        selection_.reset();
        const auto shown = projection();
        if (const auto span = node_span(shown->texts, successor)) {
            caret_ = resolve_position(*shown, span->start, true);
        } else {
            // The successor shows no text of its own, so the old offset is the best place left.
            caret_ = caret_at(position, preferred, true);
        }
    }
    settle_unshown_caret(anchors, former);
    return {};
}

SessionResult<void> Session::label_take(const Ulid& alt, const Ulid& take,
                                        const std::optional<std::string>& label) {
    const AltNode* node = alt_node(document_, alt);
    if (!node || !has_take(*node, take)) return std::unexpected(SessionError::NoAlt{alt});
    // An empty label counts as no label, so clearing the field and passing nullopt both remove it.
    const bool removed = !label || label->empty();
    commit(StepKind::TakeLabelled);
    TRY(peer_.label_take(alt, take, removed ? std::nullopt : label));
    refresh_projection();
    return {};
}

SessionResult<void> Session::name_alt(const Ulid& alt, const std::optional<std::string>& name) {
    // Unlike take_in_use and add_take, naming does not ask for a take; the choice point has only
    // to exist.
    if (!alt_node(document_, alt)) return std::unexpected(SessionError::NoAlt{alt});
    const bool removed = !name || name->empty();
    commit(StepKind::AltNamed);
    TRY(peer_.name_alt(alt, removed ? std::nullopt : name));
    refresh_projection();
    return {};
}

}  // namespace penloft::core
