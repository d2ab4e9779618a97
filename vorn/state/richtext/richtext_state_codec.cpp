/*
 * Turns a text container's state into bytes and back. Decoding takes two calls: the first splits
 * off the text, and the second gets that text and the remaining bytes. The second walks the span
 * rows in order with a read position in the text and another in the marks, and pushes an element
 * to the loader for each row that passes its checks. Encoding walks the elements once, collecting
 * rows and marks while the peer and key registers fill, and writes the tables afterwards.
 */
#include "vorn/state/richtext/richtext_state_codec.h"

#include <cstring>
#include <limits>

#include <fmt/format.h>

#include "vorn/columnar/records.h"
#include "vorn/common/fatal.h"
#include "vorn/common/leb128.h"
#include "vorn/encoding/value_register.h"
#include "vorn/state/peer_table.h"

namespace vorn::richtext {

namespace {

constexpr std::string_view kContext = "Decode richtext state failed";

std::unexpected<VornError> failure(std::string_view what) {
    return std::unexpected(
        VornError(VornError::DecodeError{fmt::format("{}: {}", kContext, what)}));
}

// The byte offset `n` characters after `from`, or none when the text ends first.
std::optional<size_t> skip_chars(std::string_view text, size_t from, uint64_t n) {
    // Relies on valid UTF-8, since the first byte of a character alone decides the step. In "aé",
    // two characters from 0 move 0, 1, 3; a third finds the end and gives none.
    size_t at = from;
    for (uint64_t i = 0; i < n; ++i) {
        if (at >= text.size()) return std::nullopt;
        at += utf8_char_width(static_cast<uint8_t>(text[at]));
    }
    return at;
}

}  // namespace

Result<DecodedTextValue, VornError> decode_text_value(ByteSpan bytes) {
    ByteReader in(bytes);
    const auto text = read_len_prefixed_str(in);
    if (!text) return std::unexpected(VornError::DecodeError{"Decode list value failed"});
    return DecodedTextValue{VornValue::from_str(*text), in.rest()};
}

Result<LazyRichtextState, VornError> decode_richtext_state(const VornValue& value,
                                                           ByteSpan state_part) {
    ByteReader in(state_part);
    // Must come first: it moves the reader to where the columnar record starts, and the rows name
    // peers by index into this table.
    const std::vector<PeerID> peers = TRY(decode_peer_table(in, kContext));
    // skip_chars trusts lead bytes, so malformed text has to be refused before any row is
    // measured.
    if (value.kind() != VornValue::Kind::String || !is_utf8(as_bytes(value.as_string()))) {
        return failure("value is not a string");
    }
    const std::string_view text = value.as_string();
    const TextBlockRef shared = TextBlock::made(text.size());
    // memcpy must not be given a null pointer even for zero bytes, so empty text skips it.
    if (!text.empty()) std::memcpy(shared->data(), text.data(), text.size());

    const auto record = columnar::decode_richtext_record(in.rest());
    if (!record) {
        return failure(
            fmt::format("invalid spans: {}", columnar::ColumnarError(record.error()).message()));
    }
    RichtextStateLoader loader;
    loader.reserve(record->spans.size());
    // Ops whose Start was read and whose End was not, by op id. Both anchors of a style share the
    // one op.
    HashMap<ID, StyleOpRef> open;
    size_t next_mark = 0;
    size_t read = 0;
    for (const columnar::TextSpanRow& row : record->spans) {
        if (row.peer_index >= peers.size()) return failure("peer index out of range");
        const PeerID peer = peers[row.peer_index];
        if (row.counter < 0) return failure("negative counter");
        // Added in 64 bits so the range checks see the true sum: counter 2147483647 with offset 1
        // gives 2147483648 and is refused.
        const int64_t lamport = int64_t{row.counter} + int64_t{row.lamport_offset};
        if (lamport > std::numeric_limits<int32_t>::max()) return failure("lamport overflow");
        if (lamport < 0) return failure("negative lamport");
        if (row.length == -1) {
            // An End row with counter 8 closes the op with counter 7. The op comes from its Start,
            // so this row's own lamport is only range-checked.
            const auto start = open.find(ID{peer, row.counter - 1});
            if (start == open.end()) return failure("unmatched style end");
            StyleOpRef op = std::move(start->second);
            open.erase(start);
            loader.push(StyleAnchor{std::move(op), AnchorType::End});
        } else if (row.length == 0) {
            if (next_mark >= record->marks.size()) return failure("missing style mark");
            const columnar::StyleMarkEntry& mark = record->marks[next_mark++];
            if (mark.key_index >= record->keys.size()) {
                return failure("style key index out of range");
            }
            // A second Start of an open style would leave the first without its End.
            const ID id{peer, row.counter};
            if (open.contains(id)) return failure("duplicate style start");
            auto op = std::make_shared<const StyleOp>(
                StyleOp{static_cast<Lamport>(lamport), peer, row.counter,
                        record->keys[mark.key_index], mark.value, TextStyleInfo(mark.info)});
            open.emplace(id, op);
            loader.push(StyleAnchor{std::move(op), AnchorType::Start});
        } else if (row.length < -1) {
            return failure("invalid text span length");
        } else {
            // The row counts characters while slices need byte offsets, so each chunk's end
            // becomes the next chunk's start.
            const std::optional<size_t> end =
                skip_chars(text, read, static_cast<uint64_t>(row.length));
            if (!end) return failure("text span exceeds value length");
            const IdFull id{peer, static_cast<Lamport>(lamport), row.counter};
            loader.push(TextChunk(
                ArenaTextSlice(shared, static_cast<uint32_t>(read), static_cast<uint32_t>(*end)),
                id));
            read = *end;
        }
    }
    // Rows that stop early would silently drop the tail of the text.
    if (read != text.size()) return failure("text value not fully covered");
    if (next_mark != record->marks.size()) return failure("unused style mark");
    if (!open.empty()) return failure("unclosed style mark");
    return LazyRichtextState(std::move(loader));
}

void encode_richtext_state(const LazyRichtextState& state, Bytes& out) {
    write_len_prefixed_bytes(out, as_bytes(state.get_text_value().as_string()));
    PeerRegister peers;
    KeyRegister keys;
    std::vector<columnar::TextSpanRow> spans;
    std::vector<columnar::StyleMarkEntry> marks;
    const auto lamport_offset = [](Lamport lamport, Counter counter) {
        return static_cast<int32_t>(int64_t{lamport} - int64_t{counter});
    };
    state.for_each_elem([&](const RichtextElem& elem) {
        if (const TextChunk* text = elem.as_text()) {
            // A length of 0 or -1 would be read back as an anchor.
            if (text->unicode_len() <= 0) fatal("assertion failed: t.unicode_len() > 0");
            const IdFull& id = text->id();
            spans.push_back({register_peer_index(peers, id.peer), id.counter,
                             lamport_offset(id.lamport, id.counter), text->unicode_len()});
            return true;
        }
        const StyleAnchor& anchor = *elem.as_anchor();
        const StyleOp& op = *anchor.style;
        const uint64_t peer = register_peer_index(peers, op.peer);
        if (anchor.anchor_type == AnchorType::Start) {
            spans.push_back({peer, op.cnt, lamport_offset(op.lamport, op.cnt), 0});
            // Pushed together with its Start row, so the decoder can pair marks with Starts by
            // order alone.
            marks.push_back({register_key_index(keys, op.key), op.value, op.info.data()});
        } else {
            // Added unsigned because signed overflow is undefined.
            const auto end_counter = static_cast<Counter>(static_cast<uint32_t>(op.cnt) + 1);
            // The offset stays the op's own: counter 7 at lamport 10 writes 8 and 3.
            spans.push_back({peer, end_counter, lamport_offset(op.lamport, op.cnt), -1});
        }
        return true;
    });
    // Written only now because the walk above is what fills the register, though the table
    // precedes the record.
    encode_peer_table(peers.values(), out);
    const Bytes record = columnar::encode_richtext_record(spans, keys.values(), marks);
    out.insert(out.end(), record.begin(), record.end());
}

}  // namespace vorn::richtext
