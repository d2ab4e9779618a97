#include "vorn/diff_calc/seq_op_intake.h"

#include <algorithm>
#include <memory>
#include <mutex>

#include "vorn/common/fatal.h"

namespace vorn {

namespace {

constexpr const char* kUnreachable = "internal error: entered unreachable code";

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

}  // namespace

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
        richtext::StyleOp{id.lamport, id.peer, id.counter, start.key, start.value, start.info});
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
        apply_delete(tracker, op, *del);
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
            if (!found) fatal("Unhandled checkout case");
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
    ID source{kPeerIdMax - 2, 0};
    if (look_up_source) {
        std::lock_guard lock(oplog.history_mutex());
        HistoryCache& history = oplog.history_cache();
        if (!history.checkout_index()) history.build_from_history(true, false);
        const std::optional<ElementPositionOp> placed =
            history.movable_list_position_op_at(move->elem_id, current, UINT32_MAX);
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
    const ID start_id{end_id.peer, end_id.counter == INT32_MIN ? INT32_MIN : end_id.counter - 1};
    const std::optional<BlockOpRef> found = oplog.change_store().find_change_index(start_id);
    // A start before a shallow root lives only in the root's stored state, which this op log
    // does not keep.
    if (!found) return std::nullopt;
    const Change& change = found->change();
    const Op& op = found->op();
    const ListOpContent* content = op.content.get<ListOpContent>();
    if (!content) fatal("called `Option::unwrap()` on a `None` value");
    const auto* start = content->get<ListOpContent::StyleStart>();
    if (!start) fatal(kUnreachable);
    const Lamport lamport = change.lamport + static_cast<Lamport>(op.counter - change.id.counter);
    return TrackedStyle{
        std::make_shared<const richtext::StyleOp>(richtext::StyleOp{
            lamport, start_id.peer, start_id.counter, start->key, start->value, start->info}),
        start->end};
}

}  // namespace vorn
