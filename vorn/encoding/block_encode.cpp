// Encoding a block: the tables its rows refer to, one row and one value per op, one delete row
// per delete, and the per-change header and meta data.
#include <cmath>
#include <initializer_list>
#include <set>

#include "vorn/columnar/bool_rle.h"
#include "vorn/columnar/delta_of_delta.h"
#include "vorn/columnar/records.h"
#include "vorn/columnar/rle.h"
#include "vorn/common/fatal.h"
#include "vorn/common/leb128.h"
#include "vorn/common/overloaded.h"
#include "vorn/encoding/block_tables.h"
#include "vorn/encoding/change_block.h"
#include "vorn/encoding/op_content_codec.h"
#include "vorn/encoding/op_value_codec.h"
#include "vorn/encoding/value_register.h"

namespace vorn {

namespace {

using L = ListOpContent;

// Value kinds the encoder writes.
enum ValueType : uint8_t {
    // These numbers are stored in the op rows and tell the reader how to take each value from the
    // stream, so changing one would make existing blocks unreadable.
    kNullValue = 0,
    kI64Value = 3,
    kF64Value = 4,
    kStrValue = 5,
    kDeleteEntryValue = 8,
    kDeleteRangeValue = 9,
    kNestedValue = 11,
    kStyleAnchorValue = 12,
    kElementMoveValue = 14,
    kElementSetValue = 15,
    kTreeMoveValue = 16,
};

// Counter increments within this magnitude are written as integers.
constexpr double kMaxIntegerIncrement = 134217727;

// Ends the program because a mismatch here is a broken op in memory, not bad input. Being
// noreturn, it lets the writers below carry on without a return value for this case.
[[noreturn]] void misfit() {
    fatal("an operation's content does not fit its container's type");
}

// encode_block has no error result, so a value the column refuses ends the program.
// decode_change_meta turns away timestamps that would end up here.
void push_checked(columnar::DeltaOfDeltaEncoder& encoder, int64_t value) {
    if (!encoder.push(value)) fatal("a delta-of-delta column cannot hold its values");
}

// Keeps the low 32 bits and reinterprets them as signed, so 0xFFFFFFFF becomes -1.
int32_t prop_of(uint64_t position) {
    return static_cast<int32_t>(static_cast<uint32_t>(position));
}

// What the ops write, gathered op by op.
class OpWriter {
public:
    // The registers belong to encode_block, which goes on adding to them after the ops are
    // written. They and the arena are held by reference and must outlive the writer.
    OpWriter(const SharedArena& arena, PeerRegister& peers, KeyRegister& keys,
             PositionRegister& positions)
        : arena_(arena), peers_(peers), keys_(keys), positions_(positions) {}

    // Adds exactly one row per op, even when the op puts nothing into the value stream. Calls must
    // come in counter order, since the rows hold lengths but no counters.
    void write(const Op& op) {
        const auto id = arena_.idx_to_id(op.container);
        if (!id) fatal("an op's container is not in the arena");
        // Containers are numbered by first use: ops on A, B, A get 0, 1, 0. The size is taken
        // before the push, so it is the index the new entry will have.
        const auto [it, inserted] = cid_index_.try_emplace(*id, cids_.size());
        if (inserted) cids_.push_back(*id);
        const auto [prop, value_type] = write_content(op.content, id->container_type());
        op_rows_.push_back({static_cast<uint32_t>(it->second), prop, value_type,
                            static_cast<uint32_t>(op_atom_len(op))});
    }

    const std::vector<ContainerID>& cids() const { return cids_; }
    const std::vector<columnar::OpRow>& op_rows() const { return op_rows_; }
    const std::vector<columnar::DeleteStartRow>& delete_rows() const { return delete_rows_; }
    const Bytes& values() const { return values_; }

private:
    // The two row fields that depend on the content. What prop means varies with the op: a
    // position, a key index, or 0 where nothing is needed.
    struct Written {
        int32_t prop;
        uint8_t value_type;
    };

    // Registers the peer on first use and returns its index, so ids in the value stream take a
    // small number instead of eight bytes. The peer table can therefore be written only after all
    // ops.
    uint64_t peer(PeerID id) { return register_peer_index(peers_, id); }

    Written write_content(const OpContent& content, ContainerType type) {
        return content.visit(
            Overloaded{
                [&](const ListOpContent& list) { return write_list(list, type); },
                [&](const MapSet& set) { return write_map(set, type); },
                [&](const TreeOpRef& tree) { return write_tree(*tree, type); },
                [&](const FutureContent& future) { return write_future(future, type); },
            });
    }

    // One content type serves text, list and movable list, so each case first checks that the
    // container may hold it. Moves and sets need a movable list, text and styles a text container,
    // and deletes suit all three.
    Written write_list(const ListOpContent& list, ContainerType type) {
        const bool text = type == ContainerType::Text;
        const bool movable = type == ContainerType::MovableList;
        const bool values_list = type == ContainerType::List || movable;
        return list.visit(
            Overloaded{
                [&](const L::Insert& insert) -> Written {
                    if (!values_list) {
                        fatal(
                            "assertion failed: matches!(op.container.get_type(), "
                            "ContainerType::List |\n    ContainerType::MovableList)");
                    }
                    // The op holds only a range in the arena. The values are fetched and written
                    // as one list value, which makes the block independent of the arena's layout.
                    auto items = arena_.get_values(insert.slice.start, insert.slice.end);
                    write_nested_value(values_, VornValue::from_list(std::move(items)), keys_);
                    return {prop_of(insert.pos), kNestedValue};
                },
                [&](const L::InsertText& insert) -> Written {
                    if (!text) misfit();
                    if (!is_utf8(insert.slice.bytes())) fatal("the arena's text is not UTF-8");
                    write_len_prefixed_bytes(values_, insert.slice.bytes());
                    return {prop_of(insert.pos), kStrValue};
                },
                [&](const L::Delete& del) -> Written {
                    if (!text && !values_list) misfit();
                    const DeleteSpanWithId& span = del.span;
                    // A delete puts nothing into the value stream. Its position goes into the op
                    // row, and the start id and signed length into a delete row that the decoder's
                    // cursor takes in the same order.
                    delete_rows_.push_back(
                        {peer(span.id_start.peer), span.id_start.counter, span.span.signed_len});
                    return {static_cast<int32_t>(span.span.pos), kDeleteRangeValue};
                },
                [&](const L::Move& move) -> Written {
                    if (!movable) misfit();
                    // The destination travels in the row's property; the stream gets the source
                    // index and then the element's id as peer index and lamport.
                    write_leb128(values_, move.from);
                    write_leb128(values_, peer(move.elem_id.peer));
                    write_leb128(values_, move.elem_id.lamport);
                    return {prop_of(move.to), kElementMoveValue};
                },
                [&](const L::Set& set) -> Written {
                    if (!movable) misfit();
                    write_leb128(values_, peer(set.elem_id.peer));
                    write_leb128(values_, set.elem_id.lamport);
                    write_nested_value(values_, *set.value, keys_);
                    return {0, kElementSetValue};
                },
                [&](const L::StyleStart& style) -> Written {
                    if (!text) misfit();
                    values_.push_back(style.info.data());
                    // The length is stored instead of the end: a style from 5 to 9 writes 4 here
                    // and 5 as the property.
                    write_leb128(values_, style.end - style.start);
                    write_leb128(values_, register_key_index(keys_, style.key));
                    write_nested_value(values_, *style.value, keys_);
                    return {prop_of(style.start), kStyleAnchorValue};
                },
                [&](const L::StyleEnd&) -> Written {
                    // The row's kind alone marks the end of a style, so no value is written.
                    if (!text) misfit();
                    return {0, kNullValue};
                },
            });
    }

    Written write_map(const MapSet& set, ContainerType type) {
        if (type != ContainerType::Map) misfit();
        // The key is registered before the value is looked at, because a deleted entry has to name
        // its key as well.
        const auto prop = static_cast<int32_t>(register_key_index(keys_, set.key));
        // A missing value means the entry is deleted, and the kind byte says so without any bytes
        // in the stream.
        if (!set.value) return {prop, kDeleteEntryValue};
        write_nested_value(values_, *set.value, keys_);
        return {prop, kNestedValue};
    }

    // Every tree op has the same layout: target, position index, a flag, then the parent if the
    // flag is 0. Nothing goes into the property.
    Written write_tree(const TreeOp& op, ContainerType type) {
        if (type != ContainerType::Tree) misfit();
        write_leb128(values_, peer(op.target.peer));
        // The cast keeps the counter to 32 bits, so even a negative one takes at most five LEB128
        // bytes.
        write_leb128(values_, static_cast<uint32_t>(op.target.counter));
        // A delete is written as a move below the deleted root. The position index 0 only fills
        // its field, and the flag 0 says that a parent follows. Looking up that root's peer adds
        // it to the block's peer table.
        if (op.kind == TreeOp::Kind::Delete) {
            const uint64_t deleted_root = peer(kDeletedTreeRoot.peer);
            write_leb128(values_, 0);
            values_.push_back(0);
            write_leb128(values_, deleted_root);
            write_leb128(values_, static_cast<uint32_t>(kDeletedTreeRoot.counter));
            return {0, kTreeMoveValue};
        }
        if (!op.position) fatal("a tree create or move has a position");
        // register_positions has already entered this position, so the call only looks up its
        // index and the sorted order holds.
        write_leb128(values_, register_position_index(positions_, *op.position));
        // 1 stands for a node without a parent, and then no parent fields follow.
        values_.push_back(op.parent ? 0 : 1);
        if (op.parent) {
            write_leb128(values_, peer(op.parent->peer));
            write_leb128(values_, static_cast<uint32_t>(op.parent->counter));
        }
        return {0, kTreeMoveValue};
    }

    Written write_future(const FutureContent& future, ContainerType type) {
        if (const auto* counter = future.get<FutureContent::Counter>()) {
            if (type != ContainerType::Counter) misfit();
            const double v = counter->value;
            // Whole increments take the shorter integer form: 3.0 is written as the integer 3, 0.5
            // as a double. NaN fails the first comparison and infinity the second, so the cast to
            // int64_t gets only values it can hold.
            if (std::trunc(v) == v && std::fabs(v) <= kMaxIntegerIncrement) {
                write_sleb128(values_, static_cast<int64_t>(v));
                return {0, kI64Value};
            }
            write_op_value(values_, OwnedOpValue::F64{v}, keys_);
            return {0, kF64Value};
        }
        // Content of an unknown container type passes through as it is held: its own property, its
        // own value, and a kind byte taken from that value instead of a constant.
        const auto& unknown = *future.get<FutureContent::Unknown>();
        if (!type.is_unknown()) misfit();
        write_op_value(values_, *unknown.value, keys_);
        return {unknown.prop, op_value_type_byte(*unknown.value)};
    }

    const SharedArena& arena_;
    PeerRegister& peers_;
    KeyRegister& keys_;
    PositionRegister& positions_;
    std::vector<ContainerID> cids_;
    // Maps each container to its place in cids_. Both must grow together, as the op rows store
    // that place.
    HashMap<ContainerID, size_t> cid_index_;
    std::vector<columnar::OpRow> op_rows_;
    std::vector<columnar::DeleteStartRow> delete_rows_;
    Bytes values_;
};

// The positions of every tree create and move, in ascending byte order.
void register_positions(const std::vector<Change>& changes, PositionRegister& positions) {
    // The set sorts and drops duplicates, so positions c, a, c give a index 0 and c index 1. This
    // has to run before any op is written; otherwise the indexes would follow first use.
    std::set<FractionalIndex> sorted;
    for (const Change& change : changes) {
        for (const Op& op : change.ops) {
            const auto* tree = op.content.get<TreeOpRef>();
            if (tree && (*tree)->kind != TreeOp::Kind::Delete && (*tree)->position) {
                sorted.insert(*(*tree)->position);
            }
        }
    }
    for (const FractionalIndex& position : sorted)
        register_position_index(positions, position);
}

// Taken from the ops: last op's counter + its length - first op's counter.
Counter change_len(const Change& change) {
    // Without ops there is no front or back to read.
    if (change.ops.empty()) return 0;
    const Op& last = change.ops.back();
    const uint64_t last_len = op_atom_len(last);
    if (last_len > INT32_MAX) fatal("a change's last op is too long for a block");
    // Unsigned arithmetic avoids signed overflow on the way. A first op at 10 and a last op at 15
    // with length 3 give 8.
    return static_cast<Counter>(static_cast<uint32_t>(last.counter) +
                                static_cast<uint32_t>(last_len) -
                                static_cast<uint32_t>(change.ops.front().counter));
}

}  // namespace

// Order matters throughout, because each step may add to the registers: ops first, then container
// rows, then dependencies. A table is encoded only once nothing more can be added to it.
Bytes encode_block(const SharedArena& arena, const std::vector<Change>& changes) {
    if (changes.empty()) fatal("Empty block");
    const PeerID block_peer = changes.front().id.peer;
    PeerRegister peers;
    KeyRegister keys;
    PositionRegister positions;
    // Registered before anything else so that the block's own peer gets index 0.
    register_peer_index(peers, block_peer);
    register_positions(changes, positions);

    OpWriter ops(arena, peers, keys, positions);
    for (const Change& change : changes) {
        for (const Op& op : change.ops)
            ops.write(op);
    }

    // Built after the ops, when the container list is complete, and before the key table is
    // encoded, since the names of root containers are added to the keys here.
    std::vector<ContainerArenaRow> cid_rows;
    cid_rows.reserve(ops.cids().size());
    for (const ContainerID& id : ops.cids()) {
        const uint8_t kind = id.container_type().to_byte();
        if (id.is_root()) {
            // A root is identified by its name, so the last field holds a key index and the peer
            // field is an unused 0. Other containers store peer index and counter.
            cid_rows.push_back(
                {true, kind, 0, static_cast<int32_t>(register_key_index(keys, id.name()))});
        } else {
            cid_rows.push_back({false, kind, register_peer_index(peers, id.peer()), id.counter()});
        }
    }
    const Bytes cids = encode_container_arena(cid_rows);
    const Bytes key_table = encode_key_table(keys.values());
    const Bytes position_table = encode_position_table(positions.values());
    const Bytes op_table = columnar::encode_op_record(ops.op_rows());
    const Bytes delete_table =
        ops.delete_rows().empty() ? Bytes{} : columnar::encode_delete_starts(ops.delete_rows());

    const size_t n = changes.size();
    Bytes change_lengths;
    Bytes messages;
    columnar::DeltaOfDeltaEncoder lamports;
    columnar::DeltaOfDeltaEncoder timestamps;
    columnar::RleEncoder<uint32_t> message_lens;
    columnar::BoolRleEncoder dep_on_self;
    columnar::RleEncoder<uint64_t> dep_lens;
    columnar::RleEncoder<uint64_t> dep_peers;
    columnar::DeltaOfDeltaEncoder dep_counters;
    for (size_t i = 0; i < n; ++i) {
        const Change& change = changes[i];
        // The last change's length and lamport are left out because they follow from the block's
        // totals. With lengths 3 and 4 only 3 is written, and the total 7 gives the 4. With
        // lamports 20 and 30 the lamport span is 30 + 4 - 20 = 14, and 20 + 14 - 4 gives back 30.
        if (i + 1 < n) {
            write_leb128(change_lengths, static_cast<uint32_t>(change_len(change)));
            push_checked(lamports, change.lamport);
        }
        push_checked(timestamps, change.timestamp);
        // Message lengths are needed for every change, including those without a message, so that
        // the decoder can cut up the joined text.
        const size_t message_len = change.message ? change.message->size() : 0;
        message_lens.push(static_cast<uint32_t>(message_len));
        if (change.message)
            messages.insert(messages.end(), change.message->begin(), change.message->end());
        bool on_self = false;
        uint64_t others = 0;
        for (const ID dep : change.deps.ids()) {
            // A dependency on the block's own peer is kept as a flag with no counter, so a reader
            // can restore it only from the change's own place in the block.
            if (dep.peer == block_peer) {
                on_self = true;
                continue;
            }
            // Peers and counters of all changes run together in two flat columns. The count in
            // dep_lens splits them again: 2, 0, 1 means that the third change owns the third
            // entry.
            dep_peers.push(register_peer_index(peers, dep.peer));
            push_checked(dep_counters, static_cast<uint32_t>(dep.counter));
            ++others;
        }
        dep_on_self.push(on_self);
        dep_lens.push(others);
    }

    Bytes header;
    // The peer table is written only here because dependencies may have added peers up to the end
    // of the loop above.
    write_leb128(header, peers.size());
    for (const PeerID peer : peers.values()) {
        // Peer ids are written in full, eight bytes each with the low byte first. Everywhere else
        // in the block they appear as indexes into this table.
        for (int b = 0; b < 8; ++b)
            header.push_back(static_cast<uint8_t>(peer >> (8 * b)));
    }
    header.insert(header.end(), change_lengths.begin(), change_lengths.end());
    // No lengths are written between these streams, so a reader finds each one only by decoding
    // those before it. Neither the order nor the set of streams can change alone.
    for (Bytes stream : {std::move(dep_on_self).finish(), std::move(dep_lens).finish(),
                         std::move(dep_peers).finish(), std::move(dep_counters).finish(),
                         std::move(lamports).finish()}) {
        header.insert(header.end(), stream.begin(), stream.end());
    }
    // The parts must stand in the order in which decode_change_meta reads them: timestamps,
    // message lengths, text.
    Bytes change_meta = std::move(timestamps).finish();
    const Bytes lens = std::move(message_lens).finish();
    change_meta.insert(change_meta.end(), lens.begin(), lens.end());
    change_meta.insert(change_meta.end(), messages.begin(), messages.end());

    const Change& first = changes.front();
    const Change& last = changes.back();
    const Counter last_len = change_len(last);
    // The order of the sections in the block. The list holds pointers to the buffers above, which
    // saves copying them before the final write.
    const std::initializer_list<const Bytes*> sections = {
        &header, &change_meta, &cids, &key_table, &position_table, &op_table, &delete_table,
        &ops.values()};
    // Made to its length at once: a block kept as bytes would hold the growth's spare room.
    constexpr size_t kLeb128Max = 10;
    // An upper bound: ten bytes for each of the five leading numbers and for each section's length
    // prefix, plus the sections themselves. The output therefore never outgrows the reserved room.
    size_t len = 5 * kLeb128Max;
    for (const Bytes* section : sections)
        len += kLeb128Max + section->size();
    Bytes out;
    out.reserve(len);
    // Five numbers lead the block: first counter, counter span, first lamport, lamport span and
    // number of changes. The spans are taken from the first change's start to the last change's
    // end, in 32-bit unsigned arithmetic.
    write_leb128(out, static_cast<uint32_t>(first.id.counter));
    write_leb128(out, static_cast<uint32_t>(last.id.counter) + static_cast<uint32_t>(last_len) -
                          static_cast<uint32_t>(first.id.counter));
    write_leb128(out, first.lamport);
    write_leb128(
        out, static_cast<uint32_t>(last.lamport + static_cast<uint32_t>(last_len) - first.lamport));
    write_leb128(out, n);
    for (const Bytes* section : sections)
        write_len_prefixed_bytes(out, *section);
    return out;
}

}  // namespace vorn
