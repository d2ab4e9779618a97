// Channel frames: encoding, decoding, the folding of replies, and damaged frames.
#include "penloft/app/sharing/frames.h"

#include <gtest/gtest.h>

#include <random>

namespace penloft::app::sharing {
namespace PENLOFT_FILE_LOCAL {

using namespace std::string_literals;

// An empty JSON payload. The payload's type picks the encoding: Json gives a text frame,
// vorn::Bytes a binary one.
Json object() {
    return Json::of_kind(Json::Kind::Object);
}

// Takes numbers because the headers contain zeros, and a std::string made from a plain literal
// would end at the first one.
std::string bytes_text(std::initializer_list<int> bytes) {
    std::string out;
    for (int b : bytes) out.push_back(static_cast<char>(b));
    return out;
}

Frame text(std::string body) {
    return Frame{FrameKind::Text, std::move(body)};
}

Frame binary(std::string body) {
    return Frame{FrameKind::Binary, std::move(body)};
}

TEST(Frames, HeartbeatEncodesAsCompactArray) {
    auto frame = encode_message({std::nullopt, "1", "phoenix", "heartbeat", object()});
    ASSERT_TRUE(frame);
    // A missing join ref is written as null, so the array keeps its five elements.
    EXPECT_EQ(*frame, text(R"([null,"1","phoenix","heartbeat",{}])"));
}

TEST(Frames, JsonPayloadKeepsMemberOrderAndEscapes) {
    auto payload = core::format::parse_json(R"({"b":[1,-2,2.5,true,null],"a":"q\"\u00e9"})",
                                            core::format::RepeatedKeys::LaterWins);
    ASSERT_TRUE(payload);
    auto frame = encode_message({"3", "4", "t", "e", *payload});
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->bytes, R"(["3","4","t","e",{"b":[1,-2,2.5,true,null],"a":"q\"é"}])");
}

TEST(Frames, BinaryPushHasLengthHeader) {
    auto frame = encode_message({"2", "15", "t", "ev", vorn::Bytes{1, 2}});
    ASSERT_TRUE(frame);
    // The header is kind 0 followed by the lengths of join ref, ref, topic and event: 1, 2, 1, 2.
    // The fields follow without separators as "2", "15", "t", "ev", then the payload, which makes
    // 5 + 6 + 2 = 13 bytes.
    EXPECT_EQ(*frame, binary(bytes_text({0, 1, 2, 1, 2}) + "215tev" + bytes_text({1, 2})));
    EXPECT_EQ(frame->bytes.size(), 13u);
}

TEST(Frames, BinaryPushWithoutJoinRefWritesZeroLength) {
    auto frame = encode_message({std::nullopt, "1", "t", "e", vorn::Bytes{}});
    ASSERT_TRUE(frame);
    // The absent join ref still has its length byte, set to 0; without it the reader would take
    // the ref's length for the join ref's.
    EXPECT_EQ(frame->bytes, bytes_text({0, 0, 1, 1, 1}) + "1te");
}

TEST(Frames, BinaryFieldOver255BytesIsRefusedNotCut) {
    // 255 is the most a one-byte length can state. At 256 the byte would wrap to 0 and the reader
    // would split the fields in the wrong places.
    const std::string at_limit(255, 'e');
    EXPECT_TRUE(encode_message({"1", "1", "t", at_limit, vorn::Bytes{}}));
    auto refused = encode_message({"1", "1", "t", at_limit + "e", vorn::Bytes{}});
    ASSERT_FALSE(refused);
    EXPECT_EQ(message(refused.error()), "a field longer than 255 bytes");
    // Text frames carry any length.
    EXPECT_TRUE(encode_message({"1", "1", "t", at_limit + "e", object()}));
}

// What one frame should decode to. An absent ref and an empty one are different results, which is
// why both refs are optional.
struct DecodedCase {
    const char* name;
    Frame frame;
    std::optional<std::string> join_ref;
    std::optional<std::string> ref;
    std::string topic;
    std::string event;
    std::string payload;  // compact JSON, or the bytes for a binary payload
    bool binary_payload = false;
};

TEST(Frames, DecodesWellFormedFrames) {
    // A reply's status becomes the event and its response the payload, or {} if there is none; a
    // phx_reply without a ref is left as it came. The binary kinds have different headers: a
    // broadcast has two lengths, a reply four, and a push from the server three, with no ref,
    // whereas encode_message writes four for its own pushes. In {0, 0, 1, 8} the join ref is
    // empty, the topic is "t" and the event "update:3".
    const DecodedCase cases[] = {
        {"reply folds status", text(R"(["4","9","t","phx_reply",{"status":"ok"}])"), "4", "9", "t",
         "ok", "{}"},
        {"reply keeps response", text(R"(["4","9","t","phx_reply",{"status":"error","response":{"reason":"x"}}])"),
         "4", "9", "t", "error", R"({"reason":"x"})"},
        {"reply without ref is no reply", text(R"([null,null,"t","phx_reply",{}])"), std::nullopt,
         std::nullopt, "t", "phx_reply", "{}"},
        {"only replies keep their ref", text(R"(["4","9","t","update",{}])"), "4", std::nullopt, "t",
         "update", "{}"},
        {"non-string join ref is absent", text(R"([5,null,"t","e",1])"), std::nullopt, std::nullopt,
         "t", "e", "1"},
        {"broadcast", binary(bytes_text({2, 1, 1}) + "te"), std::nullopt, std::nullopt, "t", "e", "",
         true},
        {"binary reply", binary(bytes_text({1, 0, 1, 1, 2}) + "9tok" + bytes_text({7, 0})),
         std::nullopt, "9", "t", "ok", bytes_text({7, 0}), true},
        {"binary push keeps empty join ref", binary(bytes_text({0, 0, 1, 8}) + "tupdate:3" + "\xff"),
         "", std::nullopt, "t", "update:3", "\xff", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto decoded = decode_frame(c.frame);
        ASSERT_TRUE(decoded) << message(decoded.error());
        EXPECT_EQ(decoded->join_ref, c.join_ref);
        EXPECT_EQ(decoded->ref, c.ref);
        EXPECT_EQ(decoded->topic, c.topic);
        EXPECT_EQ(decoded->event, c.event);
        // get_if gives null when the payload is of the other type, so the checks below also prove
        // that the right one was decoded.
        if (c.binary_payload) {
            const auto* bytes = std::get_if<vorn::Bytes>(&decoded->payload);
            ASSERT_NE(bytes, nullptr);
            EXPECT_EQ(std::string(bytes->begin(), bytes->end()), c.payload);
        } else {
            const auto* json = std::get_if<Json>(&decoded->payload);
            ASSERT_NE(json, nullptr);
            EXPECT_EQ(write_json(*json), c.payload);
        }
    }
}

TEST(Frames, DamagedFramesGiveTheirErrors) {
    // The rows also fix the order of the checks: with topic and event both wrong the topic is
    // named, and a lone byte 7 is an unknown kind before it is too short. The short headers are
    // each one byte below what their kind needs: 3 of 4, 4 of 5 and 2 of 3. The last three rows
    // are invalid UTF-8: a lone 0xff, a lead byte without its continuation, and an encoded
    // surrogate.
    const std::pair<Frame, std::string_view> cases[] = {
        {text("[null,"), "not JSON"},
        {text(""), "not JSON"},
        {text("\xff"), "not JSON"},
        {text(R"([null,null,"t","e"])"), "not a five-element array"},
        {text(R"([null,null,"t","e",{},{}])"), "not a five-element array"},
        {text(R"({"topic":"t"})"), "not a five-element array"},
        {text("7"), "not a five-element array"},
        {text(R"([null,null,7,"e",{}])"), "no topic"},
        {text(R"([null,null,7,8,{}])"), "no topic"},
        {text(R"([null,null,"t",8,{}])"), "no event"},
        {text(R"(["1","2","t","phx_reply",{}])"), "a reply with no status"},
        {text(R"(["1","2","t","phx_reply",{"status":1}])"), "a reply with no status"},
        {text(R"(["1","2","t","phx_reply","ok"])"), "a reply with no status"},
        {binary(""), "an empty frame"},
        {binary(bytes_text({7})), "an unknown binary kind"},
        {binary(bytes_text({3, 0, 0, 0})), "an unknown binary kind"},
        {binary(bytes_text({0, 0, 0})), "a frame shorter than its own header"},
        {binary(bytes_text({1, 0, 0, 0})), "a frame shorter than its own header"},
        {binary(bytes_text({2, 0})), "a frame shorter than its own header"},
        {binary(bytes_text({0, 0, 0, 5}) + "ab"), "a frame shorter than its own lengths"},
        {binary(bytes_text({2, 255, 255}) + "t"), "a frame shorter than its own lengths"},
        {binary(bytes_text({2, 1, 1, 0xff}) + "e"), "a header field that is not text"},
        {binary(bytes_text({2, 2, 1, 0xc3, 0x28}) + "e"), "a header field that is not text"},
        {binary(bytes_text({2, 3, 1, 0xed, 0xa0, 0x80}) + "e"), "a header field that is not text"},
    };
    for (const auto& [frame, expected] : cases) {
        // Names the row by its raw bytes, as these cases have no name.
        SCOPED_TRACE(frame.bytes);
        auto decoded = decode_frame(frame);
        ASSERT_FALSE(decoded);
        EXPECT_EQ(message(decoded.error()), expected);
    }
}

TEST(Frames, EncodedMessagesDecodeBackAsTheServerSees) {
    // A server's reply with the same fields reads back the way it was written.
    auto frame = encode_message({"7", "7", "penloft:x", "phx_reply",
                                 *core::format::parse_json(R"({"status":"ok","response":{"a":1}})",
                                                           core::format::RepeatedKeys::LaterWins)});
    ASSERT_TRUE(frame);
    auto decoded = decode_frame(*frame);
    ASSERT_TRUE(decoded);
    // Encoding writes the phx_reply as given; it is decoding that lifts the status into the event
    // and leaves only the response as payload.
    EXPECT_EQ(decoded->event, "ok");
    EXPECT_EQ(write_json(std::get<Json>(decoded->payload)), R"({"a":1})");
}

TEST(Frames, RandomDamageNeverCrashes) {
    const Frame seeds[] = {
        text(R"(["4","9","penloft:x","phx_reply",{"status":"ok","response":{"max_seq":3}}])"),
        binary(bytes_text({0, 1, 2, 1, 2}) + "215tev" + bytes_text({1, 2})),
        binary(bytes_text({1, 0, 1, 1, 2}) + "9tok"),
        binary(bytes_text({2, 1, 8}) + "tupdate:9" + "abc"),
    };
    // A fixed seed repeats the same damage on each run, so a failure can be reproduced.
    std::mt19937 random(54);
    size_t decoded = 0;
    for (int round = 0; round < 20000; ++round) {
        // A copy, so damage does not pile up on the seed; each of the four seeds gets 5000 rounds.
        Frame frame = seeds[round % std::size(seeds)];
        const int edits = 1 + static_cast<int>(random() % 4);
        for (int e = 0; e < edits; ++e) {
            // Earlier edits may have emptied the frame. Position 0 then avoids a division by zero
            // and is still valid for resize and insert, though not for overwriting a byte, hence
            // the check in case 0.
            const size_t at = frame.bytes.empty() ? 0 : random() % frame.bytes.size();
            switch (random() % 3) {
                case 0:
                    if (!frame.bytes.empty()) frame.bytes[at] = static_cast<char>(random());
                    break;
                case 1: frame.bytes.resize(at); break;
                default: frame.bytes.insert(at, 1, static_cast<char>(random())); break;
            }
        }
        // An error is as good a result as a message here; the point is that decoding returns at
        // all.
        if (decode_frame(frame)) ++decoded;
    }
    // Shows that some damaged frames still get through the checks, so the later stages of decoding
    // were exercised too.
    EXPECT_GT(decoded, 0u);
}

}  // namespace
}  // namespace penloft::app::sharing
