// ChangeStore: every change of the op log, in blocks of consecutive changes of one peer. A
// block lives encoded under its 12-byte key in the store's key-value store and, once needed,
// in memory in `parsed_blocks`; stored blocks are parsed only when one of their changes is
// asked for. The store is a handle: copies share every part. Its parts have their own locks,
// nested in one fixed order (root names, blocks in memory, key-value store, flushed version);
// callers still serialise all calls by holding the op log's lock. Returned blocks are shared
// and never change under their holder.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "vorn/common/arena.h"
#include "vorn/common/exact_sum.h"
#include "vorn/common/ids.h"
#include "vorn/common/key_hasher.h"
#include "vorn/common/version.h"
#include "vorn/kv_store/kv_store.h"
#include "vorn/oplog/change.h"
#include "vorn/oplog/changes_block.h"
#include "vorn/oplog/dag_node.h"
#include "vorn/oplog/root_names.h"
#include "vorn/oplog/stored_text_ops.h"

namespace vorn {

// A change store's block size budget, in estimated bytes.
inline constexpr uint64_t kMaxBlockSize = 4096;

// While an import runs: the blocks it changed, as they were before, keyed by start ID.
struct BlockJournal {
    VersionVector start_vv;
    std::map<ID, std::shared_ptr<ChangesBlock>> old_blocks;
};

// One end of a range of IDs.
struct IdBound {
    enum class Kind : uint8_t { Included, Excluded, Unbounded };
    Kind kind = Kind::Unbounded;
    ID id;
    static IdBound included(ID id) { return {Kind::Included, id}; }
    static IdBound excluded(ID id) { return {Kind::Excluded, id}; }
    static IdBound unbounded() { return {}; }
};

// A counter's increments in a stored history.
struct CounterHistory {
    ExactSum sum;
    // Their magnitudes summed, and their count: how far a sum added up in doubles, as older
    // writers stored it, can stray from the exact one.
    double magnitude = 0;
    uint64_t terms = 0;
};

// What a stored history's ops touch that a state loaded beside it cannot vouch for.
struct StoredOpKinds {
    // Whether some op writes to a text.
    bool texts = false;
    // The lists and movable lists that some op inserts into past their start.
    HashSet<ContainerID> lists_inserted_past_start;
    // Every counter some op increments.
    HashMap<ContainerID, CounterHistory> counters;
    // Every text op in an order of the history, when it is not trimmed.
    std::optional<StoredTextHistory> text_history;
};

// What a stored change store says of itself.
struct ChangeStoreImportInfo {
    VersionVector vv;
    Frontiers frontiers;
    // Only for a store that holds history from a later start on.
    std::optional<std::pair<VersionVector, Frontiers>> start_version;
    StoredOpKinds op_kinds;
};

class ChangeStore {
public:
    ChangeStore(std::shared_ptr<SharedArena> arena,
                std::shared_ptr<std::atomic<int64_t>> merge_interval);

    const std::shared_ptr<SharedArena>& arena() const;

    // Appends a change that continues its peer's counters (a gap is fatal): merged into the
    // peer's last change, appended to its last block, or placed in a new block. With
    // `split_when_too_large`, a change estimated above the block budget goes in as pieces.
    // `from_local` lets it merge within the merge interval. While an import runs, `journal`
    // receives each block from before the import that this changes. Returns the timestamp of
    // the stored change that holds the change's last op, which a merge leaves at its first.
    int64_t insert_change(Change change, bool split_when_too_large, bool from_local,
                          BlockJournal* journal);
    // As insert_change, taking the content out of `change`: it is left without ops, keeping
    // its op list's buffer when they were folded into the stored change before it.
    int64_t insert_change_taking(Change& change, bool split_when_too_large, bool from_local,
                                 BlockJournal* journal);

    // Lookups. Stored blocks they need are loaded and parsed; a block that does not decode is
    // logged and treated as absent.
    std::optional<BlockChangeRef> get_change(ID id);
    // Brings the stored block with the greatest key at or below `id` into memory when it is
    // the peer's; it need not hold `id`.
    void load_block_for_id(ID id);
    // The peer's change with the greatest first lamport not above x (it may end before x).
    std::optional<BlockChangeRef> get_change_by_lamport_lte(PeerID peer, Lamport x);
    // The peer's op whose lamport is exactly x.
    std::optional<ID> get_change_for_lamport(PeerID peer, Lamport x);
    std::optional<BlockOpRef> find_change_index(ID id);
    // The greatest timestamp of the changes holding the frontiers' IDs; 0 for none. A missing
    // change is fatal.
    int64_t max_timestamp_at(const Frontiers& frontiers);

    // Ranges.
    void load_blocks_in_range(IdBound start, IdBound end);
    // The stored changes of the span's peer overlapping it, in counter order; empty unless a
    // block of the peer begins at or before the span's start.
    std::vector<BlockChangeRange> get_blocks_in_span(const IdSpan& span);
    // When a block loaded by import_all holds `id` and none of its ops touches any of
    // `containers`: the end of the run of the peer's loaded blocks from it on that touch none,
    // so a walk after those containers can step past them without parsing them. Ids never
    // change their op, so the answer outlives later edits.
    std::optional<Counter> loaded_span_end_without(ID id, std::span<const ContainerID> containers);
    // Every stored change, by peer and counter. `visitor` must not call back into the store.
    void visit_all_changes(const std::function<void(const Change&)>& visitor);

    // Export.
    // Writes every block changed since its last write, then "vv" and "fr".
    void flush_blocks_to_kv(const VersionVector& vv, const Frontiers& frontiers);
    // Flushes, then gives the whole key-value store as one blob.
    kv::SharedBytes encode_all(const VersionVector& vv, const Frontiers& frontiers);
    // The blob of a new store holding this store's operations between the two versions.
    kv::SharedBytes export_from(const VersionVector& start_vv, const Frontiers& start_frontiers,
                                const VersionVector& latest_vv, const Frontiers& latest_frontiers);
    // Appends every block of `store` (length-prefixed encoded bytes, in key order) to `out`.
    static void visit_blocks_for_export(ChangeStore store, Bytes& out);
    // Appends every block but the last as visit_blocks_for_export would, and drops them: in a
    // store filled in key order no block changes once another follows it.
    void take_finished_blocks_for_export(Bytes& out);

    // Import: loads an exported blob into a store that ChangeStore's constructor just made
    // (a store holding more than "vv" and "fr" is fatal). Blocks stay encoded, but every
    // block's header is read to check that the stored history is whole: a blob whose blocks
    // do not cover the version it names, or whose deps are not earlier operations of it, is
    // DecodeDataCorruptionError, as are malformed meta keys. The key-value store's own
    // failure is DecodeError carrying its text.
    [[nodiscard]] Result<ChangeStoreImportInfo, VornError> import_all(kv::SharedBytes blob);
    // Trims `change` to its part from `start` on; false when nothing of it is left.
    static bool slice_changes(Counter start, Change& change);

    // Whether any of the root-container names occurs in the stored history; true whenever the
    // store cannot tell.
    bool contains_any_root_name(const HashSet<InternalString>& names);

    // Version-graph nodes of the block holding `id`, or of the peer's last block.
    std::optional<std::vector<DagNode>> dag_nodes_containing(ID id);
    std::optional<std::vector<DagNode>> last_dag_nodes_of_peer(PeerID peer);

    // Import rollback: drops the blocks starting at or beyond the journal's start and puts
    // the journaled ones back.
    void rollback_blocks(BlockJournal journal);

    // The start version of a store holding history from a later version on; empty otherwise.
    ImVersionVector start_vv() const;
    // The key-value store of encoded blocks and meta keys.
    kv::SharedKvStore external_kv() const;
    // The in-memory blocks, shared, by key.
    std::vector<BlockRef> blocks_in_memory() const;

private:
    struct State;

    // Takes the change's ops, giving back the room under them as it goes: the caller clears
    // the list.
    int64_t insert_split(Change& change, BlockJournal* journal);
    std::optional<BlockChangeRef> lamport_lte_in_kv(PeerID peer, Lamport x, Counter hi);

    std::shared_ptr<State> s_;
};

// The header of an encoded block with its key and container tables decoded (once: they are
// kept in the header), without decoding the block's ops.
[[nodiscard]] Result<ChangesBlockHeader*, VornError> block_header_with_tables(
    ByteSpan bytes, ChangesBlockHeader& header);

// The visitor that collects, of each change, the part that `vv` does not cover.
void collect_changes_after_vv(const VersionVector& vv, std::vector<Change>& out,
                              const Change& change);

// The key of a block in the key-value store: the peer (8 bytes) and the counter (4 bytes),
// both big-endian.
Bytes block_key(ID id);
// A key of another length than 12 is fatal.
ID block_key_id(ByteSpan key);

}  // namespace vorn
