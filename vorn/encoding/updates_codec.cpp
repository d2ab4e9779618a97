/*
 * Turns stretches of op log history into length-prefixed change blocks, and turns such blocks, or
 * a snapshot's op log section, back into the changes the op log lacks. Both writing paths work out
 * counter runs per peer, copy the cut changes through copy_changes_cut into a temporary change
 * store, and let that store form the blocks to be written. The temporary stores share the op log's
 * arena and merge interval. Reading cuts changes against the op log's version and returns what is
 * left in lamport order, leaving it to the caller to apply them.
 */
#include "vorn/encoding/updates_codec.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "vorn/common/fatal.h"
#include "vorn/common/leb128.h"
#include "vorn/encoding/change_block.h"
#include "vorn/kv_store/shared_bytes.h"
#include "vorn/oplog/change_store.h"

namespace vorn {

// Works in offsets from each change's first counter, in 64 bits so that the subtractions cannot
// overflow a Counter. A change at counter 10 with 5 atoms, cut to [12, 20), gives from = 2 and to
// = 5 and keeps counters 12 to 14.
void copy_changes_cut(OpLog& oplog, const IdSpan& span, int64_t lo, int64_t hi, ChangeStore& into,
                      bool must_overlap, Bytes* finished_out, const BytesSink* drain) {
    for (const BlockChangeRange& range : oplog.change_store().get_blocks_in_span(span)) {
        const std::vector<Change>& changes = range.block->parsed();
        for (size_t i = range.from; i < range.to; ++i) {
            const Change& change = changes[i];
            const int64_t k = change.id.counter;
            const int64_t n = static_cast<int64_t>(change.atom_len());
            const int64_t from = std::clamp<int64_t>(lo - k, 0, n);
            const int64_t to = std::clamp<int64_t>(hi - k, 0, n);
            // Both offsets clamp to the same end when the change lies wholly outside: with 5 atoms
            // from counter 10 and lo = 15, both are 5.
            if (from >= to) {
                if (must_overlap) fatal("a change of the span should overlap it");
                continue;
            }
            Change cut = (from == 0 && to == n)
                             ? change
                             : change.slice(static_cast<uint64_t>(from), static_cast<uint64_t>(to));
            into.insert_change(std::move(cut), false, false, nullptr);
            if (!finished_out) continue;
            // Runs after every insert, so the temporary store does not pile up blocks that are
            // already complete.
            into.take_finished_blocks_for_export(*finished_out);
            if (drain && !finished_out->empty()) {
                (*drain)(*finished_out);
                finished_out->clear();
            }
        }
    }
}

namespace {

// A body of fewer atoms or blocks grows by doubling at no cost worth a guess.
constexpr int64_t kProjectedFromAtoms = int64_t{1} << 16;
constexpr size_t kProjectedFromBlocks = 64;
constexpr size_t kSampledBlocks = 32;
// The longest length prefix of a block.
constexpr size_t kLengthPrefixMax = 10;

// One peer's share of an export. `known` is where the reader's version ends, `start` is the same
// point raised to the shallow start, and `end` is the op log's own end; known <= start < end.
struct PeerRun {
    PeerID peer;
    Counter known;
    Counter start;
    Counter end;
};

// What the body of `runs` will take, from a spread of their stored blocks encoded apart. A body
// grown by doubling holds its old and new bytes at once, which for a whole history is the
// program's peak; capacity never written costs no memory, so the guess leaves a quarter spare.
size_t projected_body_size(OpLog& oplog, std::span<const PeerRun> runs) {
    int64_t atoms = 0;
    for (const PeerRun& run : runs) atoms += int64_t{run.end} - int64_t{run.known};
    // Zero means no guess: the caller's reserve then asks for no more than the buffer already
    // holds.
    if (atoms < kProjectedFromAtoms) return 0;
    std::vector<BlockChangeRange> ranges;
    for (const PeerRun& run : runs) {
        std::vector<BlockChangeRange> of_run =
            oplog.change_store().get_blocks_in_span(IdSpan{run.peer, {run.start, run.end}});
        ranges.insert(ranges.end(), std::make_move_iterator(of_run.begin()),
                      std::make_move_iterator(of_run.end()));
    }
    if (ranges.size() < kProjectedFromBlocks) return 0;
    // At least 2, because fewer than kProjectedFromBlocks ranges returned above. That threshold
    // must not drop below kSampledBlocks, or the stride becomes 0 and the loop never ends.
    const size_t stride = ranges.size() / kSampledBlocks;
    size_t sampled = 0;
    size_t bytes = 0;
    for (size_t i = 0; i < ranges.size(); i += stride, ++sampled) {
        const std::vector<Change>& changes = ranges[i].block->parsed();
        // Only the changes inside the range are encoded, but uncut, so a block at the edge of a
        // run may count slightly too large.
        const std::vector<Change> part(changes.begin() + static_cast<ptrdiff_t>(ranges[i].from),
                                       changes.begin() + static_cast<ptrdiff_t>(ranges[i].to));
        bytes += encode_block(*oplog.arena(), part).size() + kLengthPrefixMax;
    }
    // Average block size times the number of blocks, plus a quarter. With 100 ranges the stride is
    // 3 and 34 are sampled; if they take 34,000 bytes, the result is 1,000 * 100 / 4 * 5 =
    // 125,000.
    return bytes / sampled * ranges.size() / 4 * 5;
}

// Changes with equal lamports come out in no particular order.
void sort_by_lamport(std::vector<Change>& changes) {
    if (changes.size() < 2) return;
    std::sort(changes.begin(), changes.end(),
              [](const Change& a, const Change& b) { return a.lamport < b.lamport; });
}

// Snapshot body: op log section length (u32 LE), op log section, then the state sections,
// which merging changes does not read.
Result<std::vector<Change>, VornError> decode_snapshot_oplog(OpLog& oplog, ByteSpan body) {
    if (body.size() < 4)
        return std::unexpected(decode_error("decode_oplog: missing length prefix"));
    const uint64_t len = uint64_t{body[0]} | uint64_t{body[1]} << 8 | uint64_t{body[2]} << 16 |
                         uint64_t{body[3]} << 24;
    // The length was widened to 64 bits, so adding 4 cannot wrap even for 0xffffffff.
    if (len + 4 > body.size())
        return std::unexpected(decode_error("decode_oplog: invalid oplog length"));
    // The section is imported into a store of its own, so the op log's change store is not touched
    // while the unknown changes are picked out.
    ChangeStore temp(oplog.arena(), oplog.config().change_merge_interval);
    TRY(temp.import_all(kv::SharedBytes::copy_of(body.subspan(4, static_cast<size_t>(len)))));
    std::vector<Change> out;
    const VersionVector& known = oplog.vv();
    temp.visit_all_changes(
        [&](const Change& change) { collect_changes_after_vv(known, out, change); });
    sort_by_lamport(out);
    return out;
}

// Copied in the blocks' key order, each block is written and let go as soon as the next one
// starts, so that the copy never holds the whole log.
std::vector<PeerRun> runs_after(OpLog& oplog, const VersionVector& from) {
    std::vector<PeerRun> runs;
    const ImVersionVector& shallow_start = oplog.dag().shallow_start_vv();
    for (const auto& [peer, end] : oplog.vv()) {
        const Counter known = from.get_or_zero(peer);
        if (end <= known) continue;
        // With known = 5, a shallow start of 8 and end = 12, the run starts at 8: history before
        // the shallow start is not exported.
        const Counter start = std::max({known, shallow_start.get_or_zero(peer), Counter{0}});
        if (start >= end) continue;
        runs.push_back({peer, known, start, end});
    }
    // Ascending peers give the key order that write_runs needs to let finished blocks go early.
    std::sort(runs.begin(), runs.end(), [](const PeerRun& a, const PeerRun& b) { return a.peer < b.peer; });
    return runs;
}

// All runs pass through one temporary store, which works because runs_after yields at most one run
// per peer.
void write_runs(OpLog& oplog, std::span<const PeerRun> runs, Bytes& out, const BytesSink* drain) {
    ChangeStore temp(oplog.arena(), oplog.config().change_merge_interval);
    for (const PeerRun& run : runs) {
        // Blocks are looked up from `start` but cut from `known`. As known <= start, every change
        // found for the span overlaps the cut, which is why a miss is fatal here.
        copy_changes_cut(oplog, IdSpan{run.peer, {run.start, run.end}}, run.known, run.end, temp,
                         true, &out, drain);
    }
    // The last block has no successor to finish it, so it is still in the store. Its bytes go to
    // `out` even when there is a drain, and the caller has to pass them on.
    ChangeStore::visit_blocks_for_export(temp, out);
}

}  // namespace

void encode_updates_from(OpLog& oplog, const VersionVector& from, Bytes& out) {
    const std::vector<PeerRun> runs = runs_after(oplog, from);
    out.reserve(out.size() + projected_body_size(oplog, runs));
    write_runs(oplog, runs, out, nullptr);
}

void encode_updates_from(OpLog& oplog, const VersionVector& from, const BytesSink& out) {
    Bytes finished;
    write_runs(oplog, runs_after(oplog, from), finished, &out);
    // Hands over the tail that write_runs left behind; the sink is not called for an empty one.
    if (!finished.empty()) out(finished);
}

// Normalises the spans to half-open runs, merges them, and copies each through a temporary store
// that is written out whole, not block by block.
void encode_updates_in_range(OpLog& oplog, std::span<const IdSpan> spans, Bytes& out) {
    constexpr int64_t kMaxCounter = std::numeric_limits<Counter>::max();
    struct Run {
        PeerID peer;
        int64_t lo;
        int64_t hi;
    };
    std::vector<Run> runs;
    for (const IdSpan& span : spans) {
        int64_t lo = span.counter.start;
        int64_t hi = span.counter.end;
        // A reversed span from 9 to 4 becomes [5, 10). The sums are 64-bit because start + 1 can
        // exceed the largest Counter; the clamp below brings it back into range before the cast.
        if (lo > hi) {
            lo = int64_t{span.counter.end} + 1;
            hi = int64_t{span.counter.start} + 1;
        }
        if (hi <= 0 || lo >= hi) continue;
        runs.push_back({span.peer, std::max<int64_t>(lo, 0), std::min(hi, kMaxCounter)});
    }
    // A change store takes each peer's changes in one unbroken run, so overlapping spans are
    // merged and every run after a gap goes through a store of its own.
    std::sort(runs.begin(), runs.end(), [](const Run& a, const Run& b) {
        return a.peer != b.peer ? a.peer < b.peer : a.lo < b.lo;
    });
    std::vector<Run> merged;
    for (const Run& run : runs) {
        // Sorting leaves only the last merged run to compare with. Touching runs join too: [0, 5)
        // and [5, 9) become [0, 9).
        if (!merged.empty() && merged.back().peer == run.peer && run.lo <= merged.back().hi) {
            merged.back().hi = std::max(merged.back().hi, run.hi);
        } else {
            merged.push_back(run);
        }
    }
    std::optional<ChangeStore> temp;
    PeerID last_peer = 0;
    for (const Run& run : merged) {
        // After merging, a second run of the same peer means a gap. For peer 1 with [0, 5) and [8,
        // 9), then peer 2, the first run is flushed alone and the other two share the next store.
        if (temp && run.peer == last_peer) {
            ChangeStore::visit_blocks_for_export(*temp, out);
            temp.reset();
        }
        if (!temp) temp.emplace(oplog.arena(), oplog.config().change_merge_interval);
        last_peer = run.peer;
        copy_changes_cut(
            oplog, IdSpan{run.peer, {static_cast<Counter>(run.lo), static_cast<Counter>(run.hi)}},
            run.lo, run.hi, *temp, false);
    }
    // With no run left after filtering there is no store, and nothing is appended.
    if (temp) ChangeStore::visit_blocks_for_export(*temp, out);
}

Result<Bytes, VornEncodeError> encode_updates_blob_in_range(OpLog& oplog,
                                                            std::span<const IdSpan> spans) {
    // The body writer itself cannot fail, so an error can only come from encode_blob_with_header.
    return encode_blob_with_header(EncodeMode::UpdatesBody, kBlobHeaderLen,
                                   [&](Bytes& out) -> Result<void, VornEncodeError> {
                                       encode_updates_in_range(oplog, spans, out);
                                       return {};
                                   });
}

Result<std::vector<Change>, VornError> decode_oplog(OpLog& oplog, EncodeMode mode, ByteSpan body) {
    switch (mode) {
        case EncodeMode::LegacyUpdates:
        case EncodeMode::LegacySnapshot:
            return std::unexpected(VornError::ImportUnsupportedEncodingMode{});
        case EncodeMode::SnapshotBody:
            return decode_snapshot_oplog(oplog, body);
        case EncodeMode::UpdatesBody:
            break;
        case EncodeMode::Auto:
            fatal("a blob's header should have refused the mode");
    }
    std::vector<Change> out;
    ByteReader in(body);
    // The body carries no block count; it ends where its bytes end, so an empty body gives no
    // changes.
    while (!in.empty()) {
        const SerialResult<uint64_t> len = read_leb128_u64(in);
        if (!len) return std::unexpected(decode_error("decode_updates: invalid block length"));
        // Keeps position plus length within size_t; the next check then compares with the bytes
        // actually left, which is why take() can be dereferenced directly.
        if (*len > std::numeric_limits<size_t>::max() - in.position())
            return std::unexpected(decode_error("decode_updates: block length overflow"));
        if (*len > in.remaining())
            return std::unexpected(decode_error("decode_updates: truncated block payload"));
        const ByteSpan block = *in.take(static_cast<size_t>(*len));
        std::vector<Change> changes = TRY(decode_block(*oplog.arena(), block));
        if (changes.empty()) continue;
        // A block holds changes of one peer, so a single lookup serves them all; the empty case
        // was skipped because front() needs an element.
        const Counter known = oplog.vv().get_or_zero(changes.front().id.peer);
        for (Change& change : changes) {
            if (ChangeStore::slice_changes(known, change)) out.push_back(std::move(change));
        }
    }
    // Blocks arrive grouped by peer; sorting interleaves the peers' changes.
    sort_by_lamport(out);
    return out;
}

}  // namespace vorn
