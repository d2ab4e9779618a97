/*
 * Turns a history into two byte payloads and back. Writing first maps ids to list positions, then
 * stores references as positions or distances and many numbers as differences from an earlier
 * value. Reading gives each column its own cursor and must take values in the order they were
 * written, because running values such as the last millisecond, the peers' counters and the place
 * in the inline ids are rebuilt along the way. Path references are resolved last, since they need
 * the step ids. The first failed read ends the whole decoding.
 */
#include "penloft/core/format/history_chunks.h"

#include <algorithm>
#include <array>
#include <limits>
#include <string_view>
#include <unordered_map>

#include "penloft/core/format/file.h"
#include "penloft/core/history/step_kind.h"
#include "penloft/core/model/peer.h"
#include "vorn/common/result.h"

namespace penloft::core::format {

namespace {

// The order of the entries is the order of the blocks in the payload, so moving or inserting one
// changes the format. Values start at 0, one less than the column numbers in the header's table.
enum Column : size_t {
    id_times,
    id_randomness,
    parents,
    merged_refs,
    path_positions,
    versions,
    times,
    kinds,
    flags,
    checkpoint_names,
    checkpoint_times,
    inline_ids,
    column_count,
};

constexpr uint8_t flag_checkpoint = 1;
constexpr uint8_t flag_auto = 2;
constexpr uint8_t flag_name = 4;
constexpr uint8_t flag_named_at = 8;

// Exclusive upper bound: a ULID has 48 bits for its millisecond.
constexpr int64_t ulid_millis_end = int64_t{1} << 48;

uint64_t zigzag(int64_t n) {
    // Puts the sign into the lowest bit so that small distances either way stay small numbers: 0,
    // -1, 1, -2 become 0, 1, 2, 3. The right shift copies the sign, giving all ones for a negative
    // n.
    return (static_cast<uint64_t>(n) << 1) ^ static_cast<uint64_t>(n >> 63);
}

int64_t unzigzag(uint64_t v) {
    // The subtraction gives all ones for an odd v and zero for an even one. For v = 3 that flips
    // every bit of 1, which gives -2.
    return static_cast<int64_t>((v >> 1) ^ (0 - (v & 1)));
}

using Positions = std::unordered_map<Ulid, size_t, UlidHash>;

// --- Writing ---

void write_path_ref(Bytes& out, const std::optional<Ulid>& step, const Positions& steps) {
    if (!step) return write_varint(out, 0);
    // Tags 0 and 1 are taken, hence the shift by 2: the step at position 0 is written as 2.
    if (const auto found = steps.find(*step); found != steps.end())
        return write_varint(out, found->second + 2);
    // A step that is not in the list keeps its full id, so the reference survives without its
    // target.
    write_varint(out, 1);
    write_id(out, *step);
}

// Form 1 puts the id into column 12.
uint64_t step_ref_tag(const std::optional<Ulid>& step, size_t own, const Positions& steps,
                      Bytes& inline_column) {
    if (!step) return 0;
    // The distance is counted backwards from the referring step. Step 5 naming step 4 has distance
    // 1, zigzag 2 and tag 4; naming step 7 has distance -2, zigzag 3 and tag 5.
    if (const auto found = steps.find(*step); found != steps.end())
        return zigzag(static_cast<int64_t>(own) - static_cast<int64_t>(found->second)) + 2;
    write_id(inline_column, *step);
    return 1;
}

Bytes write_paths(const History& history, const Positions& steps) {
    Bytes out;
    write_varint(out, history.paths().size());
    for (const Path& path : history.paths())
        write_id(out, path.id);
    // The count is written a second time because the reader takes the number of records separately
    // from the number of ids.
    write_varint(out, history.paths().size());
    for (const Path& path : history.paths()) {
        write_bytes(out, path.name);
        write_path_ref(out, path.forked_from, steps);
        write_path_ref(out, path.merged_into, steps);
        if (!path.named_at) {
            out.push_back(0);
        } else {
            out.push_back(1);
            // A path has no time of its own to measure from, so the base is 0; the reader must use
            // the same base.
            write_time(out, *path.named_at, 0);
        }
    }
    return out;
}

// Peers in order of first appearance in column 6, each with its counter last written there.
struct PeerTable {
    struct Entry {
        size_t position;
        int64_t last_counter;
    };
    std::vector<vorn::PeerID> order;
    std::unordered_map<vorn::PeerID, Entry> entries;

    Entry& entry(vorn::PeerID peer) {
        // The size is read before the peer is appended, so a new peer's position is its index in
        // `order`. For a known peer try_emplace changes nothing and its position and counter
        // stand.
        const auto [found, added] = entries.try_emplace(peer, Entry{order.size(), 0});
        if (added) order.push_back(peer);
        return found->second;
    }
};

// Counters are stored as differences per peer across all steps, not only within one version. A
// peer seen at 7 in one step and at 9 in a later one is written as 7 and then 2.
void write_version(Bytes& out, const vorn::Frontiers& version, PeerTable& peers) {
    const std::vector<vorn::ID> ids = frontiers_ids(version);
    write_varint(out, ids.size());
    for (const vorn::ID& id : ids) {
        PeerTable::Entry& entry = peers.entry(id.peer);
        write_varint(out, entry.position);
        // Widened to 64 bits before subtracting, so that the difference is not limited to the
        // counter's own type.
        write_signed(out, int64_t{id.counter} - entry.last_counter);
        entry.last_counter = id.counter;
    }
}

// The peer and kind tables are gathered while the columns are filled, so the payload can only be
// put together after the loop, with the tables ahead of the columns that index them.
Bytes write_steps(const History& history, const Positions& steps, const Positions& paths) {
    std::array<Bytes, column_count> columns;
    PeerTable peers;
    std::vector<std::string_view> kind_names;
    int64_t previous_millis = 0;
    for (size_t i = 0; i < history.steps().size(); ++i) {
        const Step& step = history.steps()[i];
        const auto millis = static_cast<int64_t>(millisecond_of(step.id));
        // The difference is signed because ids need not be in time order: 1000 followed by 990 is
        // written as -10.
        write_signed(columns[id_times], millis - previous_millis);
        previous_millis = millis;
        Bytes& randomness = columns[id_randomness];
        // The low 16 bits of hi and the 64 bits of lo follow in big-endian order, ten bytes per
        // step, which is how read_step_ids puts them together again.
        randomness.push_back(static_cast<uint8_t>(step.id.hi >> 8));
        randomness.push_back(static_cast<uint8_t>(step.id.hi));
        for (int shift = 56; shift >= 0; shift -= 8)
            randomness.push_back(static_cast<uint8_t>(step.id.lo >> shift));
        // Parent before merged: both may append to the inline id column, and the reader takes ids
        // from it in this order.
        write_varint(columns[parents], step_ref_tag(step.parent, i, steps, columns[inline_ids]));
        write_varint(columns[merged_refs],
                     step_ref_tag(step.merged, i, steps, columns[inline_ids]));
        // The lookup throws when the step's path is not in the history, so the guarantee stated
        // for write_history is a real precondition.
        write_varint(columns[path_positions], paths.at(step.path));
        write_version(columns[versions], step.version, peers);
        write_time(columns[times], step.at, millis);

        const std::string_view kind = step_kind_name(step.kind);
        auto known = std::find(kind_names.begin(), kind_names.end(), kind);
        // Inserting may move the vector's storage, so the iterator is replaced by the one insert
        // returns.
        if (known == kind_names.end()) known = kind_names.insert(kind_names.end(), kind);
        write_varint(columns[kinds], static_cast<uint64_t>(known - kind_names.begin()));

        // Every step gets a flag byte, 0 without a checkpoint. The name and time columns get an
        // entry only when their bit is set, so the flags alone tell the reader when to advance
        // them.
        uint8_t step_flags = 0;
        if (const auto& checkpoint = step.checkpoint) {
            step_flags = flag_checkpoint;
            if (checkpoint->automatic) step_flags |= flag_auto;
            if (checkpoint->name) {
                step_flags |= flag_name;
                write_str(columns[checkpoint_names], *checkpoint->name);
            }
            if (checkpoint->named_at) {
                step_flags |= flag_named_at;
                write_time(columns[checkpoint_times], *checkpoint->named_at, whole_millis(step.at));
            }
        }
        columns[flags].push_back(step_flags);
    }

    Bytes out;
    write_varint(out, history.steps().size());
    write_varint(out, peers.order.size());
    for (const vorn::PeerID peer : peers.order)
        write_fixed64(out, peer);
    write_varint(out, kind_names.size());
    for (const std::string_view name : kind_names)
        write_str(out, name);
    for (const Bytes& column : columns)
        write_block(out, column);
    return out;
}

// --- Reading ---

struct PathRecord {
    // References stay as tags here, because the path payload is read before the step ids are
    // known.
    std::optional<std::string> name;
    // Tag and, for tag 1, the inline id.
    std::pair<uint64_t, Ulid> forked_from;
    std::pair<uint64_t, Ulid> merged_into;
    std::optional<UtcTime> named_at;
};

Decoded<std::pair<uint64_t, Ulid>> read_path_ref(Cursor& in) {
    const uint64_t tag = TRY(read_varint(in));
    // Tags from 2 up are passed on unchecked; resolve_path_ref compares them with the number of
    // steps.
    if (tag != 1) return std::pair{tag, Ulid{}};
    return std::pair{tag, TRY(read_id(in))};
}

Decoded<std::vector<PathRecord>> read_path_records(Cursor& in, uint64_t count) {
    std::vector<PathRecord> records;
    for (uint64_t j = 0; j < count; ++j) {
        PathRecord record;
        record.name = TRY(read_string(in));
        record.forked_from = TRY(read_path_ref(in));
        record.merged_into = TRY(read_path_ref(in));
        // Any nonzero byte counts as present, though the writer uses 1.
        if (TRY(in.read_byte()) != 0) record.named_at = TRY(read_time(in, 0));
        records.push_back(std::move(record));
    }
    return records;
}

Decoded<std::vector<vorn::PeerID>> read_peers(Cursor& in) {
    const uint64_t count = TRY(read_varint(in));
    std::vector<vorn::PeerID> peers;
    for (uint64_t i = 0; i < count; ++i)
        peers.push_back(TRY(read_fixed64(in)));
    return peers;
}

Decoded<std::vector<StepKind>> read_step_kinds(Cursor& in) {
    const uint64_t count = TRY(read_varint(in));
    std::vector<StepKind> kinds;
    for (uint64_t i = 0; i < count; ++i)
        kinds.push_back(parse_step_kind(TRY(read_str(in))).value_or(StepKind::Unnamed));
    return kinds;
}

// Needs the complete id list, not just the steps read so far, because a distance may point
// forward. With own = 5, tag 4 gives distance 1 and position 4.
Decoded<std::optional<Ulid>> read_step_ref(Cursor& column, Cursor& inline_ids, size_t own,
                                           const std::vector<Ulid>& ids) {
    const uint64_t tag = TRY(read_varint(column));
    if (tag == 0) return std::nullopt;
    if (tag == 1) return TRY(read_id(inline_ids));
    const int64_t distance = unzigzag(tag - 2);
    // In 128 bits, so that no distance overflows on its way to a position.
    const __int128 position = static_cast<__int128>(own) - distance;
    if (position < 0 || position >= static_cast<__int128>(ids.size()))
        return std::unexpected(reason::step_names_unlisted_step);
    return ids[static_cast<size_t>(position)];
}

Decoded<std::vector<Ulid>> read_step_ids(Cursor& times, Cursor& randomness, uint64_t count) {
    std::vector<Ulid> ids;
    int64_t millis = 0;
    for (uint64_t i = 0; i < count; ++i) {
        // The running sum is checked for overflow and for the 48-bit range at every step, so the
        // shift by 16 below loses no bits of the millisecond.
        if (__builtin_add_overflow(millis, TRY(read_signed(times)), &millis) || millis < 0 ||
            millis >= ulid_millis_end)
            return std::unexpected(reason::step_time_not_ulid);
        const ByteSpan low = TRY(randomness.read_bytes(10));
        // The millisecond fills the upper 48 bits of hi and the first two bytes its lower 16; the
        // other eight bytes make up lo.
        Ulid id{static_cast<uint64_t>(millis) << 16 | uint64_t{low[0]} << 8 | low[1], 0};
        for (size_t b = 2; b < 10; ++b)
            id.lo = id.lo << 8 | low[b];
        ids.push_back(id);
    }
    return ids;
}

// last_counters holds one running value per peer, starting at 0. The caller must pass the same
// vector for every step, in list order, or the differences add up to wrong counters.
Decoded<vorn::Frontiers> read_step_version(Cursor& in, const std::vector<vorn::PeerID>& peers,
                                           std::vector<int64_t>& last_counters) {
    const uint64_t count = TRY(read_varint(in));
    std::vector<vorn::ID> ids;
    for (uint64_t i = 0; i < count; ++i) {
        const uint64_t position = TRY(read_varint(in));
        if (position >= peers.size()) return std::unexpected(reason::version_names_unlisted_peer);
        int64_t counter = 0;
        if (__builtin_add_overflow(last_counters[position], TRY(read_signed(in)), &counter) ||
            counter < std::numeric_limits<vorn::Counter>::min() ||
            counter > std::numeric_limits<vorn::Counter>::max())
            return std::unexpected(reason::counter_out_of_range);
        last_counters[position] = counter;
        ids.push_back(vorn::ID{peers[position], static_cast<vorn::Counter>(counter)});
    }
    return vorn::Frontiers::from_ids(std::move(ids));
}

Decoded<std::optional<Checkpoint>> read_checkpoint(uint8_t step_flags, Cursor& names,
                                                   Cursor& named_times, UtcTime at) {
    // Without the checkpoint bit the other bits are ignored and nothing is taken from the name and
    // time columns.
    if (!(step_flags & flag_checkpoint)) return std::nullopt;
    Checkpoint checkpoint;
    checkpoint.automatic = (step_flags & flag_auto) != 0;
    if (step_flags & flag_name) checkpoint.name = std::string(TRY(read_str(names)));
    if (step_flags & flag_named_at)
        checkpoint.named_at = TRY(read_time(named_times, whole_millis(at)));
    return checkpoint;
}

Decoded<std::optional<Ulid>> resolve_path_ref(const std::pair<uint64_t, Ulid>& ref,
                                              const std::vector<Ulid>& step_ids) {
    const auto [tag, inline_id] = ref;
    if (tag == 0) return std::nullopt;
    if (tag == 1) return inline_id;
    // Tags 0 and 1 are handled above, so the subtraction cannot wrap. With 5 steps, tags 2 to 6
    // are valid.
    if (tag - 2 >= step_ids.size()) return std::unexpected(reason::path_names_unlisted_step);
    return step_ids[tag - 2];
}

Decoded<std::vector<Path>> collect_paths(const std::vector<Ulid>& path_ids,
                                         std::vector<PathRecord> records,
                                         const std::vector<Ulid>& step_ids) {
    std::vector<Path> paths;
    for (size_t j = 0; j < records.size(); ++j) {
        PathRecord& record = records[j];
        // Indexing by j relies on read_history having refused more records than ids. An id without
        // a record yields no Path here, but steps can still name it.
        paths.push_back(Path{path_ids[j], std::move(record.name),
                             TRY(resolve_path_ref(record.forked_from, step_ids)),
                             TRY(resolve_path_ref(record.merged_into, step_ids)),
                             record.named_at});
    }
    return paths;
}

}  // namespace

HistoryPayloads write_history(const History& history) {
    Positions steps;
    // Positions must be known for all steps before anything is written, since references may point
    // ahead and paths refer to steps as well.
    for (size_t i = 0; i < history.steps().size(); ++i)
        steps.emplace(history.steps()[i].id, i);
    Positions paths;
    for (size_t i = 0; i < history.paths().size(); ++i)
        paths.emplace(history.paths()[i].id, i);
    return {write_paths(history, steps), write_steps(history, steps, paths)};
}

Decoded<History> read_history(ByteSpan step_payload, ByteSpan path_payload,
                              std::optional<Ulid> current_path,
                              std::optional<vorn::Frontiers> detached_version) {
    Cursor path_in(path_payload);
    const uint64_t path_count = TRY(read_varint(path_in));
    // Each id takes 16 bytes, so the count is proved by the bytes before anything is kept.
    std::vector<Ulid> path_ids;
    for (uint64_t j = 0; j < path_count; ++j)
        path_ids.push_back(TRY(read_id(path_in)));
    const uint64_t record_count = TRY(read_varint(path_in));
    if (record_count > path_count) return std::unexpected(reason::more_records_than_ids);
    std::vector<PathRecord> records = TRY(read_path_records(path_in, record_count));

    Cursor in(step_payload);
    const uint64_t step_count = TRY(read_varint(in));
    const std::vector<vorn::PeerID> peers = TRY(read_peers(in));
    const std::vector<StepKind> kind_table = TRY(read_step_kinds(in));
    std::vector<Cursor> columns;
    // Blocks are read in enum order and each becomes an independent cursor, so that the loop below
    // can advance the columns at different rates.
    for (size_t c = 0; c < column_count; ++c)
        columns.emplace_back(TRY(read_block(in)));

    // All ids are rebuilt before the first step, because parent and merged references index this
    // list.
    const std::vector<Ulid> ids =
        TRY(read_step_ids(columns[id_times], columns[id_randomness], step_count));
    std::vector<int64_t> last_counters(peers.size(), 0);
    std::vector<Step> steps;
    for (size_t i = 0; i < ids.size(); ++i) {
        Step step;
        step.id = ids[i];
        step.parent = TRY(read_step_ref(columns[parents], columns[inline_ids], i, ids));
        step.merged = TRY(read_step_ref(columns[merged_refs], columns[inline_ids], i, ids));
        const uint64_t path = TRY(read_varint(columns[path_positions]));
        if (path >= path_ids.size()) return std::unexpected(reason::step_on_unlisted_path);
        step.path = path_ids[path];
        step.version = TRY(read_step_version(columns[versions], peers, last_counters));
        // The time is relative to the id's millisecond, and a checkpoint's time is relative to
        // this one, so id, time and checkpoint have to be read in that order.
        step.at = TRY(read_time(columns[times], static_cast<int64_t>(millisecond_of(step.id))));
        const uint64_t kind = TRY(read_varint(columns[kinds]));
        if (kind >= kind_table.size()) return std::unexpected(reason::kind_not_listed);
        step.kind = kind_table[kind];
        const uint8_t step_flags = TRY(columns[flags].read_byte());
        step.checkpoint = TRY(read_checkpoint(step_flags, columns[checkpoint_names],
                                              columns[checkpoint_times], step.at));
        steps.push_back(std::move(step));
    }
    std::vector<Path> paths = TRY(collect_paths(path_ids, std::move(records), ids));
    return History::from_stored_parts(current_path, std::move(detached_version), std::move(steps),
                                      std::move(paths));
}

}  // namespace penloft::core::format
