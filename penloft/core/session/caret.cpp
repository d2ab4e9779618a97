// Placing the caret and the selection; every placement ends step merging.
#include "penloft/core/model/cursor.h"
#include "penloft/core/plain_text/chars.h"
#include "penloft/core/plain_text/text_of_nodes.h"
#include "penloft/core/session/session.h"

namespace penloft::core {

namespace {

std::vector<Ulid> alts_holding(const Projection& projection, const TextEntry* entry) {
    return entry ? projection.alts_on_path(entry->parents) : std::vector<Ulid>{};
}

}  // namespace

// Shifts a node offset by the place of its run: with local 4..9 shown at global 20..25, offset 6
// gives 22. A position that is not shown gives 0, the same as the true start; use `shown_caret`
// where the difference matters.
uint64_t projected_offset(const Projection& projection, const CaretPosition& position) {
    const TextEntry* entry = projection.text_entry_at(position);
    return entry ? position.offset - entry->local.start + entry->global.start : 0;
}

uint64_t Session::caret_offset(const Projection& projection) const {
    return caret_ ? projected_offset(projection, *caret_) : 0;
}

void Session::clear_on_placement() {
    typing_marks_.reset();
    end_merging();
}

// Takes the node and offset as given, with no clamping or lookup, so the caller must pass a place
// that exists.
void Session::set_cursor(const Ulid& node, uint64_t offset) {
    caret_ = CaretPosition{node, offset};
    caret_forward_ = true;
    selection_.reset();
    alt_context_.reset();
    clear_on_placement();
}

void Session::place_caret(uint64_t position, bool forward) {
    const auto shown = projection();
    caret_ = resolve_position(*shown, std::min(position, shown->len), forward);
    caret_forward_ = forward;
    selection_.reset();
    alt_context_.reset();
    clear_on_placement();
}

// Selects anchor..head, counted in chars under `configuration`, or in the current projection when
// none is given. Also settles which choice points the selection was started in, kept in
// `alt_context_` for later deletes and copies.
void Session::move_caret(const std::optional<AltConfiguration>& configuration, uint64_t anchor,
                         uint64_t head, bool forward) {
    std::shared_ptr<const Projection> shown =
        configuration ? std::make_shared<const Projection>(Projection::build(document_.root, *configuration))
                      : projection();
    anchor = std::min(anchor, shown->len);
    head = std::min(head, shown->len);

    std::vector<Ulid> context;
    // The same anchor under the same configuration means the selection is being extended, so the
    // context from its start is kept wherever the head goes. This compares with the old snapshot
    // and must run before the fields below are overwritten.
    if (selection_ && alt_context_ && selection_->anchor == anchor && configuration_snapshot_ == configuration) {
        context = *alt_context_;
    } else if (caret_ && anchor == caret_offset(*shown)) {
        // The caret names its own node, which an offset on the border between two runs cannot do,
        // so it is preferred to looking the anchor up.
        context = alts_holding(*shown, shown->text_entry_at(*caret_));
    } else if (caret_ && shown->texts.empty() && anchor == 0) {
        context = {};
    } else if (const auto at = cursor::position_of(*shown, anchor, head >= anchor)) {
        // No caret stands at the anchor, so the position is looked up with the selection's
        // direction as the hint.
        context = alts_holding(*shown, shown->text_entry_at(*at));
    }
    // Set even when empty: an empty list means a selection started outside any choice point, while
    // nullopt means no context at all.
    alt_context_ = std::move(context);
    selection_ = Selection{anchor, head};
    configuration_snapshot_ = configuration;
    caret_ = resolve_position(*shown, head, forward);
    caret_forward_ = forward;
    clear_on_placement();
}

std::string Session::selected_text() const {
    if (!selection_) return {};
    const auto text =
        text_of_nodes(document_.root, configuration_snapshot_ ? *configuration_snapshot_
                                                              : document_.configuration);
    if (!text) return {};
    const std::u32string chars = to_chars(*text);
    // `substr` throws when its start is past the end, so `lo` is clamped. A count that reaches too
    // far is cut by `substr` itself. Offsets count code points, hence the UTF-32 copy.
    const uint64_t lo = std::min<uint64_t>(std::min(selection_->anchor, selection_->head), chars.size());
    const uint64_t count = std::max(selection_->anchor, selection_->head) - std::min(selection_->anchor, selection_->head);
    return to_utf8(std::u32string_view(chars).substr(lo, count));
}

std::vector<TextSegment> Session::selection_segments() const {
    std::vector<TextSegment> pieces;
    if (!selection_) return pieces;
    const std::shared_ptr<const Projection> shown =
        configuration_snapshot_
            ? std::make_shared<const Projection>(Projection::build(document_.root, *configuration_snapshot_))
            : projection();
    const uint64_t lo = std::min(selection_->anchor, selection_->head);
    const uint64_t hi = std::max(selection_->anchor, selection_->head);
    // Cuts the selection into one piece per text run, in node offsets. For a run with local 2..10
    // shown at 30..38 and a selection of 33..50, start is 2 + 3 = 5 and end is 2 + 8 = 10.
    for (const TextEntry& entry : shown->texts) {
        if (entry.global.end <= lo || entry.global.start >= hi) continue;
        const uint64_t start = entry.local.start + (lo > entry.global.start ? lo - entry.global.start : 0);
        const uint64_t end = entry.local.start + (std::min(hi, entry.global.end) - entry.global.start);
        if (start < end) pieces.push_back({entry.node, start, end});
    }
    return pieces;
}

std::optional<CaretPosition> Session::position_under(const AltConfiguration& configuration,
                                                     uint64_t position, bool forward) const {
    const Projection shown = Projection::build(document_.root, configuration);
    return resolve_position(shown, std::min(position, shown.len), forward);
}

}  // namespace penloft::core
