#include "vorn/doc/concurrent_text_replay.h"

#include <algorithm>
#include <cstdint>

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

// The tracker stands for characters by ranges of one count over every insert, so that an
// insert continuing the one before merges with it, as arena ranges do; false once the count
// would reach the kinds of content that are not characters.
bool apply(Tracker& tracker, const StoredTextChange& change, const StoredTextOp& op,
           uint32_t& characters) {
    if (op.kind == StoredTextOp::Kind::Insert) {
        if (op.pos < 0 || op.pos > UINT32_MAX ||
            text_insert_is_damaged(tracker, static_cast<uint64_t>(op.pos)))
            return false;
        if (op.chars == 0) return true;
        if (uint64_t{characters} + op.chars >= RichtextChunk::kMoveAnchor) return false;
        const auto lamport = change.lamport + static_cast<Lamport>(op.id.counter - change.counter);
        tracker.insert({op.id.peer, lamport, op.id.counter}, static_cast<uint32_t>(op.pos),
                       RichtextChunk::text(characters, characters + op.chars));
        characters += op.chars;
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
    const std::vector<StoredTextChange>& changes = history.concurrent_changes;
    std::vector<TrackedText> texts(history.ops.texts.size());
    std::vector<ReplayedTextIds> out(texts.size());
    uint32_t characters = 0;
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
            if (!apply(text.tracker, change, op, characters)) return std::nullopt;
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
