/*
 * Writes cursors to bytes, reads them back, and builds new ones from a looked-up position. encode
 * and decode go through the same order of anchor, container, side and origin, so a change to one
 * must be mirrored in the other. decode returns the first failure it meets and refuses containers
 * without positions before reading the rest.
 */
#include "vorn/common/cursor.h"

#include "vorn/common/leb128.h"
#include "vorn/common/value_codec.h"

namespace vorn {

namespace {

// Cursors come from other peers: one naming a container that has no positions must not reach
// position resolution, which takes every container to be a sequence.
bool has_positions(ContainerType type) {
    // Unknown kinds pass together with the three sequence kinds.
    switch (type.kind()) {
        case ContainerType::Kind::Map:
        case ContainerType::Kind::Tree:
        case ContainerType::Kind::Counter:
            return false;
        default:
            return true;
    }
}

}  // namespace

void debug_fmt(DebugOut& out, Side side) {
    switch (side) {
        case Side::Left:
            out.write("Left");
            return;
        case Side::Middle:
            out.write("Middle");
            return;
        case Side::Right:
            out.write("Right");
            return;
    }
}

Bytes Cursor::encode() const {
    Bytes out;
    if (id) {
        out.push_back(1);
        write_leb128(out, id->peer);
        // Zigzag keeps small negative counters short: -1 becomes 1, where its plain 32-bit pattern
        // would take five varint bytes.
        write_leb128(out, zigzag_encode32(id->counter));
    } else {
        out.push_back(0);
    }
    encode_container_id_varint(container, out);
    // Side runs from -1 to 1, so the shift gives Left 0, Middle 1 and Right 2 and no negative
    // number reaches the unsigned varint.
    write_leb128(out, static_cast<uint64_t>(static_cast<int8_t>(side) + 1));
    write_leb128(out, origin_pos);
    return out;
}

SerialResult<Cursor> Cursor::decode(ByteSpan bytes) {
    ByteReader in(bytes);
    std::optional<ID> id;
    switch (TRY(in.read_u8())) {
        case 0:
            break;
        case 1: {
            const PeerID peer = TRY(read_leb128_u64(in));
            const Counter counter = zigzag_decode32(TRY(read_leb128_u32(in)));
            id = ID{peer, counter};
            break;
        }
        default:
            return std::unexpected(SerialErrorKind::BadOption);
    }
    ContainerID container = TRY(decode_container_id_varint(in));
    if (!has_positions(container.container_type()))
        return std::unexpected(SerialErrorKind::DeserializeCustom);
    const uint32_t side = TRY(read_leb128_u32(in));
    // Must come before the casts below, which would turn 3 into a Side of 2, a value without an
    // enumerator.
    if (side > 2) return std::unexpected(SerialErrorKind::DeserializeCustom);
    const uint64_t origin_pos = TRY(read_leb128_u64(in));
    return Cursor{id, std::move(container), static_cast<Side>(static_cast<int8_t>(side) - 1),
                  origin_pos};
}

void debug_fmt(DebugOut& out, const Cursor& cursor) {
    DebugStruct(out, "Cursor")
        .field("id", cursor.id)
        .field("container", cursor.container)
        .field("side", cursor.side)
        .field("origin_pos", cursor.origin_pos)
        .finish();
}

// The empty case has to be tested first: with len 0 every position is also past the end, and the
// second test would turn a Left cursor into a Right one. With len 5, pos 9 gives a Right cursor
// whose origin is 5, not 9.
std::optional<Cursor> cursor_at(const ContainerID& container, uint64_t pos, Side side, uint64_t len,
                                std::optional<ID> element) {
    if (len == 0)
        return Cursor{std::nullopt, container, side == Side::Middle ? Side::Left : side, 0};
    if (pos >= len) return Cursor{std::nullopt, container, Side::Right, len};
    if (element) return Cursor{element, container, side, pos};
    return std::nullopt;
}

}  // namespace vorn
