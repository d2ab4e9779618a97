#include "vorn/state/richtext/tracker/tracker.h"

#include <cstdlib>
#include <utility>

#include "vorn/common/fatal.h"
#include "vorn/encoding/version_ops.h"

namespace vorn {

namespace {

// The counter `k` atoms on; the sum is checked where it becomes a CompactId.
Counter counter_plus(Counter counter, uint32_t k) {
    return static_cast<Counter>(int64_t{counter} + k);
}

}  // namespace

Tracker::Tracker() {
    const FugueSpan placeholder{{kPeerIdMax, 0, 0},
                                std::nullopt,
                                {},
                                std::nullopt,
                                std::nullopt,
                                std::nullopt,
                                RichtextChunk::unknown(kPlaceholderLen)};
    const BTreeCursor at = rope_.push(placeholder);
    id_to_cursor_.push_unbounded(kPeerIdMax, 0, at.leaf, kPlaceholderLen);
}

void Tracker::advance(PeerID peer, Counter end) {
    if (end <= 0) return;
    vv_raise_to(current_vv_, peer, end);
    vv_raise_to(applied_vv_, peer, end);
}

void Tracker::forward_to(PeerID peer, Counter end) {
    std::vector<StatusUpdate> updates;
    forward_updates({peer, {current_vv_.get_or_zero(peer), end}}, updates);
    update_spans(std::move(updates), false);
}

void Tracker::insert(IdFull op, uint32_t pos, RichtextChunk content) {
    const uint32_t n = content.length();
    if (n == 0) return;
    const PeerID p = op.peer;
    const Counter applied = applied_vv_.get_or_zero(p);
    if (op.counter >= applied) {
        integrate(pos, content, op, true);
        return;
    }
    // Some of the op was applied before; the tracker may have left it since.
    const int64_t last = int64_t{op.counter} + n - 1;
    if (last >= current_vv_.get_or_zero(p)) forward_to(p, counter_plus(op.counter, n));
    if (last < applied) {
        vv_raise_to(current_vv_, p, static_cast<Counter>(last + 1));
        return;
    }
    // The applied head now stands right before where the rest goes.
    const auto k = static_cast<uint32_t>(applied - op.counter);
    integrate(pos + k, content.slice(k, n), {p, op.lamport + k, applied}, true);
}

void Tracker::delete_(ID op, ID target, uint32_t pos, uint32_t len, bool reversed) {
    const PeerID p = op.peer;
    Counter c = op.counter;
    const Counter applied = applied_vv_.get_or_zero(p);
    if (c < applied) {
        const int64_t last = int64_t{c} + len - 1;
        if (last >= current_vv_.get_or_zero(p)) forward_to(p, counter_plus(c, len));
        if (last < applied) {
            vv_raise_to(current_vv_, p, static_cast<Counter>(last + 1));
            return;
        }
        // The applied targets are no longer active, so pos already names the first of the
        // rest. A reversed op deleted its last targets first, so its first target stays.
        const auto k = static_cast<uint32_t>(applied - c);
        len -= k;
        c = applied;
        if (!reversed) target.counter = counter_plus(target.counter, k);
    }
    std::vector<IdSpan> pieces;
    const std::vector<SplitRecord> records = rope_.delete_(
        target.peer, target.counter, pos, len, reversed,
        [&](const FugueSpan& piece) { record_deleted_span(reversed, pieces, piece); });
    Counter counter = c;
    for (const IdSpan& piece : pieces) {
        const auto n =
            static_cast<uint32_t>(std::abs(int64_t{piece.counter.end} - piece.counter.start));
        id_to_cursor_.push(p, counter, IdCursorDelete{piece});
        counter = counter_plus(counter, n);
    }
    repoint_split_leaves(records);
    advance(p, counter_plus(c, len));
}

void Tracker::move_item(IdFull op, ID source, uint32_t from_pos, uint32_t to_pos) {
    const PeerID p = op.peer;
    const Counter c = op.counter;
    if (c < applied_vv_.get_or_zero(p)) {
        if (c >= current_vv_.get_or_zero(p)) forward_to(p, counter_plus(c, 1));
        vv_raise_to(current_vv_, p, counter_plus(c, 1));
        return;
    }
    std::optional<ID> moved;
    const std::vector<SplitRecord> records =
        rope_.delete_(source.peer, source.counter, from_pos, 1, false,
                      [&](const FugueSpan& piece) { capture_deleted_id(moved, piece); });
    repoint_split_leaves(records);
    // The anchor is a list item of its own: deletes and later moves name it by the move op's
    // id, and a recorded change reports it under that id so that the move op can be found.
    const CompactId real_id(p, c);
    const InsertResult placed = place(
        to_pos,
        {op, real_id, {}, std::nullopt, std::nullopt, std::nullopt, RichtextChunk::move_anchor()});
    id_to_cursor_.push(p, c, IdCursorMove{placed.cursor.leaf, *moved});
    if (placed.split_off) repoint_split_leaves(std::vector<LeafIndex>{*placed.split_off});
    advance(p, counter_plus(c, 1));
}

void Tracker::integrate(uint32_t pos, RichtextChunk content, IdFull op, bool advance_vv) {
    const uint32_t n = content.length();
    std::optional<CompactId> real_id;
    if (op.peer != kPeerIdMax) real_id = CompactId(op.peer, op.counter);
    const InsertResult placed =
        place(pos, {op, real_id, {}, std::nullopt, std::nullopt, std::nullopt, content});
    id_to_cursor_.push(op.peer, op.counter, IdCursorInsert{InsertSet({placed.cursor.leaf, n}), n});
    if (placed.split_off) repoint_split_leaves(std::vector<LeafIndex>{*placed.split_off});
    if (advance_vv) advance(op.peer, counter_plus(op.counter, n));
}

InsertResult Tracker::place(uint32_t pos, FugueSpan span) {
    if (rope_.empty()) {
        if (pos != 0) fatal("a tracker without spans has no position but 0");
        return {rope_.push(std::move(span)), std::nullopt};
    }
    if (pos > static_cast<uint32_t>(rope_.len()))
        fatal("assertion failed: left_node.elem().rle_len() >= start.offset()");
    const BTreeCursor start = rope_.find_by_pos(pos)->cursor;
    const CrdtRope::Tree& tree = rope_.tree();
    const FugueSpan& at = rope_.span(start.leaf);
    const auto k = static_cast<uint32_t>(start.offset);

    // The left origin: the atom just before the place.
    std::optional<CompactId> left;
    if (k > 0) {
        left = CompactId(at.id.peer, counter_plus(at.id.counter, k - 1));
    } else if (const std::optional<LeafIndex> prev = tree.prev_leaf(start.leaf)) {
        const FugueSpan& before = rope_.span(*prev);
        if (before.rle_len() == 0) fatal("assertion failed: left_node.elem().rle_len() > 0");
        left = CompactId(before.id.peer, counter_plus(before.id.counter, before.rle_len() - 1));
    }

    // Spans of ops outside the current version that lie between the place and the first atom
    // that is inside it, deleted or not: that atom is the right origin.
    std::vector<LeafIndex> candidates;
    std::optional<CompactId> right;
    std::optional<LeafIndex> right_leaf;  // absent: the end of the document
    std::optional<LeafIndex> walk = start.leaf;
    uint32_t offset = k;
    if (offset == at.rle_len()) {
        walk = tree.next_leaf(start.leaf);
        offset = 0;
    }
    for (; walk; walk = tree.next_leaf(*walk), offset = 0) {
        const FugueSpan& s = rope_.span(*walk);
        if (s.status.future) {
            candidates.push_back(*walk);
            continue;
        }
        right = CompactId(s.id.peer, counter_plus(s.id.counter, offset));
        if ((*walk == start.leaf && offset > 0) || s.origin_left == left) right_leaf = *walk;
        break;
    }

    // Among concurrent siblings (same left origin) the new span goes after those whose right
    // origin lies further right, and among equal ones after those of smaller peers; the
    // descendants of a sibling it goes after stay with that sibling.
    const PeerID peer = span.id.peer;
    BTreeCursor target = start;
    bool scanning = false;
    std::vector<IdSpan> visited;
    auto in_visited = [&](const CompactId& id) {
        for (const IdSpan& v : visited)
            if (v.peer == id.peer() && id.counter() >= v.counter.start &&
                id.counter() < v.counter.end)
                return true;
        return false;
    };
    for (const LeafIndex leaf : candidates) {
        const FugueSpan& o = rope_.span(leaf);
        const bool sibling = o.origin_left == left;
        if (!sibling && !(o.origin_left && in_visited(*o.origin_left))) break;
        visited.push_back({o.id.peer, {o.id.counter, counter_plus(o.id.counter, o.rle_len())}});
        const BTreeCursor after_o{leaf, o.rle_len()};
        if (!sibling) {
            if (!scanning) target = after_o;
            continue;
        }
        std::strong_ordering order = std::strong_ordering::equal;
        if (o.origin_right != right) {
            std::optional<LeafIndex> o_right_leaf;
            if (o.origin_right) {
                const std::optional<LeafIndex> found =
                    id_to_cursor_.get_insert(o.origin_right->id());
                if (!found) fatal("a concurrent span's right origin is not in the id map");
                const FugueSpan& o_right = rope_.span(*found);
                if (o_right.id.peer != o.origin_right->peer() ||
                    o_right.id.counter != o.origin_right->counter())
                    fatal("a concurrent span's right origin does not begin a span");
                if (o_right.origin_left == left) o_right_leaf = *found;
            }
            order = rope_.compare_leaf_pos(o_right_leaf, right_leaf);
        }
        if (order == std::strong_ordering::equal) {
            if (o.id.peer > peer) break;
            target = after_o;
            scanning = false;
        } else if (order == std::strong_ordering::greater) {
            target = after_o;
            scanning = false;
        } else {
            scanning = true;
        }
    }

    span.origin_left = left;
    span.origin_right = right;
    return rope_.insert_at(target, std::move(span));
}

std::optional<IdPosition> Tracker::position_of_id(PeerID peer, Counter counter) const {
    uint64_t pos = 0;
    for (const FugueSpan& s : rope_.tree()) {
        const Status& status = s.diff_status ? *s.diff_status : s.status;
        const ID first = s.real_id ? s.real_id->id() : s.id.id();
        const int64_t offset = int64_t{counter} - first.counter;
        if (first.peer == peer && offset >= 0 && offset < s.rle_len()) {
            if (!status.is_activated()) return IdPosition{static_cast<uint32_t>(pos), false};
            return IdPosition{static_cast<uint32_t>(pos + offset), true};
        }
        if (status.is_activated()) pos += s.rle_len();
    }
    return std::nullopt;
}

}  // namespace vorn
