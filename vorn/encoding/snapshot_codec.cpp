/*
 * Writes and reads the snapshot body, three sections (op log, state, shallow root state) that each
 * follow their own 32-bit little-endian length, and prepares what goes into them. Encoding checks
 * the lengths first, then writes the sections behind a blob header; decoding walks the same order
 * and accepts no bytes left over. An absent state is stored as a one-byte marker, which the size,
 * write and read functions must all treat alike. The remaining helpers export, clone and inspect
 * the stores and containers.
 */
#include "vorn/encoding/snapshot_codec.h"

#include <mutex>
#include <string>
#include <string_view>

#include "vorn/common/fatal.h"
#include "vorn/encoding/blob_header.h"
#include "vorn/kv_store/coding.h"
#include "vorn/state/locked_kv.h"

namespace vorn {

namespace {

// Three lengths of four bytes.
constexpr size_t kLengthFieldsLen = 12;
// First length that no longer fits the four-byte field; 2^32 - 1 is the largest one allowed.
constexpr uint64_t kMaxSectionLen = uint64_t{1} << 32;

// An absent state still takes one byte, the marker written in its place.
size_t state_section_len(const FastSnapshot& snapshot) {
    return snapshot.state ? snapshot.state->size() : 1;
}

// One length-prefixed section; `too_short` when the body holds fewer bytes than its length.
Result<kv::SharedBytes, VornError> read_section(ByteReader& in, const kv::SharedBytes& body,
                                                std::string_view too_short) {
    const Result<uint32_t, kv::Error> len = kv::read_u32_le(in);
    if (!len)
        return std::unexpected(decode_error("decode_snapshot: unexpected end of snapshot bytes"));
    // Taken after the length field was read, so the slice covers the payload only. The reader must
    // run over the bytes of `body` itself, or its positions would not fit the slice.
    const size_t start = in.position();
    if (!in.take(*len)) return std::unexpected(decode_error(too_short));
    return body.slice(start, start + *len);
}

}  // namespace

// Must match what write_fast_snapshot_body appends: an op log of 100 bytes, no state and an empty
// shallow root give 12 + 100 + 1 + 0 = 113.
size_t fast_snapshot_body_len(const FastSnapshot& snapshot) {
    return kLengthFieldsLen + snapshot.oplog.size() + state_section_len(snapshot) +
           snapshot.shallow_root_state.size();
}

Result<void, VornEncodeError> check_fast_snapshot_lengths(const FastSnapshot& snapshot,
                                                          std::source_location where) {
    if (snapshot.oplog.size() >= kMaxSectionLen || state_section_len(snapshot) >= kMaxSectionLen ||
        snapshot.shallow_root_state.size() >= kMaxSectionLen)
        return std::unexpected(encode_error_from_message("snapshot length overflow", where));
    return {};
}

// The lengths must have passed check_fast_snapshot_lengths, because the cast to 32 bits would
// silently cut a longer one and the reader would then split the sections at the wrong places.
void write_fast_snapshot_body(const FastSnapshot& snapshot, Bytes& out) {
    const auto append = [&out](ByteSpan section) {
        kv::put_u32_le(out, static_cast<uint32_t>(section.size()));
        out.insert(out.end(), section.begin(), section.end());
    };
    append(snapshot.oplog);
    if (snapshot.state) {
        append(*snapshot.state);
    } else {
        const uint8_t marker = kNoStateMarker;
        append(ByteSpan(&marker, 1));
    }
    append(snapshot.shallow_root_state);
}

Result<Bytes, VornEncodeError> encode_snapshot_blob(const FastSnapshot& snapshot,
                                                    std::source_location where) {
    TRY(check_fast_snapshot_lengths(snapshot, where));
    return encode_blob_with_header(EncodeMode::SnapshotBody,
                                   kBlobHeaderLen + fast_snapshot_body_len(snapshot),
                                   [&](Bytes& out) -> Result<void, VornEncodeError> {
                                       write_fast_snapshot_body(snapshot, out);
                                       return {};
                                   });
}

// `body` is only a view, so it is copied once and the sections are cut from that copy; the result
// does not depend on the caller's buffer.
Result<FastSnapshot, VornError> read_fast_snapshot_body(ByteSpan body) {
    const kv::SharedBytes copy = kv::SharedBytes::copy_of(body);
    ByteReader in(copy.span());
    FastSnapshot out;
    out.oplog = TRY(read_section(in, copy, "decode_snapshot: invalid oplog bytes length"));
    kv::SharedBytes state =
        TRY(read_section(in, copy, "decode_snapshot: invalid state bytes length"));
    // A single byte equal to the marker reads back as no state; a state of any other size or
    // content, an empty one included, is kept.
    if (!(state.size() == 1 && state[0] == kNoStateMarker)) out.state = std::move(state);
    out.shallow_root_state =
        TRY(read_section(in, copy, "decode_snapshot: invalid shallow root bytes length"));
    if (!in.empty())
        return std::unexpected(decode_error("decode_snapshot: trailing bytes after snapshot"));
    return out;
}

// Builds a new snapshot from the beginning of a blob that may be cut off. Only the op log section
// has to be complete; whatever follows it is ignored, and the new blob is written without a state.
// A short header, another magic or mode, or an incomplete op log gives nullopt.
std::optional<Bytes> snapshot_from_prefix(ByteSpan prefix) {
    constexpr std::string_view magic = "vorn";
    if (prefix.size() < kBlobHeaderLen || as_text(prefix.first(magic.size())) != magic)
        return std::nullopt;
    // The mode is big-endian, unlike the section lengths: bytes 0x01 0x02 would read as 0x0102.
    const auto mode = static_cast<uint16_t>(prefix[20] << 8 | prefix[21]);
    if (mode != static_cast<uint16_t>(EncodeMode::SnapshotBody)) return std::nullopt;
    ByteReader in(prefix.subspan(kBlobHeaderLen));
    const Result<uint32_t, kv::Error> length = kv::read_u32_le(in);
    if (!length) return std::nullopt;
    const SerialResult<ByteSpan> oplog = in.take(*length);
    if (!oplog) return std::nullopt;
    FastSnapshot snapshot;
    snapshot.oplog = kv::SharedBytes::copy_of(*oplog);
    auto blob = encode_snapshot_blob(snapshot);
    if (!blob) return std::nullopt;
    return std::move(*blob);
}

kv::SharedBytes encode_oplog_section(OpLog& oplog) {
    return oplog.change_store().encode_all(oplog.vv(), oplog.frontiers());
}

// The export reads the key-value store alone, so the inner store has to be encoded before it; the
// two calls must keep this order.
kv::SharedBytes encode_state_section(DocState& state) {
    state.store().inner().encode();
    return lock_kv_export_all(state.store().inner().kv());
}

// The mutex is held for the whole clone, so no writer that takes it can change the store halfway.
kv::SharedKvStore clone_kv_store_locked(const kv::SharedKvStore& store) {
    std::lock_guard lock(store->mutex);
    return store->store->clone_store();
}

// Repeated containers collapse into one key, and the set keeps the keys sorted. Each index must be
// registered in `arena`; one that is not ends in fatal.
std::set<kv::SharedBytes> container_key_set(const SharedArena& arena,
                                            std::span<const ContainerIdx> containers) {
    std::set<kv::SharedBytes> keys;
    for (ContainerIdx idx : containers) {
        std::optional<ContainerID> id = arena.idx_to_id(idx);
        if (!id) fatal("called `Option::unwrap()` on a `None` value");
        keys.insert(kv::SharedBytes(id->to_bytes()));
    }
    return keys;
}

bool has_unknown_container(std::span<const ContainerIdx> containers) {
    // Kind codes from 6 on, in the bits above the slot, are the unknown kinds.
    constexpr uint32_t kFirstUnknownKind = 0x30000000;
    // The kind lies above the slot, so one comparison of the whole number is enough: 0x30000000 is
    // 6 << 27, and kind 5 with the highest slot, 0x2FFFFFFF, is still below it.
    for (ContainerIdx idx : containers) {
        if (idx.to_u32() >= kFirstUnknownKind) return true;
    }
    return false;
}

}  // namespace vorn
