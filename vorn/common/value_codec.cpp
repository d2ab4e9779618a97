/*
 * Turns values into bytes and back. Each value starts with its CodecNumber, followed by a payload
 * that depends on it; lists and maps put a count before their elements. Decoding recurses from
 * decode_value_at through the list and map readers and back, with a depth that grows by one per
 * level, and a failed read ends the whole decode with its error.
 */
#include "vorn/common/value_codec.h"

#include <algorithm>
#include <bit>

#include "vorn/common/leb128.h"

namespace vorn {

namespace {

// These numbers are part of the encoded form, so changing one makes existing bytes unreadable.
// They differ from VornValue::Kind, where Binary is 4 and String 5, so a cast between the two
// would be wrong.
enum CodecNumber : uint8_t {
    kNull = 0,
    kBool = 1,
    kDouble = 2,
    kI64 = 3,
    kString = 4,
    kList = 5,
    kMap = 6,
    kContainer = 7,
    kBinary = 8,
};

// Readers never reserve room for more than about 1 MiB from a count found in the input.
constexpr uint64_t kMaxListReserve = 43'690;
// Caps the reservation, not the map: one with more entries still decodes and grows as they are
// read.
constexpr uint64_t kMaxMapReserve = 21'845;

SerialResult<VornValue> decode_value_at(ByteReader& in, int depth);

SerialResult<std::vector<VornValue>> decode_list_at(ByteReader& in, int depth) {
    const uint64_t count = TRY(read_leb128_u64(in));
    std::vector<VornValue> values;
    // An element takes at least one byte, so a count above the bytes left cannot be met; nothing
    // is reserved and the loop fails when the input runs out. A count of 1,000,000 with enough
    // bytes behind it reserves 43,690.
    if (count <= in.remaining()) values.reserve(std::min(count, kMaxListReserve));
    for (uint64_t i = 0; i < count; ++i)
        values.push_back(TRY(decode_value_at(in, depth + 1)));
    return values;
}

SerialResult<VornValue> decode_map_at(ByteReader& in, int depth) {
    const uint64_t count = TRY(read_leb128_u64(in));
    ValueMap map;
    if (count <= in.remaining()) map.reserve(std::min(count, kMaxMapReserve));
    for (uint64_t i = 0; i < count; ++i) {
        const std::string_view key = TRY(read_len_prefixed_str(in));
        VornValue value = TRY(decode_value_at(in, depth + 1));
        // When a key repeats, the last value wins, so the map may end up smaller than count.
        map.insert_or_assign(std::string(key), std::move(value));
    }
    return VornValue::from_map(std::move(map));
}

SerialResult<VornValue> decode_value_at(ByteReader& in, int depth) {
    // Bounds the recursion, and with it the stack that nested input can use. The outermost value
    // has depth 0, and depth kMaxValueDepth itself is still accepted.
    if (depth > kMaxValueDepth) return std::unexpected(SerialErrorKind::DeserializeCustom);
    const uint32_t number = TRY(read_leb128_u32(in));
    switch (number) {
        case kNull:
            return VornValue::null();
        case kBool: {
            const uint8_t b = TRY(in.read_u8());
            if (b > 1) return std::unexpected(SerialErrorKind::BadBool);
            return VornValue::from_bool(b == 1);
        }
        case kDouble: {
            const ByteSpan bytes = TRY(in.take(8));
            uint64_t bits = 0;
            // The lowest byte comes first in the input, so the loop starts from the last: 00 00 00
            // 00 00 00 F0 3F gives 0x3FF0000000000000, which is 1.0.
            for (int i = 7; i >= 0; --i)
                bits = (bits << 8) | bytes[i];
            return VornValue::from_double(std::bit_cast<double>(bits));
        }
        case kI64:
            // Zigzag keeps small negatives short: -1 is stored as 1, and 1 as 2.
            return VornValue::from_i64(zigzag_decode(TRY(read_leb128_u64(in))));
        case kString:
            return VornValue::from_str(TRY(read_len_prefixed_str(in)));
        case kList:
            return VornValue::from_list(TRY(decode_list_at(in, depth)));
        case kMap:
            return decode_map_at(in, depth);
        case kContainer:
            return VornValue::from_container(TRY(decode_container_id_varint(in)));
        case kBinary: {
            const ByteSpan bytes = TRY(read_len_prefixed_bytes(in));
            return VornValue::from_binary(Bytes(bytes.begin(), bytes.end()));
        }
        default:
            return std::unexpected(SerialErrorKind::DeserializeCustom);
    }
}

void encode_double(double value, Bytes& out) {
    const uint64_t bits = std::bit_cast<uint64_t>(value);
    for (int i = 0; i < 8; ++i)
        out.push_back(static_cast<uint8_t>(bits >> (8 * i)));
}

}  // namespace

// The numbering of ContainerType::Kind must agree with the cases of container_type_from_kind_byte,
// or a known type would come back as another.
uint8_t container_kind_byte(ContainerType type) {
    return type.is_unknown() ? type.unknown_kind() : static_cast<uint8_t>(type.kind());
}

ContainerType container_type_from_kind_byte(uint8_t byte) {
    switch (byte) {
        case 0:
            return ContainerType::Text;
        case 1:
            return ContainerType::Map;
        case 2:
            return ContainerType::List;
        case 3:
            return ContainerType::MovableList;
        case 4:
            return ContainerType::Tree;
        case 5:
            return ContainerType::Counter;
        // An unrecognised byte is kept rather than refused, so container_kind_byte can write the
        // same byte out again.
        default:
            return ContainerType::unknown(byte);
    }
}

void encode_container_id_varint(const ContainerID& id, Bytes& out) {
    if (id.is_root()) {
        out.push_back(0);
        write_len_prefixed_bytes(out, as_bytes(id.name().as_str()));
    } else {
        out.push_back(1);
        write_leb128(out, id.peer());
        write_leb128(out, zigzag_encode32(id.counter()));
    }
    out.push_back(container_kind_byte(id.container_type()));
}

void encode_value(const VornValue& value, Bytes& out) {
    switch (value.kind()) {
        case VornValue::Kind::Null:
            out.push_back(kNull);
            return;
        case VornValue::Kind::Bool:
            out.push_back(kBool);
            out.push_back(value.as_bool() ? 1 : 0);
            return;
        case VornValue::Kind::Double:
            out.push_back(kDouble);
            encode_double(value.as_double(), out);
            return;
        case VornValue::Kind::I64:
            out.push_back(kI64);
            write_leb128(out, zigzag_encode(value.as_i64()));
            return;
        case VornValue::Kind::Binary:
            out.push_back(kBinary);
            write_len_prefixed_bytes(out, value.as_binary());
            return;
        case VornValue::Kind::String:
            out.push_back(kString);
            write_len_prefixed_bytes(out, as_bytes(value.as_string()));
            return;
        case VornValue::Kind::List:
            out.push_back(kList);
            encode_value_seq(value.as_list(), out);
            return;
        case VornValue::Kind::Map:
            out.push_back(kMap);
            write_leb128(out, value.as_map().size());
            // Pairs go out in the map's iteration order, so equal maps may encode to different
            // bytes.
            for (const auto& [key, v] : value.as_map()) {
                write_len_prefixed_bytes(out, as_bytes(key));
                encode_value(v, out);
            }
            return;
        case VornValue::Kind::Container:
            out.push_back(kContainer);
            encode_container_id_varint(value.as_container(), out);
            return;
    }
}

// The same layout as a List without its leading kind number: [Null, true] becomes 02 00 01 01.
void encode_value_seq(std::span<const VornValue> values, Bytes& out) {
    write_leb128(out, values.size());
    for (const VornValue& v : values)
        encode_value(v, out);
}

SerialResult<VornValue> decode_value(ByteReader& in) {
    return decode_value_at(in, 0);
}

// Elements are read at depth 1, as if inside a list at depth 0, so they may nest one level less
// than a value given to decode_value.
SerialResult<std::vector<VornValue>> decode_value_seq(ByteReader& in) {
    return decode_list_at(in, 0);
}

SerialResult<InternalString> read_interned_string(ByteReader& in) {
    return InternalString(TRY(read_len_prefixed_str(in)));
}

// Fields must be read in the order encode_container_id_varint writes them: 01 05 06 01 is peer 5,
// counter 3 (zigzag 6), a Map.
SerialResult<ContainerID> decode_container_id_varint(ByteReader& in) {
    const uint32_t variant = TRY(read_leb128_u32(in));
    if (variant == 0) {
        InternalString name = TRY(read_interned_string(in));
        const uint8_t kind = TRY(in.read_u8());
        return ContainerID::root(std::move(name), container_type_from_kind_byte(kind));
    }
    if (variant == 1) {
        const PeerID peer = TRY(read_leb128_u64(in));
        const Counter counter = zigzag_decode32(TRY(read_leb128_u32(in)));
        const uint8_t kind = TRY(in.read_u8());
        return ContainerID::normal(peer, counter, container_type_from_kind_byte(kind));
    }
    return std::unexpected(SerialErrorKind::DeserializeCustom);
}

}  // namespace vorn
