// Binary frames: a kind byte, one length byte per text field, the fields back to back, then the
// payload to the end of the frame.
//
//   push, sent      0 | len join_ref | len ref | len topic | len event | fields... | payload
//   push, received  0 | len join_ref | len topic | len event | fields... | payload
//   reply           1 | len join_ref | len ref | len topic | len status | fields... | payload
//   broadcast       2 | len topic | len event | fields... | payload
#include "penloft/app/sharing/frames.h"

#include <charconv>
#include <cmath>
#include <span>

#include "penloft/core/format/json_writer.h"

namespace penloft::app::sharing {

using core::format::JsonValue;

// The switch has no default, so a compiler can warn when a new error lacks its text; the return
// after it serves only a value outside the enumerators.
std::string_view message(FrameError error) {
    switch (error) {
        case FrameError::NotJson: return "not JSON";
        case FrameError::NotFiveElements: return "not a five-element array";
        case FrameError::NoTopic: return "no topic";
        case FrameError::NoEvent: return "no event";
        case FrameError::ReplyWithoutStatus: return "a reply with no status";
        case FrameError::EmptyFrame: return "an empty frame";
        case FrameError::UnknownBinaryKind: return "an unknown binary kind";
        case FrameError::ShorterThanHeader: return "a frame shorter than its own header";
        case FrameError::TooFewLengths: return "too few lengths";
        case FrameError::ShorterThanLengths: return "a frame shorter than its own lengths";
        case FrameError::FieldNotText: return "a header field that is not text";
    }
    return "not JSON";
}

std::string_view message(EncodeError error) {
    switch (error) {
        case EncodeError::FieldTooLong: return "a field longer than 255 bytes";
    }
    return "a field longer than 255 bytes";
}

namespace {

// Appends to one shared buffer and calls itself for nested values, so the stack grows with the
// depth of the JSON, not with its size.
void write_json_into(std::string& out, const Json& value) {
    switch (value.kind) {
        case JsonValue::Kind::Null: out += "null"; return;
        case JsonValue::Kind::Bool: out += value.boolean ? "true" : "false"; return;
        case JsonValue::Kind::Int: out += std::to_string(value.integer); return;
        case JsonValue::Kind::UInt: out += std::to_string(value.unsigned_integer); return;
        case JsonValue::Kind::Float: {
            // Parsed numbers are finite; a value made otherwise has no JSON form but null.
            if (!std::isfinite(value.floating)) {
                out += "null";
                return;
            }
            char buffer[32];
            // Without a precision, to_chars writes the shortest text that reads back as the same
            // number, which fits the buffer, so ec is not looked at.
            auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value.floating);
            out.append(buffer, end);
            return;
        }
        case JsonValue::Kind::String: core::format::append_json_string(out, value.string()); return;
        case JsonValue::Kind::Array: {
            out += '[';
            bool first = true;
            for (const auto& item : value.items()) {
                // exchange returns the old flag and clears it, so the comma is skipped before the
                // first item only.
                if (!std::exchange(first, false)) out += ',';
                write_json_into(out, item);
            }
            out += ']';
            return;
        }
        case JsonValue::Kind::Object: {
            out += '{';
            bool first = true;
            for (const auto& [key, member] : value.members()) {
                if (!std::exchange(first, false)) out += ',';
                core::format::append_json_string(out, key);
                out += ':';
                write_json_into(out, member);
            }
            out += '}';
            return;
        }
    }
}

// None stands for null and for any other kind alike; decode_text uses this to let the two refs be
// absent while insisting on topic and event.
std::optional<std::string> string_of(const Json& value) {
    if (value.kind != JsonValue::Kind::String) return std::nullopt;
    return value.string();
}

// The pointer leads into `object` and is good only while that value lives unchanged. A value that
// is not an object gives null, so callers need not test the kind first.
const Json* member(const Json& object, std::string_view name) {
    if (object.kind != JsonValue::Kind::Object) return nullptr;
    for (const auto& [key, value] : object.members()) {
        if (key == name) return &value;
    }
    return nullptr;
}

std::expected<IncomingMessage, FrameError> decode_text(std::string_view text) {
    auto parsed = core::format::parse_json(text, core::format::RepeatedKeys::LaterWins);
    if (!parsed) return std::unexpected(FrameError::NotJson);
    Json& array = *parsed;
    // The five places are join_ref, ref, topic, event and payload, in that order. The kind is
    // tested before the items are read.
    if (array.kind != JsonValue::Kind::Array || array.items().size() != 5) {
        return std::unexpected(FrameError::NotFiveElements);
    }
    auto& items = array.items_to_fill();
    IncomingMessage message;
    message.join_ref = string_of(items[0]);
    message.ref = string_of(items[1]);
    auto topic = string_of(items[2]);
    if (!topic) return std::unexpected(FrameError::NoTopic);
    auto event = string_of(items[3]);
    if (!event) return std::unexpected(FrameError::NoEvent);
    message.topic = std::move(*topic);
    // A reply is folded into the common shape with its status as the event:
    // ["1","2","t","phx_reply",{"status":"ok","response":{}}] comes out with ref "2", event "ok"
    // and the payload {}. Without a ref it is passed on as an ordinary message.
    if (*event == "phx_reply" && message.ref) {
        const Json* status = member(items[4], "status");
        if (!status || status->kind != JsonValue::Kind::String) {
            return std::unexpected(FrameError::ReplyWithoutStatus);
        }
        message.event = status->string();
        const Json* response = member(items[4], "response");
        // A reply may leave out its response; the payload is then an empty object rather than
        // null.
        message.payload = response ? *response : JsonValue::of_kind(JsonValue::Kind::Object);
        return message;
    }
    // A ref is kept on replies alone, in the binary form as well, so its presence tells a reply
    // from a message the server began.
    message.ref.reset();
    message.event = std::move(*event);
    message.payload = std::move(items[4]);
    return message;
}

// The binary reader: the frame, the header lengths still unread, and where the next field starts.
struct BinaryReader {
    std::string_view frame;
    // A view into the frame's own bytes, shortened by one with each field read, so the frame must
    // outlive the reader.
    std::span<const uint8_t> lengths;
    size_t offset = 0;

    std::expected<std::string, FrameError> header_field() {
        if (lengths.empty()) return std::unexpected(FrameError::TooFewLengths);
        const size_t length = lengths.front();
        lengths = lengths.subspan(1);
        // The first test keeps the subtraction from wrapping below zero. In a frame of 10 bytes, a
        // field of 4 may start at 6 but not at 7.
        if (length > frame.size() || offset > frame.size() - length) {
            return std::unexpected(FrameError::ShorterThanLengths);
        }
        std::string field(frame.substr(offset, length));
        if (!is_utf8(field)) return std::unexpected(FrameError::FieldNotText);
        offset += length;
        return field;
    }

    vorn::Bytes rest() const {
        // A frame that ends with its last field has an empty payload, which is no error.
        if (offset >= frame.size()) return {};
        return vorn::Bytes(frame.begin() + static_cast<ptrdiff_t>(offset), frame.end());
    }
};

std::expected<IncomingMessage, FrameError> decode_binary(std::string_view frame) {
    if (frame.empty()) return std::unexpected(FrameError::EmptyFrame);
    const auto kind = static_cast<uint8_t>(frame[0]);
    size_t header = 0;
    switch (kind) {
        // Each size is the kind byte plus one length byte per field: three fields make 4, four
        // make 5 and two make 3.
        case 0: header = 4; break;
        case 1: header = 5; break;
        case 2: header = 3; break;
        default: return std::unexpected(FrameError::UnknownBinaryKind);
    }
    // Must come before the reader is built, since its span covers the length bytes without
    // checking that they are there.
    if (frame.size() < header) return std::unexpected(FrameError::ShorterThanHeader);
    // Fields must be read in wire order, as each one moves the offset. A broadcast 2, 3, 1, "abc",
    // "x" starts at offset 3, reads the topic up to 6 and the event up to 7, and leaves the rest
    // as payload.
    BinaryReader reader{frame,
                        std::span(reinterpret_cast<const uint8_t*>(frame.data()) + 1, header - 1),
                        header};
    IncomingMessage message;
    if (kind == 0) {
        auto join_ref = reader.header_field();
        if (!join_ref) return std::unexpected(join_ref.error());
        auto topic = reader.header_field();
        if (!topic) return std::unexpected(topic.error());
        auto event = reader.header_field();
        if (!event) return std::unexpected(event.error());
        message.join_ref = std::move(*join_ref);
        message.topic = std::move(*topic);
        message.event = std::move(*event);
    } else if (kind == 1) {
        auto join_ref = reader.header_field();
        if (!join_ref) return std::unexpected(join_ref.error());
        auto ref = reader.header_field();
        if (!ref) return std::unexpected(ref.error());
        auto topic = reader.header_field();
        if (!topic) return std::unexpected(topic.error());
        auto status = reader.header_field();
        if (!status) return std::unexpected(status.error());
        // A field of length zero is how a missing join_ref is written, so it is turned back into
        // none.
        if (!join_ref->empty()) message.join_ref = std::move(*join_ref);
        message.ref = std::move(*ref);
        message.topic = std::move(*topic);
        // The status takes the event's place, as in decode_text, so both forms of a reply look the
        // same to the receiver.
        message.event = std::move(*status);
    } else {
        auto topic = reader.header_field();
        if (!topic) return std::unexpected(topic.error());
        auto event = reader.header_field();
        if (!event) return std::unexpected(event.error());
        message.topic = std::move(*topic);
        message.event = std::move(*event);
    }
    message.payload = reader.rest();
    return message;
}

}  // namespace

std::string write_json(const Json& value) {
    std::string out;
    write_json_into(out, value);
    return out;
}

// Reads one code point at a time: the lead byte gives the number of bytes to follow and the top
// bits, and each following byte adds six more. 0xC3 0xA9 gives 3, then 3 * 64 + 41 = 233, which is
// U+00E9. Empty input is valid.
bool is_utf8(std::string_view bytes) {
    size_t i = 0;
    while (i < bytes.size()) {
        const auto lead = static_cast<uint8_t>(bytes[i]);
        size_t extra = 0;
        uint32_t point = 0;
        if (lead < 0x80) {
            ++i;
            continue;
        } else if ((lead & 0xE0) == 0xC0) {
            extra = 1;
            point = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            extra = 2;
            point = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            extra = 3;
            point = lead & 0x07;
        } else {
            return false;
        }
        // The lead byte is among those left, so more than `extra` must remain; a lone 0xC3 at the
        // end is refused here, before the loop would read past it.
        if (bytes.size() - i <= extra) return false;
        for (size_t k = 1; k <= extra; ++k) {
            const auto next = static_cast<uint8_t>(bytes[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            point = (point << 6) | (next & 0x3F);
        }
        static constexpr uint32_t smallest[] = {0, 0x80, 0x800, 0x10000};
        // Refuses a point written in more bytes than it needs, such as 0xC0 0x80 for zero, as well
        // as surrogates and values past the end of Unicode.
        if (point < smallest[extra] || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) {
            return false;
        }
        i += extra + 1;
    }
    return true;
}

// The payload's type picks the form: bytes become a binary frame, JSON a text frame. Only the
// binary form can fail, because its lengths are limited.
std::expected<Frame, EncodeError> encode_message(const OutgoingMessage& message) {
    if (const auto* bytes = std::get_if<vorn::Bytes>(&message.payload)) {
        const std::string_view join_ref =
            message.join_ref ? std::string_view(*message.join_ref) : std::string_view();
        const std::string_view fields[] = {join_ref, message.ref, message.topic, message.event};
        // Five bytes for the kind and the four lengths; the fields are added as they are checked,
        // so the buffer is reserved once.
        size_t size = 5 + bytes->size();
        for (auto field : fields) {
            // A length has a single byte to fit in, and 256 would be cast to 0 and shift the
            // fields after it. All fields are checked before any byte is written.
            if (field.size() > max_binary_field) return std::unexpected(EncodeError::FieldTooLong);
            size += field.size();
        }
        Frame frame{FrameKind::Binary, {}};
        frame.bytes.reserve(size);
        frame.bytes.push_back('\0');
        for (auto field : fields) frame.bytes.push_back(static_cast<char>(field.size()));
        // The lengths all precede the fields, in the same order, hence two passes over one array.
        for (auto field : fields) frame.bytes.append(field);
        frame.bytes.append(reinterpret_cast<const char*>(bytes->data()), bytes->size());
        return frame;
    }
    std::string text = "[";
    // In the text form a missing join_ref is null, where the binary form writes a length of zero.
    if (message.join_ref) {
        core::format::append_json_string(text, *message.join_ref);
    } else {
        text += "null";
    }
    for (const std::string* field : {&message.ref, &message.topic, &message.event}) {
        text += ',';
        core::format::append_json_string(text, *field);
    }
    text += ',';
    write_json_into(text, std::get<Json>(message.payload));
    text += ']';
    return Frame{FrameKind::Text, std::move(text)};
}

std::expected<IncomingMessage, FrameError> decode_frame(const Frame& frame) {
    return frame.kind == FrameKind::Text ? decode_text(frame.bytes) : decode_binary(frame.bytes);
}

}  // namespace penloft::app::sharing
