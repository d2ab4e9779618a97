// Decoding a block's changes and their ops.
#include <string>

#include "vorn/columnar/delta_of_delta.h"
#include "vorn/encoding/block_errors.h"
#include "vorn/columnar/limits.h"
#include "vorn/columnar/records.h"
#include "vorn/columnar/rle.h"
#include "vorn/common/fatal.h"
#include "vorn/encoding/block_tables.h"
#include "vorn/encoding/change_block.h"
#include "vorn/encoding/op_content_codec.h"
#include "vorn/encoding/op_value_codec.h"

namespace vorn {

namespace {

// The messages lie back to back with no separators, and only message_lens tells where one ends.
// The span points into the block's bytes, which must outlive this struct.
struct ChangeMeta {
    std::vector<int64_t> timestamps;
    std::vector<uint32_t> message_lens;
    ByteSpan messages;
};

// Three parts follow one another without length prefixes: timestamps, message lengths, text. Each
// column decoder hands back the rest of the section, which is where the next part starts, so the
// order cannot change.
Result<ChangeMeta, VornError> decode_change_meta(ByteSpan section, uint32_t n) {
    auto dod = columnar::DeltaOfDeltaDecoder::create(section);
    if (!dod) return corrupt();
    auto timestamps = dod->take_n_i64(n);
    if (!timestamps) return corrupt();
    // The encoder's column takes differences that fit 64 bits; times it could not write again
    // would stop the program when the block is next encoded.
    int64_t previous_delta = 0;
    // Replays the encoder's arithmetic. Times 10, 15, 30 give deltas 5 and 15, and second
    // differences 5 and 10. With previous_delta starting at 0, the first delta is its own second
    // difference.
    for (size_t i = 1; i < timestamps->values.size(); ++i) {
        int64_t delta;
        int64_t dod_value;
        // The builtins report overflow instead of running into undefined signed arithmetic. The
        // second subtraction runs only when the first one fitted.
        if (__builtin_sub_overflow(timestamps->values[i], timestamps->values[i - 1], &delta) ||
            __builtin_sub_overflow(delta, previous_delta, &dod_value)) {
            return corrupt();
        }
        previous_delta = delta;
    }
    auto lens = columnar::RleDecoder<uint32_t>(timestamps->rest).take_n(n);
    if (!lens) return corrupt();
    return ChangeMeta{std::move(timestamps->values), std::move(lens->values), lens->rest};
}

// The changes with their ids, deps, times and messages, and no ops yet.
Result<std::vector<Change>, VornError> empty_changes(const ChangesBlockHeader& header,
                                                     const ChangeMeta& meta) {
    const uint32_t n = header.n_changes;
    std::vector<Change> changes;
    changes.reserve(n);
    ByteReader messages(meta.messages);
    for (uint32_t i = 0; i < n; ++i) {
        // Ops fill the changes in counter order, so no change may end before it starts.
        if (header.counters[i + 1] < header.counters[i]) return corrupt();
        // Stays null for length 0. The encoder writes 0 for a missing message and for an empty
        // one, so both come back as no message.
        std::shared_ptr<const std::string> message;
        if (meta.message_lens[i] != 0) {
            const auto bytes = messages.take(meta.message_lens[i]);
            if (!bytes || !is_utf8(*bytes)) return corrupt();
            message = std::make_shared<const std::string>(as_text(*bytes));
        }
        changes.push_back(Change{
            .id = {header.peer, header.counters[i]},
            .lamport = header.lamports[i],
            .deps = header.deps[i],
            .timestamp = meta.timestamps[i],
            .message = std::move(message),
            .ops = {},
        });
    }
    return changes;
}

// Only list content can span several atoms; map, tree and future content count as one. read_block
// compares this with the length in the op's row.
uint64_t atom_len(const OpContent& content) {
    const auto* list = content.get<ListOpContent>();
    return list ? list->atom_len() : 1;
}

// Links each container created by an op to the container the op acts on. It needs finished ops,
// whose container indexes are already registered in the arena.
void register_op_children(SharedArena& arena, const std::vector<Change>& changes) {
    for (const Change& change : changes) {
        for (const Op& op : change.ops) {
            arena.for_each_op_child(op.content, [&](const ContainerID& child) {
                auto tables = arena.lock_tables();
                tables.set_parent(tables.register_container(child), op.container);
            });
        }
    }
}

// The block's changes, their ops left to `take`: each op is read and checked in counter order
// and handed over with the changes, the index of its change, its counter and the index of its
// container in the header's table.
template <class Take>
Result<std::vector<Change>, VornError> read_block(SharedArena& arena, ByteSpan bytes,
                                                  ChangesBlockHeader& header, Take&& take) {
    const auto parsed = decode_block_sections(bytes);
    if (!parsed) {
        return std::unexpected<VornError>(
            VornError::DecodeError{"Decode block error " + std::string(message(parsed.error()))});
    }
    const EncodedBlock& block = *parsed;
    const uint32_t n = header.n_changes;
    // The caller supplies the header, so a wrong size is a programming error and not bad input.
    // The loops below index these tables without further checks. counters has one entry more than
    // there are changes: lengths 3 and 4 from counter 10 give 10, 13, 17.
    if (header.counters.size() != size_t{n} + 1 || header.lamports.size() != n ||
        header.deps.size() != n) {
        fatal("a block header should hold one entry per change");
    }

    const ChangeMeta meta = TRY(decode_change_meta(block.change_meta, n));
    // Tables already present in the header are reused, and those decoded here stay in it for a
    // later call. The keys must come before the containers, whose table is decoded with them.
    if (!header.keys) header.keys = TRY(decode_key_table(block.keys));
    const std::vector<FractionalIndex> positions = TRY(decode_position_table(block.positions));
    if (!header.cids)
        header.cids = TRY(decode_container_table(block.cids, header.peers, *header.keys));
    const std::vector<ContainerID>& cids = *header.cids;

    auto rows = columnar::open_op_record(block.ops);
    if (!rows) return std::unexpected(columnar_decode_failed_error(rows.error()));
    std::vector<columnar::DeleteStartRow> delete_rows;
    // An empty section means the block has no deletes; the encoder leaves it empty instead of
    // writing a column of zero rows.
    if (!block.delete_id_starts.empty()) {
        auto decoded = columnar::decode_delete_starts(block.delete_id_starts);
        if (!decoded) return std::unexpected(columnar_decode_failed_error(decoded.error()));
        delete_rows = std::move(*decoded);
    }

    std::vector<Change> changes = TRY(empty_changes(header, meta));
    const BlockTables tables{header.peers, *header.keys, positions};
    // Delete rows carry no op index. The encoder adds one for each delete in op order, so this one
    // cursor has to live across the whole loop.
    DeleteStartCursor deletes(delete_rows);
    // The values form one stream with no offsets per op. Each op must be read in turn, or every
    // later value would be read from the wrong place.
    ByteReader values(block.values);
    Counter counter = header.counter;
    // Index of the change being filled. It advances in a loop because changes may be empty: with
    // counters 10, 13, 13, 17, reaching counter 13 moves k from 0 past the empty change 1 to 2.
    size_t k = 0;
    size_t row_count = 0;
    while (true) {
        const auto row = rows->next();
        if (!row) return std::unexpected(columnar_decode_failed_error(row.error()));
        if (!*row) break;
        // Runs of rows that carry no value cost the input almost nothing.
        if (++row_count > columnar::kMaxColumnValues) {
            return std::unexpected<VornError>(
                columnar_decode_failed_error(columnar::ColumnarError::OverflowError{}));
        }
        // Rows do not store ids; an op's id follows from the block's peer and the running counter.
        const ID op_id{header.peer, counter};
        OpValue value = TRY(
            read_op_value(values, op_value_kind_from_byte((*row)->value_kind), tables.keys, op_id));
        // The index comes from the input, so it is checked before it is used here and before
        // `take` uses it.
        if ((*row)->container >= cids.size()) return corrupt();
        const ContainerID& container = cids[(*row)->container];
        OpContent content = TRY(op_content_from_value(container, std::move(value), deletes, arena,
                                                      tables, (*row)->property, op_id));

        // Each op lies inside one change, and the changes are filled one after the other.
        while (k < n && counter == header.counters[k + 1])
            ++k;
        const uint32_t len = (*row)->length;
        // k == n is tested first, which keeps counters[k + 1] within the table. The sum is made in
        // 64 bits so it cannot overflow. In a change ending at 13, an op at 11 may have length 2
        // but not 3.
        if (k == n || len > INT32_MAX || int64_t{counter} + len > header.counters[k + 1] ||
            atom_len(content) != len) {
            return corrupt();
        }
        take(changes, k, std::move(content), counter, (*row)->container);
        counter = static_cast<Counter>(counter + static_cast<int64_t>(len));
    }
    // The rows must reach the end of the last change. Without this, a block with too few rows
    // would pass with ops missing.
    if (counter != header.counters[n]) return corrupt();
    return changes;
}

}  // namespace

Result<std::vector<Change>, VornError> decode_block(SharedArena& arena, ByteSpan bytes,
                                                    ChangesBlockHeader& header) {
    // Many ops name each of the block's few containers.
    std::vector<std::optional<ContainerIdx>> registered;
    std::vector<Change> changes =
        TRY(read_block(arena, bytes, header,
                       [&](std::vector<Change>& into, size_t change, OpContent content,
                           Counter counter, uint32_t container) {
                           // Sized on the first op and not before the call, because header.cids
                           // may only be filled inside read_block.
                           if (registered.empty()) registered.resize(header.cids->size());
                           std::optional<ContainerIdx>& idx = registered[container];
                           if (!idx) idx = arena.register_container((*header.cids)[container]);
                           push_op_merging(into[change].ops, Op{std::move(content), counter, *idx});
                       }));
    // Runs only once the whole block has been read, so a block refused midway links no children to
    // parents.
    register_op_children(arena, changes);
    return changes;
}

// For callers without a parsed header. The header is local, so the tables decoded into it are
// dropped on return.
Result<std::vector<Change>, VornError> decode_block(SharedArena& arena, ByteSpan bytes) {
    ChangesBlockHeader header = TRY(decode_block_header_bytes(bytes));
    return decode_block(arena, bytes, header);
}

// Goes through the same read_block as decode_block and so applies the same checks to rows and
// changes. The visitor is called as each op passes, which means it may already have seen ops when
// a later row makes the check fail.
Result<void, VornError> check_block(ByteSpan bytes, ChangesBlockHeader& header,
                                    const BlockOpVisitor& visit) {
    // The ops' texts and values need somewhere to go; their containers are never registered.
    SharedArena scratch;
    (void)TRY(read_block(
        scratch, bytes, header,
        [&](std::vector<Change>&, size_t, const OpContent& content, Counter counter,
            uint32_t container) { visit(container, counter, content); }));
    return {};
}

}  // namespace vorn
