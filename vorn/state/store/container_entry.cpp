/*
 * Reads and writes a container's stored entry in stages: a short header, the value part and then
 * the state part. Offsets link the stages, as the header decoder tells where the value starts and
 * the value decoder where the state starts. The decoded value is passed on to the state decoder,
 * which builds on it. Malformed bytes come back as a decode error, while misuse by the caller,
 * such as a wrong value for a text, map or counter, is fatal.
 */
#include "vorn/state/store/container_entry.h"

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "vorn/common/fatal.h"
#include "vorn/common/leb128.h"
#include "vorn/common/overloaded.h"
#include "vorn/common/value_codec.h"
#include "vorn/state/list/list_state_codec.h"
#include "vorn/state/map/map_state_codec.h"
#include "vorn/state/movable_list/movable_list_state_codec.h"
#include "vorn/state/richtext/richtext_state_codec.h"
#include "vorn/state/tree/tree_state_codec.h"

namespace vorn {

namespace {

std::unexpected<VornError> decode_error(const char* text) {
    return std::unexpected<VornError>(VornError::DecodeError{text});
}

// The number of bytes of `word` whose bit 7 is set, the other bits clear.
uint64_t high_bits(uint64_t word) {
    // The shift leaves 0 or 1 in each byte, and the multiplication adds all eight into the top
    // byte, which the last shift brings down. The sum is at most 8, so it cannot overflow a byte:
    // three marked bytes give 3.
    return ((word >> 7) * 0x0101010101010101ULL) >> 56;
}

// Over checked UTF-8, a character is a byte that does not continue one, and a character of
// four bytes, which starts with a byte of 0xF0 or more, is two UTF-16 units.
CachedValue::Text text_value(VornValue text) {
    const std::string_view bytes = text.as_string();
    constexpr uint64_t kHighBits = 0x8080808080808080ULL;
    uint64_t continuing = 0;
    uint64_t four_byte_starts = 0;
    size_t i = 0;
    // Eight bytes at a time: each byte's own bits 7 to 4 are brought under its bit 7.
    for (; bytes.size() - i >= 8; i += 8) {
        uint64_t word;
        std::memcpy(&word, bytes.data() + i, 8);
        // Bit 7 set with bit 6 clear marks a continuing byte. Bits that a shift carries over from
        // the neighbouring byte land in the low bits, where the mask drops them.
        continuing += high_bits(word & ~(word << 1) & kHighBits);
        four_byte_starts += high_bits(word & (word << 1) & (word << 2) & (word << 3) & kHighBits);
    }
    for (; i < bytes.size(); ++i) {
        const auto byte = static_cast<uint8_t>(bytes[i]);
        continuing += (byte & 0xC0) == 0x80;
        four_byte_starts += byte >= 0xF0;
    }
    CachedValue::Text out;
    // For a text of a one-, a two- and a four-byte character, 7 bytes hold 1 + 3 = 4 continuing
    // ones: 7 - 4 = 3 code points, and one four-byte start makes 3 + 1 = 4 UTF-16 units.
    out.unicode_len = bytes.size() - continuing;
    out.utf16_len = out.unicode_len + four_byte_starts;
    out.text = std::move(text);
    return out;
}

// count | (key, value)...; a key that comes again replaces the earlier value.
SerialResult<CachedValue::Map> read_map_value(ByteReader& in) {
    CachedValue::Map out;
    const uint64_t count = TRY(read_leb128_u64(in));
    // `count` comes from the entry itself, so nothing is reserved by it; a count larger than the
    // data ends at the first failed read.
    for (uint64_t i = 0; i < count; ++i) {
        const std::string_view key = TRY(read_len_prefixed_str(in));
        VornValue value = TRY(decode_value(in));
        out.entries.insert_or_assign(std::string(key), std::move(value));
    }
    return out;
}

}  // namespace

Result<EntryHeader, VornError> decode_entry_header(ByteSpan entry) {
    constexpr const char* kFailed = "Decode container state failed";
    ByteReader in(entry);
    const auto kind = in.read_u8();
    if (!kind) return decode_error(kFailed);
    const auto depth = read_leb128_u64(in);
    if (!depth) return decode_error(kFailed);
    const auto flag = in.read_u8();
    if (!flag || *flag > 1) return decode_error(kFailed);
    EntryHeader header;
    if (*flag == 1) {
        auto parent = decode_container_id_varint(in);
        if (!parent) return decode_error(kFailed);
        header.parent = std::move(*parent);
    }
    header.depth = *depth;
    // The reader now stands just past the parent, or past the flag when there is none: a root with
    // depth 1 takes one byte each for kind, depth and flag, so its value part starts at 3.
    header.value_offset = in.position();
    header.kind = ContainerType::from_byte(*kind);
    return header;
}

// Appends the fields in the order decode_entry_header reads them, so the two must change together;
// `out` is not cleared first.
void encode_entry_header(ContainerType kind, uint64_t depth,
                         const std::optional<ContainerID>& parent, Bytes& out) {
    out.push_back(kind.to_byte());
    write_leb128(out, depth);
    out.push_back(parent ? 1 : 0);
    if (parent) encode_container_id_varint(*parent, out);
}

Result<DecodedValuePart, VornError> decode_value_part(ContainerType kind, ByteSpan entry,
                                                      size_t value_offset) {
    if (value_offset > entry.size()) fatal("an entry's value part starts past its end");
    const ByteSpan bytes = entry.subspan(value_offset);
    // Each decoder gives back the bytes it left unread, which must be a tail of `entry`. Their
    // length fixes the state's start: with 20 bytes in the entry and 12 left, the state starts at
    // 8.
    const auto done = [&](CachedValue value, ByteSpan rest) {
        return DecodedValuePart{std::move(value), entry.size() - rest.size()};
    };
    switch (kind.kind()) {
        case ContainerType::Kind::Text: {
            auto text = TRY(richtext::decode_text_value(bytes));
            return done(text_value(std::move(text.text)), text.rest);
        }
        case ContainerType::Kind::Map: {
            ByteReader in(bytes);
            auto map = read_map_value(in);
            if (!map) return decode_error("Decode map value failed");
            return done(std::move(*map), in.rest());
        }
        case ContainerType::Kind::List: {
            auto list = TRY(decode_list_value_items(bytes));
            return done(CachedValue::Plain{std::move(list.list)}, list.rest);
        }
        case ContainerType::Kind::MovableList: {
            auto list = TRY(decode_movable_list_value(bytes));
            return done(CachedValue::Plain{std::move(list.list)}, list.rest);
        }
        case ContainerType::Kind::Counter: {
            const double value = TRY(decode_counter_value(bytes));
            // An empty rest puts the state's start at the end of the entry, so a counter's state
            // part is empty.
            return done(CachedValue::Plain{VornValue::from_double(value)}, {});
        }
        case ContainerType::Kind::Unknown:
            // No byte is consumed, so the state part starts where the value part would.
            return done(CachedValue::Plain{VornValue::null()}, bytes);
        case ContainerType::Kind::Tree:
            break;
    }
    fatal("a tree's value part is its whole state");
}

Result<ContainerState, VornError> decode_state_part(
    ContainerType kind, const CachedValue& value, ByteSpan state_part, ContainerIdx idx,
    const std::shared_ptr<StyleConfigCell>& text_styles) {
    switch (kind.kind()) {
        case ContainerType::Kind::Text: {
            const auto* text = value.get<CachedValue::Text>();
            // decode_value_part gives a text a string, so anything else means that value and kind
            // do not belong together, a caller's mistake rather than bad data.
            if (!text || text->text.kind() != VornValue::Kind::String) {
                fatal("decoded text value should be a string");
            }
            auto lazy = TRY(richtext::decode_richtext_state(text->text, state_part));
            // The loader is moved from `lazy` into the returned state, so `lazy` must not be used
            // after that.
            richtext::RichtextStateLoader* loader = lazy.loader();
            if (!loader) fatal("a decoded rich-text state is unbuilt");
            return ContainerState(RichtextState(idx, text_styles, std::move(*loader)));
        }
        case ContainerType::Kind::Map: {
            const auto* cached = value.get<CachedValue::Map>();
            if (!cached) fatal("a map state is decoded with a map value");
            MapState map = TRY(decode_map_state(idx, cached->entries, state_part));
            // A key listed both live and deleted would read one way before the state is
            // decoded and another way after.
            if (map.live_count() != cached->entries.size()) {
                return decode_error("Decode map state failed");
            }
            return ContainerState(std::move(map));
        }
        case ContainerType::Kind::List:
            return ContainerState(TRY(decode_list_state(value.value_readonly(), state_part, idx)));
        case ContainerType::Kind::MovableList:
            return ContainerState(
                TRY(decode_movable_list_state(idx, value.value_readonly(), state_part)));
        case ContainerType::Kind::Counter: {
            const auto* plain = value.get<CachedValue::Plain>();
            if (!plain || plain->value.kind() != VornValue::Kind::Double) {
                fatal("decoded counter value should be a double");
            }
            return ContainerState(
                TRY(decode_counter_state(idx, plain->value.as_double(), state_part)));
        }
        case ContainerType::Kind::Unknown:
            return ContainerState(UnknownState(idx));
        case ContainerType::Kind::Tree:
            break;
    }
    fatal("a tree's state part is decoded with its value");
}

void encode_state_parts(const ContainerState& state, Bytes& out) {
    std::visit(
        Overloaded{
            [&](const std::unique_ptr<ListState>& s) { encode_list_state(*s, out); },
            [&](const std::unique_ptr<MovableListState>& s) { encode_movable_list_state(*s, out); },
            [&](const ContainerState::Held<MapState>& s) {
                // Live keys in key order, then what only the state part holds.
                write_leb128(out, s->live_count());
                for (const MapEntry& entry : s->entries()) {
                    // The count written above must equal the number of entries that pass this
                    // test. With one pair more or less, the reader would take state bytes for a
                    // pair, or a pair for state bytes.
                    if (!entry.value.value) continue;
                    write_len_prefixed_bytes(out, as_bytes(entry.key.as_str()));
                    encode_value(*entry.value.value, out);
                }
                s->encode_snapshot(out);
            },
            [&](const std::unique_ptr<RichtextState>& s) {
                richtext::encode_richtext_state(s->inner(), out);
            },
            [&](const std::unique_ptr<TreeState>& s) {
                const Bytes tree = encode_tree_state(*s);
                out.insert(out.end(), tree.begin(), tree.end());
            },
            [&](const std::unique_ptr<CounterState>& s) { encode_counter_state(*s, out); },
            [](const UnknownState&) {},
        },
        state.variant());
}

}  // namespace vorn
