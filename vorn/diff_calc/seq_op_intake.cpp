#include "vorn/diff_calc/seq_op_intake.h"

#include <algorithm>
#include <memory>
#include <mutex>

#include "vorn/common/fatal.h"
#include "vorn/diff_calc/list_element_owner.h"
#include "vorn/diff_calc/shallow_root_reads.h"

namespace vorn {

namespace {


// Where the delete's atoms begin and whether it deleted them last atom first.
struct DeleteRange {
    uint32_t pos = 0;
    uint32_t len = 0;
    bool reversed = false;
};

DeleteRange delete_range(const DeleteSpan& span) {
    const int64_t len = span.signed_len < 0 ? -span.signed_len : span.signed_len;
    const int64_t first = span.signed_len > 0 ? span.pos : span.pos + span.signed_len + 1;
    return {static_cast<uint32_t>(first), static_cast<uint32_t>(len), span.signed_len < 0};
}

// Ops may name positions the tracker does not have: a shallow history's tracker starts from a
// snapshot's content, and a forged change can say anything. Every replica clamps alike.
uint32_t clamped(const Tracker& tracker, uint32_t pos) {
    return std::min(pos, static_cast<uint32_t>(tracker.rope().len()));
}

void apply_delete(Tracker& tracker, const OpInChange& op, const ListOpContent::Delete& del) {
    DeleteRange range = delete_range(del.span.span);
    const auto len = static_cast<uint32_t>(tracker.rope().len());
    range.pos = std::min(range.pos, len);
    range.len = std::min(range.len, len - range.pos);
    tracker.delete_(visited_id(op).id(), del.span.id_start, range.pos, range.len, range.reversed);
}

// The effective first id of a span: the op that made its atoms, where the span carries it.
ID span_first_id(const FugueSpan& span) {
    return span.real_id ? span.real_id->id() : span.id.id();
}

// Where the n atoms of `peer` from counter c stand, from position p on.
DeleteTargets ids_at(const Tracker& tracker, uint32_t p, PeerID peer, int64_t c, uint32_t n) {
    const CrdtRope& rope = tracker.rope();
    const auto len = static_cast<uint32_t>(std::max(rope.len(), 0));
    while (n > 0) {
        if (p >= len) return DeleteTargets::Elsewhere;
        const std::optional<QueryResult> at = rope.find_active_at(p);
        if (!at) return DeleteTargets::Elsewhere;
        const FugueSpan& span = rope.span(at->cursor.leaf);
        const uint32_t offset = static_cast<uint32_t>(at->cursor.offset);
        if (offset >= span.rle_len() || !span.is_activated()) return DeleteTargets::Elsewhere;
        const ID first = span_first_id(span);
        if (first.peer == kPeerIdMax) return DeleteTargets::Unnamed;
        if (first.peer != peer || int64_t{first.counter} + offset != c)
            return DeleteTargets::Elsewhere;
        const uint32_t k = std::min(span.rle_len() - offset, n);
        p += k;
        c += k;
        n -= k;
    }
    return DeleteTargets::Held;
}

// The active runs of the ids (peer, [s, s + n)), where the tracker holds them.
struct HeldPiece {
    Counter counter = 0;
    uint32_t pos = 0;
    uint32_t len = 0;
};

std::vector<HeldPiece> held_pieces(const Tracker& tracker, PeerID peer, int64_t s, int64_t n) {
    std::vector<HeldPiece> pieces;
    uint32_t position = 0;
    for (const FugueSpan& span : tracker.rope().tree()) {
        if (!span.is_activated()) continue;
        const ID first = span_first_id(span);
        if (first.peer != kPeerIdMax && first.peer == peer) {
            const int64_t lo = std::max<int64_t>(first.counter, s);
            const int64_t hi = std::min<int64_t>(int64_t{first.counter} + span.rle_len(), s + n);
            if (lo < hi) {
                pieces.push_back({static_cast<Counter>(lo),
                                  position + static_cast<uint32_t>(lo - first.counter),
                                  static_cast<uint32_t>(hi - lo)});
            }
        }
        position += span.rle_len();
    }
    return pieces;
}

// A text's tracker at a shallow root was seeded from a snapshot, so a delete's positions may
// not name its ids: the ids are checked first and, where they differ, deleted where they are.
// Ids the tracker does not hold are skipped.
void apply_verified_delete(Tracker& tracker, const OpInChange& op,
                           const ListOpContent::Delete& del) {
    const DeleteSpan& span = del.span.span;
    const DeleteRange range = delete_range(span);
    const PeerID peer = del.span.id_start.peer;
    const int64_t s = del.span.id_start.counter;
    if (ids_at(tracker, range.pos, peer, s, range.len) == DeleteTargets::Held) {
        apply_delete(tracker, op, del);
        return;
    }
    const std::vector<HeldPiece> pieces = held_pieces(tracker, peer, s, range.len);
    const ID op_id = visited_id(op).id();
    const auto atom = [&](int64_t offset) {
        return ID{op_id.peer, static_cast<Counter>(op_id.counter + offset)};
    };
    if (!range.reversed) {
        uint32_t deleted = 0;
        for (const HeldPiece& piece : pieces) {
            const uint32_t at = piece.pos > deleted ? piece.pos - deleted : 0;
            tracker.delete_(atom(piece.counter - s), {peer, piece.counter}, at, piece.len, false);
            deleted += piece.len;
        }
        return;
    }
    for (auto it = pieces.rbegin(); it != pieces.rend(); ++it) {
        tracker.delete_(atom(s + range.len - it->counter - it->len), {peer, it->counter}, it->pos,
                        it->len, true);
    }
}

}  // namespace

DeleteTargets delete_targets(const Tracker& tracker, const ListOpContent::Delete& del) {
    const DeleteRange range = delete_range(del.span.span);
    return ids_at(tracker, range.pos, del.span.id_start.peer, del.span.id_start.counter, range.len);
}

namespace {

// Whether an atom placed at `pos` lands past the end of what the tracker names and the units it
// holds unnamed that `base_holds` answers for.
bool placed_past_end(const Tracker& tracker, uint64_t pos,
                     const std::function<bool(uint64_t unit)>& base_holds) {
    if (pos == 0) return false;
    // Past the end the atom right before the place is the unnamed rest, which counts the base's
    // units from 0.
    const CrdtRope& rope = tracker.rope();
    if (pos > static_cast<uint32_t>(std::max(rope.len(), 0))) return true;
    const std::optional<QueryResult> before = rope.find_active_at(pos - 1);
    if (!before) return false;
    const FugueSpan& span = rope.span(before->cursor.leaf);
    if (before->cursor.offset >= span.rle_len() || !span.is_activated()) return false;
    const ID first = span_first_id(span);
    return first.peer == kPeerIdMax &&
           !base_holds(static_cast<uint64_t>(first.counter) + before->cursor.offset);
}

bool placed_past_end(const Tracker& tracker, uint64_t pos, uint64_t base_len) {
    return placed_past_end(tracker, pos, [&](uint64_t unit) { return unit < base_len; });
}

}  // namespace

bool text_op_is_damaged(const Tracker& tracker, const ListOpContent& content) {
    if (const auto* del = content.get<ListOpContent::Delete>())
        return delete_targets(tracker, *del) != DeleteTargets::Held;
    if (const auto* text = content.get<ListOpContent::InsertText>())
        return text_insert_is_damaged(tracker, text->pos);
    if (const auto* start = content.get<ListOpContent::StyleStart>())
        return text_insert_is_damaged(tracker, start->start);
    return false;
}

bool text_insert_is_damaged(const Tracker& tracker, uint64_t pos) {
    return placed_past_end(tracker, pos, 0);
}

bool text_op_is_placed_past_base(const Tracker& tracker, const ListOpContent& content,
                                 const std::function<bool(uint64_t unit)>& base_holds) {
    if (const auto* text = content.get<ListOpContent::InsertText>())
        return placed_past_end(tracker, text->pos, base_holds);
    if (const auto* start = content.get<ListOpContent::StyleStart>())
        return placed_past_end(tracker, start->start, base_holds);
    return false;
}

bool list_op_is_damaged(const Tracker& tracker, const ListOpContent& content, uint64_t base_len) {
    const auto* insert = content.get<ListOpContent::Insert>();
    return insert && placed_past_end(tracker, insert->pos, base_len);
}

const ListOpContent& list_op_content(const OpInChange& op) {
    const ListOpContent* content = op.op.content.get<ListOpContent>();
    if (!content) fatal(kUnreachable);
    return *content;
}

IdFull visited_id(const OpInChange& op) {
    return {op.peer, op.lamport + static_cast<Lamport>(op.start),
            op.op.counter + static_cast<Counter>(op.start)};
}

richtext::StyleOpRef style_op_of(const OpInChange& op, const ListOpContent::StyleStart& start) {
    const IdFull id = visited_id(op);
    return std::make_shared<const richtext::StyleOp>(
        richtext::StyleOp{id.lamport, id.peer, id.counter, start.key, *start.value, start.info});
}

void apply_list_op_to_tracker(Tracker& tracker, const OpInChange& op) {
    const ListOpContent& content = list_op_content(op);
    if (const auto* insert = content.get<ListOpContent::Insert>()) {
        tracker.insert(
            visited_id(op),
            clamped(tracker, static_cast<uint32_t>(std::min<uint64_t>(insert->pos, UINT32_MAX))),
            RichtextChunk::text(insert->slice.start, insert->slice.end));
    } else if (const auto* del = content.get<ListOpContent::Delete>()) {
        apply_delete(tracker, op, *del);
    } else {
        fatal(kUnreachable);
    }
}

void apply_richtext_op_to_tracker(OpLog& oplog, Tracker& tracker, std::vector<TrackedStyle>& styles,
                                  const OpInChange& op) {
    const ListOpContent& content = list_op_content(op);
    if (const auto* text = content.get<ListOpContent::InsertText>()) {
        tracker.insert(
            visited_id(op), clamped(tracker, text->pos),
            RichtextChunk::text(text->unicode_start, text->unicode_start + text->unicode_len));
    } else if (const auto* del = content.get<ListOpContent::Delete>()) {
        if (oplog.dag().is_shallow() && del->span.span.signed_len != 0) {
            apply_verified_delete(tracker, op, *del);
        } else {
            apply_delete(tracker, op, *del);
        }
    } else if (const auto* start = content.get<ListOpContent::StyleStart>()) {
        const auto index = static_cast<uint32_t>(styles.size());
        styles.push_back({style_op_of(op, *start), start->end});
        tracker.insert(visited_id(op), clamped(tracker, start->start),
                       RichtextChunk::style_anchor(index, AnchorType::Start));
    } else if (content.get<ListOpContent::StyleEnd>()) {
        const IdFull id = visited_id(op);
        const auto it = std::find_if(styles.rbegin(), styles.rend(), [&](const TrackedStyle& s) {
            return s.style->peer == id.peer && s.style->cnt == id.counter - 1;
        });
        uint32_t index = 0;
        uint64_t end = 0;
        if (it != styles.rend()) {
            index = static_cast<uint32_t>(styles.rend() - it - 1);
            end = it->end;
        } else {
            std::optional<TrackedStyle> found = find_style_start(oplog, op);
            if (!found) return;
            index = static_cast<uint32_t>(styles.size());
            end = found->end;
            styles.push_back(std::move(*found));
        }
        const uint64_t at = std::min<uint64_t>(tracker.rope().len(), end + 1);
        tracker.insert(id, static_cast<uint32_t>(at),
                       RichtextChunk::style_anchor(index, AnchorType::End));
    } else {
        fatal(kUnreachable);
    }
}

void apply_movable_list_op_to_tracker(Tracker& tracker, HashMap<ID, IdLp>& move_targets,
                                      OpLog& oplog, const OpInChange& op, bool look_up_source) {
    const ListOpContent& content = list_op_content(op);
    if (content.get<ListOpContent::Insert>() || content.get<ListOpContent::Delete>()) {
        apply_list_op_to_tracker(tracker, op);
        return;
    }
    if (content.get<ListOpContent::Set>()) return;
    const auto* move = content.get<ListOpContent::Move>();
    if (!move) fatal(kUnreachable);
    const IdFull id = visited_id(op);
    move_targets.insert_or_assign(id.id(), move->elem_id);
    const VersionVector& current = tracker.current_vv();
    if (id.counter >= 0 && !current.empty() && current.get_or_zero(id.peer) > id.counter) return;
    // The tracker stands at the op's causal version. Only a forged change moves an element the
    // list does not hold there (no insert made it, another list's insert did, or its author had
    // not seen that insert); such a move places nothing, alike on every replica.
    if (!list_has_element(oplog, op.op.container, move->elem_id, current)) return;
    ID source{kPeerIdMax - 2, 0};
    if (look_up_source) {
        std::lock_guard lock(oplog.history_mutex());
        HistoryCache& history = oplog.history_cache();
        if (!history.checkout_index()) history.build_from_history(true, false);
        const std::optional<ElementPositionOp> placed =
            placing_op_at(oplog, move->elem_id, current);
        if (!placed) fatal("moved element should have a visible source position");
        source = {placed->peer, placed->counter};
    }
    // A damaged op may name places the list lacks; every replica clamps them alike, and one
    // that moves nothing is left out.
    const auto len = static_cast<uint32_t>(tracker.rope().len());
    if (len == 0) return;
    tracker.move_item(id, source, std::min(move->from, len - 1), std::min(move->to, len - 1));
}

std::optional<TrackedStyle> find_style_start(OpLog& oplog, const OpInChange& style_end) {
    const IdFull end_id = visited_id(style_end);
    if (end_id.counter <= 0) return std::nullopt;
    const ID start_id{end_id.peer, end_id.counter - 1};
    const std::optional<BlockOpRef> found = oplog.change_store().find_change_index(start_id);
    // A start before a shallow root lives only in the root's stored state.
    if (!found) return root_style_start(oplog, style_end.op.container, start_id);
    const Change& change = found->change();
    const Op& op = found->op();
    // A forged change may put anything there.
    const ListOpContent* content = op.content.get<ListOpContent>();
    const auto* start = content ? content->get<ListOpContent::StyleStart>() : nullptr;
    if (!start || op.container != style_end.op.container) return std::nullopt;
    const Lamport lamport = change.lamport + static_cast<Lamport>(op.counter - change.id.counter);
    return TrackedStyle{
        std::make_shared<const richtext::StyleOp>(richtext::StyleOp{
            lamport, start_id.peer, start_id.counter, start->key, *start->value, start->info}),
        start->end};
}

}  // namespace vorn
