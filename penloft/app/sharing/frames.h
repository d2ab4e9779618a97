// Channel frames: how one channel message becomes one websocket frame and back. A message with a
// JSON payload travels as a text frame holding [join_ref, ref, topic, event, payload]; one with
// raw bytes as a binary frame whose header gives the lengths of its text fields. Replies from the
// server are folded into the message shape: the status becomes the event, the response the
// payload, and only replies keep their ref. Pure functions; any thread.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "penloft/core/format/json_value.h"
#include "vorn/common/bytes.h"

namespace penloft::app::sharing {

using Json = core::format::JsonValue;
// A message's body: a JSON value (a text frame) or raw bytes (a binary frame).
using Payload = std::variant<Json, vorn::Bytes>;

struct OutgoingMessage {
    // Absent outside a joined channel (the heartbeat).
    std::optional<std::string> join_ref;
    std::string ref;
    std::string topic;
    std::string event;
    Payload payload;
};

struct IncomingMessage {
    std::optional<std::string> join_ref;
    // Present on replies only.
    std::optional<std::string> ref;
    std::string topic;
    // A reply's status.
    std::string event;
    // A reply's response (an empty object when it has none).
    Payload payload;
};

enum class FrameKind : uint8_t { Text, Binary };

struct Frame {
    FrameKind kind = FrameKind::Text;
    // The UTF-8 text of a text frame, the bytes of a binary one.
    std::string bytes;
    bool operator==(const Frame&) const = default;
};

// Why a received frame was not a message.
enum class FrameError : uint8_t {
    NotJson,
    NotFiveElements,
    NoTopic,
    NoEvent,
    ReplyWithoutStatus,
    EmptyFrame,
    UnknownBinaryKind,
    ShorterThanHeader,
    TooFewLengths,
    ShorterThanLengths,
    FieldNotText,
};
std::string_view message(FrameError error);

// A binary header gives each text field one length byte, so a longer field cannot travel: it is
// refused rather than cut.
enum class EncodeError : uint8_t { FieldTooLong };
std::string_view message(EncodeError error);
inline constexpr size_t max_binary_field = 255;

[[nodiscard]] std::expected<Frame, EncodeError> encode_message(const OutgoingMessage& message);
[[nodiscard]] std::expected<IncomingMessage, FrameError> decode_frame(const Frame& frame);

// A JSON value in compact form, members in their order.
std::string write_json(const Json& value);
// Whether `bytes` is well-formed UTF-8.
bool is_utf8(std::string_view bytes);

}  // namespace penloft::app::sharing
