// Typing at the caret and over a range, the typing marks that follow the caret, and two typed
// hyphens becoming an em dash.
#include <algorithm>

#include "penloft/core/model/cursor.h"
#include "penloft/core/model/rope.h"
#include "penloft/core/session/session.h"

namespace penloft::core {

namespace {

constexpr std::string_view em_dash = "\u2014";

}  // namespace

// The marks are tied to the exact caret position; without a caret there is nothing to tie them to
// and the call changes nothing.
void Session::set_typing_marks(std::vector<Mark> marks) {
    if (caret_) typing_marks_ = TypingMarks{caret_->node, caret_->offset, std::move(marks)};
}

// Asking uses the marks up, even when the caret has moved and they are not returned. insert_typed
// stores them again behind the typed text.
std::optional<std::vector<Mark>> Session::take_typing_marks() {
    std::optional<TypingMarks> stored = std::move(typing_marks_);
    typing_marks_.reset();
    if (stored && caret_ && caret_->node == stored->node && caret_->offset == stored->offset) {
        return std::move(stored->marks);
    }
    return std::nullopt;
}

// The peer is changed first, since after_text_edit reads the new runs from it. If the peer
// refuses, the cache, the caret and the marks stay as they were.
SessionResult<void> Session::insert_typed(const CaretPosition& at, std::string_view text,
                                          const std::optional<std::vector<Mark>>& marks) {
    if (marks) {
        TRY(peer_.insert_marked_text(at.node, at.offset, text, *marks));
    } else {
        TRY(peer_.insert_text(at.node, at.offset, text));
    }
    after_text_edit(at.node, at.offset, 0, text);
    // Caret offsets count characters, not bytes: a two-byte "é" moves the caret by 1.
    const uint64_t typed = utf8_char_count(text);
    caret_ = CaretPosition{at.node, at.offset + typed};
    if (marks) typing_marks_ = TypingMarks{at.node, at.offset + typed, *marks};
    return {};
}

// Uses up the selection: a range is deleted and its start becomes the place to type; otherwise the
// caret serves, or failing that the start of the shown text.
SessionResult<CaretPosition> Session::insertion_point() {
    const bool ranged = selection_ && selection_->anchor != selection_->head;
    const bool from_context = ranged && alt_context_;
    const std::vector<Ulid> insertion_alts = from_context ? *alt_context_ : caret_alts();
    const std::optional<std::vector<Ulid>> deletion_alts =
        from_context ? alt_context_ : std::optional<std::vector<Ulid>>();
    // The selection's offsets belong to the projection of this configuration, so the deletion and
    // the placing after it both use it.
    const std::optional<AltConfiguration> snapshot =
        selection_ ? configuration_snapshot_ : std::optional<AltConfiguration>();
    const std::optional<Selection> selected = selection_;
    selection_.reset();

    std::optional<CaretPosition> at;
    if (ranged) {
        // The anchor may lie behind the head: 9 and 4 still delete 4..9.
        const uint64_t start = std::min(selected->anchor, selected->head);
        TRY(delete_range(snapshot, start, std::max(selected->anchor, selected->head),
                         deletion_alts));
        // Deleting breaks the run of typed characters, so replace_selection then counts from the
        // new text alone.
        typed_run_ = 0;
        const std::shared_ptr<const Projection> shown =
            snapshot
                ? std::make_shared<const Projection>(Projection::build(document_.root, *snapshot))
                : projection();
        return place_after_deletion(*shown, start, insertion_alts);
    } else if (caret_) {
        at = caret_;
    } else {
        const auto shown = projection();
        // Both sides of offset 0 are tried, because a text may begin there or end there.
        at = cursor::position_of(*shown, 0, true);
        if (!at) at = cursor::position_of(*shown, 0, false);
    }
    if (!at) return std::unexpected(SessionError::NoCursor{});
    return *at;
}

// Tries the projection it is given, then the session's own, and clears the document when the
// session's own shows no text at all.
SessionResult<CaretPosition> Session::place_after_deletion(const Projection& shown,
                                                          uint64_t start,
                                                          std::span<const Ulid> alts) {
    if (const auto at = cursor::insertion_position(shown, start, alts)) return *at;
    // A range past the text deleted nothing.
    if (start > shown.len) return std::unexpected(SessionError::NoCursor{});
    if (const auto own = projection(); !own->texts.empty()) {
        // The start is capped because it was measured in the given projection, which may be longer
        // than the session's own.
        if (const auto at = cursor::insertion_position(*own, std::min(start, own->len), alts))
            return *at;
        return std::unexpected(SessionError::NoCursor{});
    }
    TRY(peer_.clear());
    refresh_projection();
    const auto at = cursor::position_of(*projection(), 0, true);
    if (!at) return std::unexpected(SessionError::NoCursor{});
    return *at;
}

SessionResult<void> Session::replace_selection(std::string_view text) {
    TRY(give_peer_its_document());
    // Taken before insertion_point, which may delete a range; the marks are matched against the
    // caret as it stands now.
    const std::optional<std::vector<Mark>> marks = take_typing_marks();
    commit(StepKind::Typing);
    const CaretPosition at = TRY(insertion_point());
    TRY(insert_typed(at, text, marks));
    typed_run_ += utf8_char_count(text);
    return {};
}

SessionResult<void> Session::insert_text(uint64_t start, uint64_t end, std::string_view text) {
    TRY(give_peer_its_document());
    // Has to be read before the commit, which sets the last kind to Typing itself.
    const bool after_typing = last_kind_ == StepKind::Typing;
    std::optional<std::vector<Mark>> marks = take_typing_marks();
    // Marks carry on from an unbroken run of typing; after another kind of step they are dropped.
    if (!after_typing) marks.reset();
    commit(StepKind::Typing);
    const bool from_context = selection_ && selection_->anchor != selection_->head && alt_context_;
    // Worked out before the deletion, while the caret still matches the text around it.
    const std::vector<Ulid> insertion_alts = from_context ? *alt_context_ : caret_alts();
    const std::optional<std::vector<Ulid>> deletion_alts =
        from_context ? alt_context_ : std::optional<std::vector<Ulid>>();
    selection_.reset();

    TRY(delete_in_view(start, end, deletion_alts));
    const CaretPosition at = TRY(place_after_deletion(*projection(), start, insertion_alts));
    TRY(insert_typed(at, text, marks));
    // Set, where replace_selection adds: a range given from outside need not follow the earlier
    // typing, so this text alone is the run.
    typed_run_ = utf8_char_count(text);
    return {};
}

// A typed run of at least two means both hyphens before the caret can come from this typing, not
// from text that was already there. The offset check also keeps the subtraction by 2 below from
// wrapping.
SessionResult<bool> Session::dash_from_hyphens() {
    if (last_kind_ != StepKind::Typing || typed_run_ < 2 || !caret_ || caret_->offset < 2)
        return false;
    const CaretPosition at = *caret_;
    const auto path = node_path(at.node);
    if (!path) return false;
    const DocNode* node = &document_.root;
    for (const size_t index : *path)
        node = &(*node->children())[index];
    const auto* text = node->get<TextNode>();
    if (!text || text->text.slice(at.offset - 2, at.offset) != "--") return false;
    return insert_dash(at.node, at.offset - 2);
}

SessionResult<bool> Session::insert_dash(const Ulid& node, uint64_t offset) {
    // Must precede setting the compound flag, since commit returns early inside a compound and
    // would open no step.
    commit(StepKind::Dash);
    // Remembered so that a call from within a larger compound leaves the flag set for it.
    const bool outermost = !in_compound_;
    in_compound_ = true;
    // The edits run in a lambda so that a failing TRY leaves only the lambda, and the flag is
    // still restored below.
    auto dashed = [&]() -> SessionResult<bool> {
        TRY(peer_.delete_text(node, offset, 2));
        after_text_edit(node, offset, 2, {});
        TRY(peer_.insert_text(node, offset, em_dash));
        after_text_edit(node, offset, 0, em_dash);
        // The dash is one character: hyphens at 5 and 6 become a dash at 5, with the caret at 6.
        caret_ = CaretPosition{node, offset + 1};
        return true;
    }();
    in_compound_ = !outermost;
    // The next keystroke starts a typing step of its own.
    if (outermost) end_merging();
    return dashed;
}

}  // namespace penloft::core
