#include "vorn/doc/concurrent_text_replay.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "vorn/common/key_hasher.h"
#include "vorn/common/list_op.h"
#include "vorn/diff_calc/seq_op_intake.h"
#include "vorn/state/richtext/tracker/tracker.h"

namespace vorn {

namespace {

struct TrackedText {
    Tracker tracker;
    // The change whose ops it took last: the next op of that change needs no checkout, as the
    // ops between on other containers leave its content as it is.
    size_t change = SIZE_MAX;
};

// What the ops placed so far: a count of characters over every insert, by which the trackers
// stand for them, so that an insert continuing the one before merges with it as arena ranges
// do; and the styles begun, by their start op, with the text and the end of their range.
struct Placed {
    uint32_t characters = 0;
    uint32_t styles = 0;
    HashMap<ID, std::pair<uint32_t, uint32_t>> style_ends;
};

// A style's end anchor goes right after its range, and one without its start right before it
// places nothing, as an import does.
void apply_style_end(Tracker& tracker, IdFull id, uint32_t text, Placed& placed) {
    const auto start = placed.style_ends.find(ID{id.peer, id.counter - 1});
    if (start == placed.style_ends.end() || start->second.first != text) return;
    const uint64_t at =
        std::min<uint64_t>(tracker.rope().len(), uint64_t{start->second.second} + 1);
    tracker.insert(id, static_cast<uint32_t>(at),
                   RichtextChunk::style_anchor(placed.styles++, AnchorType::End));
}

// False for an op only a damaged change carries, or once the count of characters would reach
// the kinds of content that are not characters.
bool apply(Tracker& tracker, const StoredTextChange& change, const StoredTextOp& op,
           Placed& placed) {
    const IdFull id{op.id.peer,
                    change.lamport + static_cast<Lamport>(op.id.counter - change.counter),
                    op.id.counter};
    if (op.kind == StoredTextOp::Kind::StyleEnd) {
        apply_style_end(tracker, id, op.text, placed);
        return true;
    }
    if (op.kind == StoredTextOp::Kind::StyleStart) {
        if (op.pos < 0 || op.pos > UINT32_MAX || op.signed_len < 0 || op.signed_len > UINT32_MAX ||
            text_insert_is_damaged(tracker, static_cast<uint64_t>(op.pos)))
            return false;
        placed.style_ends.insert_or_assign(
            op.id, std::pair{op.text, static_cast<uint32_t>(op.signed_len)});
        tracker.insert(id, static_cast<uint32_t>(op.pos),
                       RichtextChunk::style_anchor(placed.styles++, AnchorType::Start));
        return true;
    }
    if (op.kind == StoredTextOp::Kind::Insert) {
        if (op.pos < 0 || op.pos > UINT32_MAX ||
            text_insert_is_damaged(tracker, static_cast<uint64_t>(op.pos)))
            return false;
        if (op.chars == 0) return true;
        const uint32_t from = placed.characters;
        if (uint64_t{from} + op.chars >= RichtextChunk::kMoveAnchor) return false;
        tracker.insert(id, static_cast<uint32_t>(op.pos),
                       RichtextChunk::text(from, from + op.chars));
        placed.characters += op.chars;
        return true;
    }
    // Places are never negative, and a length this long would overflow below.
    if (op.pos < 0 || op.signed_len == INT64_MIN) return false;
    const int64_t len = op.signed_len < 0 ? -op.signed_len : op.signed_len;
    const int64_t first = op.signed_len > 0 ? op.pos : op.pos + op.signed_len + 1;
    if (first < 0 || first + len > UINT32_MAX) return false;
    if (len == 0) return true;
    const ListOpContent::Delete del{{op.deleted_start, {op.pos, op.signed_len}}};
    if (delete_targets(tracker, del) != DeleteTargets::Held) return false;
    tracker.delete_(op.id, op.deleted_start, static_cast<uint32_t>(first),
                    static_cast<uint32_t>(len), op.signed_len < 0);
    return true;
}

bool follows(const TextIdRun& run, ID id) {
    return run.start.peer == id.peer && int64_t{run.start.counter} + run.len == id.counter;
}

std::vector<TextIdRun> runs_of(const Tracker& tracker) {
    std::vector<TextIdRun> runs;
    for (const FugueSpan& span : tracker.rope().tree()) {
        if (!span.is_activated() || !span.content.is_text()) continue;
        const ID id = span.id.id();
        if (!runs.empty() && follows(runs.back(), id)) {
            runs.back().len += span.rle_len();
        } else {
            runs.push_back({id, span.rle_len()});
        }
    }
    return runs;
}

}  // namespace

std::optional<std::vector<ReplayedTextIds>> replay_concurrent_text_ids(
    const StoredTextHistory& history, const VersionVector& end) {
    const std::vector<StoredTextOp>& ops = history.ops.ops;
    const std::vector<StoredTextChange>& changes = history.changes;
    std::vector<TrackedText> texts(history.ops.texts.size());
    std::vector<ReplayedTextIds> out(texts.size());
    Placed placed;
    for (size_t c = 0; c < changes.size(); ++c) {
        const StoredTextChange& change = changes[c];
        const size_t ops_end = c + 1 < changes.size() ? changes[c + 1].first_op : ops.size();
        for (size_t i = change.first_op; i < ops_end; ++i) {
            const StoredTextOp& op = ops[i];
            TrackedText& text = texts[op.text];
            if (text.change != c) {
                VersionVector at = change.version;
                at.set(change.peer, op.id.counter);
                if (!(text.tracker.current_vv() == at)) text.tracker.checkout(at, false);
                text.change = c;
            }
            if (!apply(text.tracker, change, op, placed)) return std::nullopt;
            if (op.kind == StoredTextOp::Kind::Insert && op.chars > 0)
                out[op.text].inserts.push_back(&op);
        }
    }
    for (size_t i = 0; i < texts.size(); ++i) {
        texts[i].tracker.checkout(end, false);
        out[i].runs = runs_of(texts[i].tracker);
        std::ranges::sort(out[i].inserts, {}, [](const StoredTextOp* op) { return op->id; });
    }
    return out;
}

}  // namespace vorn
