// Frames from a sharing server, read by the channel decoder: the first byte chooses a text or a
// binary frame, the rest is the frame. A frame decodes or gives one of the decoder's errors; a
// decoded message's text fields are UTF-8, a reply keeps its ref and nothing else does, and a
// message read from a text frame writes back as JSON that reads again.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "penloft/app/sharing/frames.h"

namespace {

using penloft::app::sharing::Frame;
using penloft::app::sharing::FrameKind;
using penloft::app::sharing::Json;

void require(bool holds) {
    if (!holds) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const Frame frame{(data[0] & 1) ? FrameKind::Binary : FrameKind::Text,
                      std::string(reinterpret_cast<const char*>(data) + 1, size - 1)};
    auto decoded = penloft::app::sharing::decode_frame(frame);
    if (!decoded) {
        require(!penloft::app::sharing::message(decoded.error()).empty());
        return 0;
    }
    for (const std::string* field : {&decoded->topic, &decoded->event}) {
        require(penloft::app::sharing::is_utf8(*field));
    }
    if (frame.kind == FrameKind::Text) {
        const Json* payload = std::get_if<Json>(&decoded->payload);
        require(payload != nullptr);
        const std::string written = penloft::app::sharing::write_json(*payload);
        require(penloft::core::format::parse_json(written, penloft::core::format::RepeatedKeys::LaterWins)
                    .has_value());
    } else {
        require(std::holds_alternative<vorn::Bytes>(decoded->payload));
        require((data[1] == 1) == decoded->ref.has_value());
    }
    return 0;
}
