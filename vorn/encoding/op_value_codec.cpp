/*
 * Reads and writes the payloads in a block's values section. read_op_value and write_op_value
 * mirror each other field by field, so a change of order or width in one needs the same change in
 * the other. Both hand structured payloads to the nested value form, whose bytes each start with a
 * kind tag and whose map keys are indexes into the block's key table. Container IDs are not stored
 * whole: the reader rebuilds them from the op's ID, so it must be given the ID of the op that owns
 * the value.
 */
#include "vorn/encoding/op_value_codec.h"
#include "vorn/encoding/block_errors.h"

#include <algorithm>
#include <bit>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "vorn/common/container_idx.h"
#include "vorn/common/leb128.h"
#include "vorn/common/overloaded.h"

namespace vorn {

namespace {

// Tags of the nested form, separate from OpValueKind: 0 to 6 agree with it, but 7 is a list here
// and a container index there.
enum NestedKind : uint8_t {
    kNull = 0,
    kTrue = 1,
    kFalse = 2,
    kI64 = 3,
    kDouble = 4,
    kString = 5,
    kBinary = 6,
    kList = 7,
    kMap = 8,
    kContainer = 9,
};

// Room reserved for a collection before its entries are read, whatever count it announces:
// each entry takes at least one byte, and deep nesting must not multiply the reservation.
constexpr uint64_t kReserveCap = 4096;

// The kind of read error is dropped: a short input and a bad varint both surface as corruption of
// the block.
template <class T>
Result<T, VornError> lift(SerialResult<T> result) {
    if (!result) return corrupt();
    return std::move(*result);
}

// Most significant byte first, so 1.0 is 3F F0 followed by six zero bytes. The bit pattern is
// kept, including that of a NaN or of -0.0.
void write_f64_be(Bytes& out, double value) {
    const auto bits = std::bit_cast<uint64_t>(value);
    for (int shift = 56; shift >= 0; shift -= 8)
        out.push_back(static_cast<uint8_t>(bits >> shift));
}

// Each byte pushes the earlier ones up by eight bits, which undoes write_f64_be. Fewer than eight
// bytes left is an error.
Result<double, VornError> read_f64_be(ByteReader& in) {
    const ByteSpan bytes = TRY(lift(in.take(8)));
    uint64_t bits = 0;
    for (const uint8_t byte : bytes)
        bits = (bits << 8) | byte;
    return std::bit_cast<double>(bits);
}

Result<ByteSpan, VornError> read_bytes(ByteReader& in) {
    return lift(read_len_prefixed_bytes(in));
}

// The view points into the reader's input, so it must not outlive those bytes. UTF-8 is checked
// before the bytes are handed on as text.
Result<std::string_view, VornError> read_text(ByteReader& in) {
    const ByteSpan bytes = TRY(read_bytes(in));
    if (!is_utf8(bytes)) return corrupt();
    return as_text(bytes);
}

// Reads a full 64-bit varint and keeps its low 32 bits: 4294967301 gives 5. Callers that need a
// signed counter cast the result, so 4294967295 gives -1.
Result<uint32_t, VornError> read_u32_cut(ByteReader& in) {
    return static_cast<uint32_t>(TRY(read_uleb128_value(in)));
}

// An index equal to the table's size is already refused.
Result<InternalString, VornError> key_at(std::span<const InternalString> keys, uint64_t index) {
    if (index >= keys.size()) return corrupt();
    return keys[index];
}

// The delta is cut to 2^31 before it becomes signed, so the 64-bit sum cannot overflow. The sum
// then stops at the Counter maximum instead of wrapping: a counter 2 below it plus 5 gives the
// maximum.
Counter saturating_add(Counter counter, uint64_t delta) {
    const int64_t sum =
        int64_t{counter} + static_cast<int64_t>(std::min<uint64_t>(delta, 1u << 31));
    return static_cast<Counter>(std::min<int64_t>(sum, std::numeric_limits<Counter>::max()));
}

// A list or map whose entries are being read.
struct OpenCollection {
    bool is_map = false;
    // Entries still to be read, the current one included. It is above zero for a collection
    // waiting on the stack, since an empty one is finished without being pushed.
    uint64_t remaining = 0;
    std::vector<VornValue> list;
    ValueMap map;
    std::string key;  // a map's: the key of the entry being read
};

}  // namespace

// Writes seven bits at a time, lowest first, until the rest fits in -64..63, where bit 6 of the
// last byte can serve as the sign. 63 is 3F, but 64 needs C0 00, as 40 alone would read as -64.
void write_sleb128(Bytes& out, int64_t value) {
    while (value < -64 || value > 63) {
        out.push_back(static_cast<uint8_t>(value & 0x7F) | 0x80);
        value >>= 7;
    }
    out.push_back(static_cast<uint8_t>(value & 0x7F));
}

// Nine bytes supply 63 bits, so a tenth is read only when all nine have their top bit set. Values
// gather in an unsigned number to keep the shifts well defined.
SerialResult<int64_t> read_sleb128(ByteReader& in) {
    uint64_t value = 0;
    for (int i = 0; i < 9; ++i) {
        const uint8_t byte = TRY(in.read_u8());
        value |= static_cast<uint64_t>(byte & 0x7F) << (7 * i);
        if ((byte & 0x80) == 0) {
            const int bits = 7 * (i + 1);
            // Bit 6 of the last byte is the sign and is spread over all higher bits: a lone 7F
            // gives -1. `bits` is at most 63 here, so the shift stays below the width of the type.
            if ((byte & 0x40) != 0) value |= ~uint64_t{0} << bits;
            return static_cast<int64_t>(value);
        }
    }
    // The tenth byte holds only bit 63, which is also the sign.
    const uint8_t last = TRY(in.read_u8());
    // The lowest int64 is nine bytes of 80 and then 7F. A tenth byte other than 7F or 00 would
    // carry bits that do not fit, or disagree with the sign.
    if (last == 0x7F) return static_cast<int64_t>(value | (uint64_t{1} << 63));
    if (last == 0x00) return static_cast<int64_t>(value);
    return std::unexpected(SerialErrorKind::BadVarint);
}

Result<uint64_t, VornError> read_uleb128_value(ByteReader& in) {
    return lift(read_leb128_u64(in));
}

// Read without recursion: open lists and maps wait on a stack of their own.
Result<VornValue, VornError> read_nested_value(ByteReader& in, std::span<const InternalString> keys,
                                               ID op_id) {
    // Innermost collection last. For 07 02 01 07 00, the first two bytes open a list of two, 01
    // adds true, and 07 00 is an empty list that completes the outer one.
    std::vector<OpenCollection> stack;
    while (true) {
        // In a map each entry's key index comes before its value. The key is stored with the
        // collection because the value may itself be a collection that takes many turns to finish.
        if (!stack.empty() && stack.back().is_map) {
            const uint64_t key_index = TRY(read_uleb128_value(in));
            stack.back().key = TRY(key_at(keys, key_index)).str();
        }
        // Stays empty when this turn only opens a collection; the closing loop below is then
        // skipped and the next turn reads its first entry.
        std::optional<VornValue> done;
        const uint8_t kind = TRY(lift(in.read_u8()));
        switch (kind) {
            case kNull:
                done = VornValue::null();
                break;
            case kTrue:
            case kFalse:
                done = VornValue::from_bool(kind == kTrue);
                break;
            case kI64:
                done = VornValue::from_i64(TRY(lift(read_sleb128(in))));
                break;
            case kDouble:
                done = VornValue::from_double(TRY(read_f64_be(in)));
                break;
            case kString:
                done = VornValue::from_str(TRY(read_text(in)));
                break;
            case kBinary: {
                const ByteSpan bytes = TRY(read_bytes(in));
                done = VornValue::from_binary(Bytes(bytes.begin(), bytes.end()));
                break;
            }
            case kList:
            case kMap: {
                const uint64_t count = TRY(read_uleb128_value(in));
                // The announced count is limited before anything is reserved for it.
                if (count > kMaxNestedCount) return corrupt();
                // An empty collection is complete at once. Pushing it would make the reader expect
                // an entry, and the decrement of `remaining` would wrap below zero. It also takes
                // no part in the depth limit.
                if (count == 0) {
                    done = kind == kList ? VornValue::from_list({}) : VornValue::from_map({});
                    break;
                }
                if (stack.size() == kMaxNestedDepth) return corrupt();
                OpenCollection open;
                open.is_map = kind == kMap;
                open.remaining = count;
                // A count of 1000 with 50 bytes left reserves 50.
                const uint64_t room = std::min({count, uint64_t{in.remaining()}, kReserveCap});
                if (open.is_map) {
                    open.map.reserve(room);
                } else {
                    open.list.reserve(room);
                }
                stack.push_back(std::move(open));
                break;
            }
            case kContainer: {
                // Only the container's type is in the bytes; peer and counter are derived from the
                // op.
                const auto type = ContainerType::from_byte(TRY(lift(in.read_u8())));
                // Kinds a container index cannot keep are refused as the block's table does.
                if (!ContainerIdx::keeps_kind(type)) return corrupt();
                Counter counter = op_id.counter;
                // Elements of the op's own top-level list were created one counter apart.
                if (stack.size() == 1 && !stack.front().is_map) {
                    // With the op at counter 10 and two elements already in the list, the
                    // container gets counter 12. Containers nested deeper, inside a map or
                    // standing alone keep the op's own counter.
                    counter = saturating_add(counter, stack.front().list.size());
                }
                done = VornValue::from_container(ContainerID::normal(op_id.peer, counter, type));
                break;
            }
            default:
                return corrupt();
        }
        // A finished value goes into the innermost open collection. If that was its last entry,
        // the collection becomes the finished value and goes one level up, so a single byte can
        // close several levels.
        while (done) {
            if (stack.empty()) return std::move(*done);
            OpenCollection& top = stack.back();
            if (top.is_map) {
                // A repeated key keeps the later value, and both entries count towards
                // `remaining`. The moved-from key is set again before the next entry.
                top.map.insert_or_assign(std::move(top.key), std::move(*done));
            } else {
                top.list.push_back(std::move(*done));
            }
            done.reset();
            if (--top.remaining == 0) {
                // `top` refers to the stack's last element, so its contents must be moved out
                // before the pop.
                done = top.is_map ? VornValue::from_map(std::move(top.map))
                                  : VornValue::from_list(std::move(top.list));
                stack.pop_back();
            }
        }
    }
}

// Consumes exactly the payload of one value; kinds without a payload consume nothing. Texts,
// binaries and unknown payloads in the result borrow from the input, while nested values own their
// data.
Result<OpValue, VornError> read_op_value(ByteReader& in, OpValueKindCode kind,
                                         std::span<const InternalString> keys, ID op_id) {
    using V = OpValue;
    switch (kind.kind) {
        case OpValueKind::Null:
            return V::Null{};
        case OpValueKind::True:
            return V::True{};
        case OpValueKind::False:
            return V::False{};
        case OpValueKind::I64:
            return V::I64{TRY(lift(read_sleb128(in)))};
        case OpValueKind::F64:
            return V::F64{TRY(read_f64_be(in))};
        case OpValueKind::Str:
            return V::Str{TRY(read_text(in))};
        case OpValueKind::Binary:
            return V::Binary{TRY(read_bytes(in))};
        case OpValueKind::ContainerIdx:
            return V::ContainerIdx{TRY(read_uleb128_value(in))};
        case OpValueKind::DeleteEntry:
            return V::DeleteEntry{};
        case OpValueKind::DeleteRange:
            return V::DeleteRange{};
        case OpValueKind::I32:
            return V::I32{static_cast<int32_t>(TRY(lift(read_sleb128(in))))};
        case OpValueKind::Nested:
            return V::Nested{TRY(read_nested_value(in, keys, op_id))};
        case OpValueKind::StyleAnchor: {
            V::StyleAnchor anchor;
            anchor.info = TRY(lift(in.read_u8()));
            anchor.len = TRY(read_u32_cut(in));
            const uint64_t key_index = TRY(read_uleb128_value(in));
            anchor.key = TRY(key_at(keys, key_index));
            anchor.value = TRY(read_nested_value(in, keys, op_id));
            return anchor;
        }
        case OpValueKind::IndexedMove: {
            V::IndexedMove move;
            move.first = TRY(read_uleb128_value(in));
            const uint8_t flag = TRY(lift(in.read_u8()));
            move.second = TRY(read_uleb128_value(in));
            // The flag stands before `second`, but it tells whether `third` follows: zero means
            // present.
            if (flag == 0) move.third = TRY(read_uleb128_value(in));
            return move;
        }
        case OpValueKind::ElementMove: {
            V::ElementMove move;
            move.from = TRY(read_uleb128_value(in));
            move.peer_idx = TRY(read_uleb128_value(in));
            move.lamport = TRY(read_uleb128_value(in));
            return move;
        }
        case OpValueKind::ElementSet: {
            V::ElementSet set;
            set.peer_idx = TRY(read_uleb128_value(in));
            set.lamport = TRY(read_u32_cut(in));
            set.value = TRY(read_nested_value(in, keys, op_id));
            return set;
        }
        case OpValueKind::TreeMovePeer: {
            V::TreeMovePeer tree;
            tree.target_peer_idx = TRY(read_uleb128_value(in));
            tree.target_counter = static_cast<int32_t>(TRY(read_u32_cut(in)));
            tree.position_idx = TRY(read_uleb128_value(in));
            const uint8_t no_parent = TRY(lift(in.read_u8()));
            // The flag is inverted: zero means that a parent follows, nonzero that the payload
            // ends here.
            if (no_parent == 0) {
                V::TreeParent parent;
                parent.peer_idx = TRY(read_uleb128_value(in));
                parent.counter = static_cast<int32_t>(TRY(read_u32_cut(in)));
                tree.parent = parent;
            }
            return tree;
        }
        case OpValueKind::Unknown:
            // The payload carries its own length, so a kind without a known layout can be stepped
            // over and the next value read from the right place.
            return V::Unknown{kind.code, TRY(read_bytes(in))};
    }
    return corrupt();
}

// Calls itself for each entry of a list or map and returns the number of bytes added to `out`,
// nested entries included. Map keys go through the register as they are met, so its indexes must
// be the ones the reader's key table uses.
size_t write_nested_value(Bytes& out, const VornValue& value, KeyRegister& keys) {
    const size_t start = out.size();
    std::visit(Overloaded{
                   [&](const Null&) { out.push_back(kNull); },
                   [&](bool b) { out.push_back(b ? kTrue : kFalse); },
                   [&](double d) {
                       out.push_back(kDouble);
                       write_f64_be(out, d);
                   },
                   [&](int64_t i) {
                       out.push_back(kI64);
                       write_sleb128(out, i);
                   },
                   [&](const VornBinaryValue& bin) {
                       out.push_back(kBinary);
                       write_len_prefixed_bytes(out, *bin.data);
                   },
                   [&](const VornStringValue& str) {
                       out.push_back(kString);
                       write_len_prefixed_bytes(out, as_bytes(str.data.view()));
                   },
                   [&](const VornListValue& list) {
                       out.push_back(kList);
                       write_leb128(out, list.data->size());
                       for (const VornValue& item : *list.data)
                           write_nested_value(out, item, keys);
                   },
                   [&](const VornMapValue& map) {
                       out.push_back(kMap);
                       write_leb128(out, map.data->size());
                       for (const auto& [key, item] : *map.data) {
                           write_leb128(out, register_key_index(keys, InternalString(key)));
                           write_nested_value(out, item, keys);
                       }
                   },
                   [&](const ContainerID& id) {
                       // Peer and counter are left out, so the ID must be the one that
                       // read_nested_value derives from the op's ID and the place in the list.
                       out.push_back(kContainer);
                       out.push_back(id.container_type().to_byte());
                   },
               },
               value.variant());
    return out.size() - start;
}

// Writes the payload alone. The kind, and the code of an Unknown, belong to the type byte from
// op_value_type_byte, which is why the kinds without data write nothing.
void write_op_value(Bytes& out, const OwnedOpValue& value, KeyRegister& keys) {
    using V = OwnedOpValue;
    std::visit(Overloaded{
                   [](const V::Null&) {},
                   [](const V::True&) {},
                   [](const V::False&) {},
                   [](const V::DeleteEntry&) {},
                   [](const V::DeleteRange&) {},
                   [&](const V::I64& i) { write_sleb128(out, i.value); },
                   [&](const V::F64& f) { write_f64_be(out, f.value); },
                   [&](const V::Str& str) { write_len_prefixed_bytes(out, as_bytes(str.text)); },
                   [&](const V::Binary& bin) { write_len_prefixed_bytes(out, bin.bytes); },
                   [&](const V::ContainerIdx& idx) { write_leb128(out, idx.index); },
                   [&](const V::I32& i) { write_sleb128(out, i.value); },
                   [&](const V::Nested& nested) { write_nested_value(out, nested.value, keys); },
                   [&](const V::StyleAnchor& anchor) {
                       out.push_back(anchor.info);
                       write_leb128(out, anchor.len);
                       // The key is registered before the nested value is written, so it takes its
                       // index ahead of new keys inside that value.
                       write_leb128(out, register_key_index(keys, anchor.key));
                       write_nested_value(out, anchor.value, keys);
                   },
                   [&](const V::IndexedMove& move) {
                       write_leb128(out, move.first);
                       // Zero announces `third`, matching the test in read_op_value.
                       out.push_back(move.third ? 0 : 1);
                       write_leb128(out, move.second);
                       if (move.third) write_leb128(out, *move.third);
                   },
                   [&](const V::ElementMove& move) {
                       write_leb128(out, move.from);
                       write_leb128(out, move.peer_idx);
                       write_leb128(out, move.lamport);
                   },
                   [&](const V::ElementSet& set) {
                       write_leb128(out, set.peer_idx);
                       write_leb128(out, set.lamport);
                       write_nested_value(out, set.value, keys);
                   },
                   [&](const V::TreeMovePeer& tree) {
                       write_leb128(out, tree.target_peer_idx);
                       // Cast to 32 bits first, -1 becomes 4294967295 and takes five bytes; the
                       // reader casts it back to -1.
                       write_leb128(out, static_cast<uint32_t>(tree.target_counter));
                       write_leb128(out, tree.position_idx);
                       // One means no parent, and nothing more is written.
                       out.push_back(tree.parent ? 0 : 1);
                       if (tree.parent) {
                           write_leb128(out, tree.parent->peer_idx);
                           write_leb128(out, static_cast<uint32_t>(tree.parent->counter));
                       }
                   },
                   [&](const V::Unknown& unknown) { write_len_prefixed_bytes(out, unknown.bytes); },
               },
               value.variant());
}

}  // namespace vorn
