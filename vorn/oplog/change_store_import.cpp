// ChangeStore import: loading an exported store, and trimming imported changes to what a
// version lacks.
#include <algorithm>
#include <cmath>
#include <deque>
#include <utility>

#include "vorn/common/arena.h"
#include "vorn/common/fatal.h"
#include "vorn/common/key_hasher.h"
#include "vorn/encoding/change_block.h"
#include "vorn/encoding/version_codec.h"
#include "vorn/oplog/change_store.h"
#include "vorn/oplog/change_store_state.h"
#include "vorn/oplog/stored_block_check.h"

namespace vorn {

namespace {

const VornError kCorrupted = VornError::DecodeDataCorruptionError{};

// One stored block's header, for the history check below.
struct StoredBlock {
    CounterSpan counters;
    std::shared_ptr<const ChangesBlockHeader> header;
};

// The lamport of `id` among the peer's stored blocks (in counter order), when one holds it.
std::optional<Lamport> stored_lamport(const HashMap<PeerID, std::vector<StoredBlock>>& blocks,
                                      ID id) {
    const auto peer = blocks.find(id.peer);
    if (peer == blocks.end()) return std::nullopt;
    const auto& list = peer->second;
    auto block =
        std::upper_bound(list.begin(), list.end(), id.counter,
                         [](Counter c, const StoredBlock& b) { return c < b.counters.start; });
    if (block == list.begin()) return std::nullopt;
    --block;
    if (id.counter >= block->counters.end) return std::nullopt;
    const auto& starts = block->header->counters;
    const auto change = std::upper_bound(starts.begin(), starts.end() - 1, id.counter) - 1;
    return block->header->lamports[static_cast<size_t>(change - starts.begin())] +
           static_cast<Lamport>(id.counter - *change);
}

// The version at the end of each change, computed in the order of the history; enough to tell
// the version each later change was made at.
class ChangeVersions {
public:
    // The version a change depending on `deps` was made at; none when a dependency names no
    // change seen so far.
    std::optional<VersionVector> at(const Frontiers& deps) const {
        VersionVector out;
        bool known = true;
        deps.for_each([&](ID dep) {
            const auto peer = changes_.find(dep.peer);
            if (!known || peer == changes_.end()) {
                known = false;
                return;
            }
            const auto after =
                std::ranges::upper_bound(peer->second, dep.counter, {}, &Seen::start);
            if (after == peer->second.begin() || dep.counter >= (after - 1)->end) {
                known = false;
                return;
            }
            VersionVector at_dep = (after - 1)->version;
            at_dep.set(dep.peer, dep.counter + 1);
            out.extend_max(at_dep);
        });
        if (!known) return std::nullopt;
        return out;
    }

    void add(PeerID peer, Counter start, Counter end, VersionVector version) {
        changes_[peer].push_back({start, end, std::move(version)});
    }

private:
    struct Seen {
        Counter start;
        Counter end;
        // The version it was made at.
        VersionVector version;
    };
    HashMap<PeerID, std::vector<Seen>> changes_;
};

// A stored change, by its place among the blocks.
struct ChangeAt {
    Lamport lamport;
    size_t block;
    size_t change;
};

// The changes, given by lamport, in an order that keeps each after its dependencies and runs on
// with a peer's changes while they can: a replay moves its trackers between versions where
// runs meet, not at each change of two runs made side by side. Where the peer's next change
// must wait, the change of the lowest lamport left goes next, as all it depends on went before.
std::vector<ChangeAt> in_runs(const std::vector<ChangeAt>& by_lamport,
                              const std::vector<CheckedBlock>& blocks) {
    const auto header = [&](const ChangeAt& at) -> const ChangesBlockHeader& {
        return *blocks[at.block].header;
    };
    HashMap<PeerID, std::deque<size_t>> waiting;
    for (size_t i = 0; i < by_lamport.size(); ++i)
        waiting[header(by_lamport[i]).peer].push_back(i);
    HashMap<PeerID, Counter> done;
    std::vector<bool> taken(by_lamport.size(), false);
    std::vector<ChangeAt> out;
    out.reserve(by_lamport.size());
    size_t lowest = 0;
    std::optional<PeerID> last;
    while (out.size() < by_lamport.size()) {
        std::optional<size_t> next;
        if (const auto run = last ? waiting.find(*last) : waiting.end();
            run != waiting.end() && !run->second.empty()) {
            const ChangeAt& at = by_lamport[run->second.front()];
            bool ready = true;
            header(at).deps[at.change].for_each([&](ID dep) {
                const auto seen = done.find(dep.peer);
                ready = ready && seen != done.end() && dep.counter < seen->second;
            });
            if (ready) next = run->second.front();
        }
        if (!next) {
            while (taken[lowest])
                ++lowest;
            next = lowest;
        }
        const ChangeAt& at = by_lamport[*next];
        const ChangesBlockHeader& h = header(at);
        std::deque<size_t>& queue = waiting[h.peer];
        // The lowest lamport left is its peer's first change left, unless the history is
        // damaged, which the caller finds.
        if (queue.front() == *next) {
            queue.pop_front();
        } else {
            std::erase(queue, *next);
        }
        taken[*next] = true;
        done[h.peer] = h.counters[at.change + 1];
        last = h.peer;
        out.push_back(at);
    }
    return out;
}

// The blocks' text ops in an order of their history: by lamport, which every change's
// dependencies precede. When some change depends on other than the one before it alone, its
// edits were concurrent: the changes then go in runs, and those that hold text ops come with
// the versions they were made at. None when a peer's changes
// do not follow in counter order or a dependency names no earlier change, which only a damaged
// history does.
std::optional<StoredTextHistory> text_history(const std::vector<CheckedBlock>& blocks) {
    std::vector<ChangeAt> changes;
    for (size_t b = 0; b < blocks.size(); ++b) {
        for (size_t c = 0; c < blocks[b].header->lamports.size(); ++c)
            changes.push_back({blocks[b].header->lamports[c], b, c});
    }
    std::ranges::sort(changes, {}, &ChangeAt::lamport);
    bool needs_versions = false;
    std::optional<ID> last;
    for (auto at = changes.begin(); !needs_versions && at != changes.end(); ++at) {
        const ChangesBlockHeader& header = *blocks[at->block].header;
        const Frontiers& deps = header.deps[at->change];
        needs_versions = last ? deps.as_single() != last : !deps.empty();
        last = ID{header.peer, header.counters[at->change + 1] - 1};
    }
    if (needs_versions) changes = in_runs(changes, blocks);
    StoredTextHistory out;
    StoredTextOps& ops = out.ops;
    HashMap<ContainerID, uint32_t> text_index;
    std::vector<size_t> next_op(blocks.size(), 0);
    HashMap<PeerID, Counter> peer_next;
    ChangeVersions versions;
    for (const ChangeAt& at : changes) {
        const ChangesBlockHeader& header = *blocks[at.block].header;
        // Each peer's changes in counter order, as its ops are kept.
        const Counter start = header.counters[at.change];
        const Counter end = header.counters[at.change + 1];
        if (std::exchange(peer_next[header.peer], end) != start) return std::nullopt;
        const size_t first_op = ops.ops.size();
        const StoredTextOps& from = blocks[at.block].text_ops;
        for (size_t& i = next_op[at.block]; i < from.ops.size() && from.ops[i].id.counter < end;
             ++i) {
            StoredTextOp op = from.ops[i];
            op.text =
                text_index.try_emplace(from.texts[op.text], static_cast<uint32_t>(ops.texts.size()))
                    .first->second;
            if (op.text == ops.texts.size()) ops.texts.push_back(from.texts[from.ops[i].text]);
            const size_t shift = ops.characters.size();
            ops.characters.append(from.characters, op.byte_start, op.byte_end - op.byte_start);
            op.byte_end = shift + (op.byte_end - op.byte_start);
            op.byte_start = shift;
            ops.ops.push_back(op);
        }
        if (!needs_versions) continue;
        // A peer's change depends on its op before, which the version then holds.
        std::optional<VersionVector> version = versions.at(header.deps[at.change]);
        if (!version || version->get_or_zero(header.peer) != start) return std::nullopt;
        if (ops.ops.size() > first_op) {
            out.changes.push_back({header.peer, at.lamport, start, *version, first_op});
        }
        versions.add(header.peer, start, end, std::move(*version));
    }
    return out;
}

// The version graph loads its nodes from the stored blocks when lookups reach them, and relies
// on them: every block's header reads and names the block under its key, each peer's blocks
// cover its counters from the start version to the version without gap or overlap, and every
// dependency is an earlier operation of the stored history or lies in its trimmed part; and the
// stored heads hold every head of the history: the last operation of each peer that kept any,
// but those a dependency names (nothing else can reach a peer's last operation). Older writers
// could store a head that another covers, which still loads. Notes what the blocks' ops touch
// in `kinds`, with the text ops of a history without trim, and each block's containers in
// `spans`.
bool stored_history_is_whole(kv::KvStore& store, const VersionVector& vv,
                             const VersionVector& start_vv, const Frontiers& heads,
                             StoredOpKinds& kinds, std::map<ID, LoadedBlockSpan>& spans) {
    std::vector<StoredBlockBytes> stored_blocks;
    auto it = store.scan(kv::Bound::unbounded(), kv::Bound::unbounded());
    while (auto pair = it->next()) {
        if (pair->first.size() == 12)
            stored_blocks.push_back({block_key_id(pair->first), std::move(pair->second)});
    }
    std::optional<std::vector<CheckedBlock>> checked = check_stored_blocks(stored_blocks);
    if (!checked) return false;
    if (start_vv.empty()) kinds.text_history = text_history(*checked);
    HashMap<PeerID, std::vector<StoredBlock>> blocks;
    for (size_t i = 0; i < stored_blocks.size(); ++i) {
        CheckedBlock& block = (*checked)[i];
        const ID key = stored_blocks[i].key;
        kinds.texts = kinds.texts || block.writes_texts;
        for (const auto& [counter, amount] : block.counter_increments) {
            CounterHistory& history = kinds.counters[counter];
            history.sum.add(amount);
            history.magnitude += std::abs(amount);
            ++history.terms;
        }
        kinds.lists_inserted_past_start.insert(block.lists_inserted_past_start.begin(),
                                               block.lists_inserted_past_start.end());
        spans.insert_or_assign(key, LoadedBlockSpan{block.counters.end, std::move(block.touched),
                                                     block.touched_bits});
        auto& list = blocks[key.peer];
        const Counter expected = list.empty() ? std::max<Counter>(start_vv.get_or_zero(key.peer), 0)
                                              : list.back().counters.end;
        if (block.counters.start != expected) return false;
        list.push_back({block.counters, std::move(block.header)});
    }
    for (const auto& [peer, end] : vv) {
        const Counter start = std::max<Counter>(start_vv.get_or_zero(peer), 0);
        const auto list = blocks.find(peer);
        const Counter stored = list == blocks.end() ? start : list->second.back().counters.end;
        if (std::max(end, start) != stored) return false;
    }
    HashSet<ID> named;
    for (const auto& [peer, list] : blocks) {
        if (!vv.get(peer)) return false;
        for (const StoredBlock& block : list) {
            const ChangesBlockHeader& header = *block.header;
            for (size_t i = 0; i < header.deps.size(); ++i) {
                bool earlier = true;
                header.deps[i].for_each([&](ID dep) {
                    named.insert(dep);
                    if (dep.counter >= 0 && dep.counter < start_vv.get_or_zero(dep.peer)) return;
                    const auto lamport = stored_lamport(blocks, dep);
                    earlier = earlier && lamport && *lamport < header.lamports[i];
                });
                if (!earlier) return false;
            }
        }
    }
    for (const auto& [peer, list] : blocks) {
        const ID last{peer, list.back().counters.end - 1};
        if (!named.contains(last) && !heads.contains(last)) return false;
    }
    return true;
}

}  // namespace

Result<ChangeStoreImportInfo, VornError> ChangeStore::import_all(kv::SharedBytes blob) {
    {
        std::lock_guard kv_lock(s_->external_kv->mutex);
        kv::KvStore& store = *s_->external_kv->store;
        if (store.len() > 2) fatal("kv store should be empty when using decode_all");
        if (auto imported = store.import_all(std::move(blob)); !imported)
            return std::unexpected(VornError::DecodeError{imported.error()});
    }
    {
        std::lock_guard names_lock(s_->names_mutex);
        s_->root_container_names.reset();
        s_->names_built.store(false, std::memory_order_relaxed);
    }
    const auto read = [&](std::string_view key) {
        std::lock_guard kv_lock(s_->external_kv->mutex);
        return s_->external_kv->store->get(as_bytes(key)).value_or(kv::SharedBytes());
    };

    const kv::SharedBytes vv_bytes = read("vv");
    auto vv = decode_version_vector(vv_bytes);
    if (!vv) return std::unexpected(kCorrupted);
    VersionVector start_vv;
    if (const kv::SharedBytes bytes = read("sv"); !bytes.empty()) {
        auto decoded = decode_version_vector(bytes);
        if (!decoded) return std::unexpected(kCorrupted);
        start_vv = std::move(*decoded);
    }
    {
        std::lock_guard flushed_lock(s_->flushed_mutex);
        s_->flushed_vv = *vv;
    }
    auto frontiers = decode_frontiers(read("fr"));
    if (!frontiers) return std::unexpected(kCorrupted);
    Frontiers start_frontiers;
    if (const kv::SharedBytes bytes = read("sf"); !bytes.empty()) {
        auto decoded = decode_frontiers(bytes);
        if (!decoded) return std::unexpected(kCorrupted);
        start_frontiers = std::move(*decoded);
    }
    StoredOpKinds op_kinds;
    std::map<ID, LoadedBlockSpan> spans;
    {
        std::lock_guard kv_lock(s_->external_kv->mutex);
        if (!stored_history_is_whole(*s_->external_kv->store, *vv, start_vv, *frontiers, op_kinds,
                                     spans))
            return std::unexpected(kCorrupted);
    }
    {
        std::lock_guard inner_lock(s_->inner_mutex);
        s_->loaded_spans = std::move(spans);
    }
    for (const ID id : frontiers->ids()) {
        if (!get_change(id)) return std::unexpected(kCorrupted);
    }

    ChangeStoreImportInfo info{.vv = std::move(*vv),
                               .frontiers = std::move(*frontiers),
                               .start_version = {},
                               .op_kinds = std::move(op_kinds)};
    if (!start_vv.empty()) {
        {
            std::lock_guard inner_lock(s_->inner_mutex);
            s_->start_frontiers = start_frontiers;
            s_->start_vv = ImVersionVector::from_vv(start_vv);
        }
        info.start_version.emplace(std::move(start_vv), std::move(start_frontiers));
    }
    return info;
}

std::optional<Counter> ChangeStore::loaded_span_end_without(
    ID id, std::span<const ContainerID> containers) {
    const auto lacks = [&](const LoadedBlockSpan& span) {
        return std::ranges::none_of(containers, [&](const ContainerID& container) {
            return span.bits.may_hold(container) &&
                   std::ranges::find(span.containers, container) != span.containers.end();
        });
    };
    std::lock_guard inner_lock(s_->inner_mutex);
    auto span = last_at_or_below(s_->loaded_spans, id);
    if (span == s_->loaded_spans.end() || span->first.peer != id.peer ||
        id.counter >= span->second.end || !lacks(span->second))
        return std::nullopt;
    // The peer's blocks follow each other without a gap: the run goes on while they lack them.
    Counter end = span->second.end;
    for (++span; span != s_->loaded_spans.end() && span->first == ID{id.peer, end} &&
                 lacks(span->second);
         ++span)
        end = span->second.end;
    return end;
}

bool ChangeStore::slice_changes(Counter start, Change& change) {
    const int64_t k = change.id.counter;
    const int64_t n = static_cast<int64_t>(change.atom_len());
    if (k >= start) return true;
    if (k + n <= start) return false;
    change = change.slice(static_cast<uint64_t>(start - k), static_cast<uint64_t>(n));
    return true;
}

void collect_changes_after_vv(const VersionVector& vv, std::vector<Change>& out,
                              const Change& change) {
    const int64_t s = vv.get_or_zero(change.id.peer);
    const int64_t k = change.id.counter;
    const int64_t n = static_cast<int64_t>(change.atom_len());
    if (s <= k) {
        out.push_back(change);
    } else if (s < k + n) {
        out.push_back(change.slice(static_cast<uint64_t>(s - k), static_cast<uint64_t>(n)));
    }
}

}  // namespace vorn
