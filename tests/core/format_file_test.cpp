// The binary document file as a whole: which chunks it is written with, and how a reader
// meets missing, repeated, unknown and damaged chunks.
#include <gtest/gtest.h>

#include "byte_literals.h"
#include "doc_builders.h"
#include "history_support.h"
#include "penloft/core/format/document.h"
#include "penloft/core/format/file.h"

namespace penloft::core::format {
namespace PENLOFT_FILE_LOCAL {

using test::id;

using test::bytes;
using test::concat;

// A frame is a four-byte length, the four tag letters, a codec byte, the payload and a four-byte
// check. The payload therefore starts at offset 9, which the tests below use to reach into frames.
// value() throws if the chunk cannot be written, which fails the test.
Bytes frame(std::string_view tag, const Bytes& payload) {
    return write_chunk(tag_value(tag), payload).value();
}

Document small_document() {
    return test::document(test::seq(1, {test::para(2), test::text(3, "words")}));
}

// Field 1 of the Head payload is the writer. A field is its number, a length and the bytes, so a
// test can append more fields to what this returns.
Bytes head_payload(std::string_view writer = "Penloft 0.3.2") {
    Bytes out;
    write_head(out, 1, vorn::as_bytes(writer));
    return out;
}

Bytes read_payload() {
    return document::encode(small_document());
}

std::vector<std::string> tags_of(const Bytes& file) {
    std::vector<std::string> tags;
    // Named so that the chunks outlive the loop; ranging straight over value() of a temporary
    // could leave them destroyed before the first pass.
    const std::vector<Chunk> chunks = split_chunks(file).value();
    for (const Chunk& chunk : chunks)
        tags.push_back(tag_text(chunk.tag));
    return tags;
}

TEST(FormatFile, WithoutASnapshotOnlyHeadAndRead) {
    const Bytes file = write(small_document(), "Penloft 0.3.2", std::nullopt).value();
    EXPECT_EQ(tags_of(file), (std::vector<std::string>{"Head", "Read"}));
    EXPECT_EQ(file, concat({write_header(1, 2), frame("Head", head_payload()),
                            frame("Read", read_payload())}));

    const auto contents = read(file);
    ASSERT_TRUE(contents.has_value()) << contents.error().message();
    EXPECT_EQ(contents->document, small_document());
    // No Hist chunk gives monostate, a state of its own beside a readable engine history and an
    // unreadable one.
    EXPECT_TRUE(std::holds_alternative<std::monostate>(contents->engine_history));
    EXPECT_FALSE(contents->history || contents->history_unreadable);
    EXPECT_FALSE(contents->head.current_path || contents->head.detached_version);
}

TEST(FormatFile, ASnapshotGoesIntoHistAfterTheEngineVersion) {
    const Bytes snapshot = bytes({7, 7, 7});
    const Bytes file = write(small_document(), "w", ByteSpan(snapshot)).value();
    EXPECT_EQ(tags_of(file), (std::vector<std::string>{"Head", "Read", "Hist"}));
    // Leaves off the four check bytes and takes the ten of the payload: the length 6, the six
    // characters of the version and the three snapshot bytes. The snapshot has no length of its
    // own and runs to the payload's end.
    EXPECT_EQ(Bytes(file.end() - 4 - 10, file.end() - 4),
              bytes({6, '1', '.', '1', '6', '.', '0', 7, 7, 7}));
    const auto contents = read(file);
    ASSERT_TRUE(contents.has_value()) << contents.error().message();
    EXPECT_EQ(std::get<EngineHistory>(contents->engine_history),
              (EngineHistory{"1.16.0", snapshot}));
}

TEST(FormatFile, TheChunkSetDecidesBeforeAnyPayload) {
    const Bytes header = write_header(1, 2);
    const Bytes head = frame("Head", head_payload());
    const Bytes body = frame("Read", read_payload());
    Bytes bad_note = frame("note", bytes({1, 2, 3}));
    // The last byte belongs to the check, so the check no longer matches the payload.
    bad_note.back() ^= 0xFF;
    struct Case {
        std::string name;
        Bytes file;
        std::optional<FormatError> want;
    };
    // The reasons come from the set of tags. The empty Step and Hist payloads are not judged,
    // since the duplicate is reported first, and a file lacking both required chunks names Head.
    // Head and Read may come in either order. The unknown note chunk is skipped, even damaged and
    // repeated, while the unknown Zest chunk ends the read.
    const Case cases[] = {
        {"header only", header, FormatError::MissingChunk{"Head"}},
        {"no Read", concat({header, head}), FormatError::MissingChunk{"Read"}},
        {"no Head", concat({header, body}), FormatError::MissingChunk{"Head"}},
        {"Read before Head", concat({header, body, head}), std::nullopt},
        {"damaged optional chunk between", concat({header, head, bad_note, bad_note, body}),
         std::nullopt},
        {"unknown critical chunk", concat({header, head, frame("Zest", {}), body}),
         FormatError::LaterChunk{"Zest"}},
        {"two Step chunks", concat({header, frame("Step", {}), frame("Step", {}), head, body}),
         FormatError::DuplicateChunk{"Step"}},
        {"two Read chunks", concat({header, head, body, body}),
         FormatError::DuplicateChunk{"Read"}},
        {"two Hist chunks after good ones",
         concat({header, head, body, frame("Hist", {}), frame("Hist", {})}),
         FormatError::DuplicateChunk{"Hist"}},
    };
    for (const Case& c : cases) {
        const auto got = read(c.file);
        if (!c.want) {
            EXPECT_TRUE(got.has_value()) << c.name << ": " << got.error().message();
        } else {
            ASSERT_FALSE(got.has_value()) << c.name;
            EXPECT_EQ(got.error(), *c.want) << c.name;
        }
    }
    EXPECT_EQ(FormatError(FormatError::LaterChunk{"Zest"}).message(),
              "the file holds a Zest chunk, which a later version of Penloft wrote and this one "
              "cannot read");
    EXPECT_EQ(FormatError(FormatError::MissingChunk{"Head"}).message(),
              "the file has no Head chunk");
    EXPECT_EQ(FormatError(FormatError::DuplicateChunk{"Step"}).message(),
              "the file has two Step chunks");
}

TEST(FormatFile, DamagedHeadOrReadEndsTheRead) {
    const Bytes header = write_header(1, 2);
    const Bytes head = frame("Head", head_payload());
    const Bytes body = frame("Read", read_payload());
    Bytes flipped_read = body;
    // Byte 10 is the second byte of the payload. The stored check is left as it was, so it no
    // longer matches.
    flipped_read[10] ^= 0x04;
    // One entry: peer 5 with the counter 2^31, one more than a signed 32-bit number holds. It goes
    // into field 3, the detached version.
    Bytes version;
    write_varint(version, 1);
    write_fixed64(version, 5);
    write_signed(version, int64_t{1} << 31);
    Bytes head_with_counter;
    write_head(head_with_counter, 3, version);
    struct Case {
        std::string name;
        Bytes file;
        FormatError want;
    };
    // The first two fail at the frame, the rest inside a frame that is sound, where the reason of
    // the inner read is passed up with the chunk's name. {1, 5, 'a'} is field 1 claiming five
    // bytes with one there, and {2, 3, 1, 2, 3} is a current path of three bytes where an id needs
    // sixteen.
    const Case cases[] = {
        {"Read's check", concat({header, head, flipped_read}),
         FormatError::Damaged{"Read", reason::check_mismatch}},
        {"Read's codec",
         concat({header, head, bytes({0, 0, 0, 0, 'R', 'e', 'a', 'd', 9, 0, 0, 0, 0})}),
         FormatError::Damaged{"Read", reason::check_mismatch}},
        {"Read's payload", concat({header, head, frame("Read", bytes({1}))}),
         FormatError::Damaged{"Read", reason::ends_early}},
        {"writer not UTF-8", concat({header, frame("Head", head_payload("\xFF")), body}),
         FormatError::Damaged{"Head", reason::writer_not_utf8}},
        {"field past the payload", concat({header, frame("Head", bytes({1, 5, 'a'})), body}),
         FormatError::Damaged{"Head", reason::ends_early}},
        {"short current path", concat({header, frame("Head", bytes({2, 3, 1, 2, 3})), body}),
         FormatError::Damaged{"Head", reason::ends_early}},
        {"counter past 32 bits", concat({header, frame("Head", head_with_counter), body}),
         FormatError::Damaged{"Head", reason::counter_out_of_range}},
    };
    for (const Case& c : cases) {
        const auto got = read(c.file);
        ASSERT_FALSE(got.has_value()) << c.name;
        EXPECT_EQ(got.error(), c.want) << c.name << ": " << got.error().message();
    }
    EXPECT_EQ(FormatError(FormatError::Damaged{"Read", reason::check_mismatch}).message(),
              "the Read chunk is damaged: its check does not match its bytes");
}

TEST(FormatFile, HeadFieldsBeyondTheWriter) {
    Bytes fields = head_payload();
    Bytes path;
    write_id(path, id(5));
    path.insert(path.end(), {9, 9, 9, 9});  // bytes after the id are ignored
    write_head(fields, 2, path);
    // Field 3 is a count, then a peer in eight fixed bytes and a zigzag counter for each entry.
    Bytes version;
    write_varint(version, 2);
    write_fixed64(version, 1);
    write_signed(version, -3);
    write_fixed64(version, 2);
    write_signed(version, 4);
    write_head(fields, 3, version);
    // The length that comes with a field lets the reader step over a number it does not know.
    write_head(fields, 9, bytes({1, 2}));  // unknown: skipped
    const Bytes file =
        concat({write_header(1, 2), frame("Head", fields), frame("Read", read_payload())});
    const auto contents = read(file);
    ASSERT_TRUE(contents.has_value()) << contents.error().message();
    EXPECT_EQ(contents->head.current_path, id(5));
    EXPECT_EQ(contents->head.detached_version, (std::vector<vorn::ID>{{1, -3}, {2, 4}}));

    // An empty version is a version, not none.
    Bytes empty = head_payload();
    // The single 0 is a count of no entries. The field is present, so the result is an empty
    // vector and not nullopt.
    write_head(empty, 3, bytes({0}));
    const auto again =
        read(concat({write_header(1, 2), frame("Head", empty), frame("Read", read_payload())}));
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(again->head.detached_version, std::vector<vorn::ID>{});
}

TEST(FormatFile, UndecodableHistoryChunksAndADamagedHistKeepTheDocument) {
    Bytes hist = frame("Hist", bytes({6, '1', '.', '1', '6', '.', '0', 1}));
    // Offset 9 is the first payload byte, so this breaks the check of Hist.
    hist[9] ^= 0x01;
    // Path and Step are framed soundly but do not decode into a history, and Hist fails its check.
    // The read still succeeds, because the document comes from the Read chunk.
    const Bytes file =
        concat({write_header(1, 2), frame("Head", head_payload()), frame("Read", read_payload()),
                frame("Path", bytes({0, 0})), frame("Step", bytes({1})), hist});
    const auto contents = read(file);
    ASSERT_TRUE(contents.has_value()) << contents.error().message();
    EXPECT_EQ(contents->document, small_document());
    EXPECT_TRUE(std::holds_alternative<EngineHistoryUnreadable>(contents->engine_history));
    // Whatever the Hist chunk holds, history chunks that do not decode are reported.
    EXPECT_FALSE(contents->history);
    EXPECT_TRUE(contents->history_unreadable);

    // A Hist whose version text is not a str is unreadable too; one holding only the text gives
    // an empty snapshot.
    const auto with_hist = [](const Bytes& payload) {
        return read(concat({write_header(1, 2), frame("Head", head_payload()),
                            frame("Read", read_payload()), frame("Hist", payload)}))
            .value()
            .engine_history;
    };
    EXPECT_TRUE(std::holds_alternative<EngineHistoryUnreadable>(with_hist(bytes({6, 'x'}))));
    EXPECT_EQ(std::get<EngineHistory>(with_hist(bytes({1, 'v'}))), (EngineHistory{"v", {}}));
}

// --- The history's chunks in the whole file ---

TEST(FormatHistoryFile, TheHistoryGoesBetweenReadAndHistOnlyWithASnapshot) {
    // One step on one path, with a detached version of no entries, which must come back as a
    // version and not as none.
    History history = test::history({test::step(1, 1, std::nullopt)}, {test::path(1)});
    history.set_detached_version(vorn::Frontiers{});
    const Bytes snapshot = bytes({9});
    using Tags = std::vector<std::string>;
    // The history is written only beside a snapshot, so with nullopt the one passed in leaves no
    // chunk.
    EXPECT_EQ(tags_of(write(small_document(), "w", std::nullopt, &history).value()),
              (Tags{"Head", "Read"}));
    // A path without steps counts as nothing to store: the snapshot is written, Path and Step are
    // not.
    const History empty = test::history({}, {test::path(1)});
    EXPECT_EQ(tags_of(write(small_document(), "w", ByteSpan(snapshot), &empty).value()),
              (Tags{"Head", "Read", "Hist"}));

    const Bytes file = write(small_document(), "w", ByteSpan(snapshot), &history).value();
    EXPECT_EQ(tags_of(file), (Tags{"Head", "Read", "Path", "Step", "Hist"}));
    // "Head": the writer, the current path, and the empty detached version as count 0.
    const Chunk head = split_chunks(file).value().at(0);
    // Field 2 is the current path: sixteen bytes that spell id 1, highest byte first. Field 3 is
    // one byte long, its count.
    EXPECT_EQ(Bytes(head.payload.begin(), head.payload.end()),
              concat({bytes({1, 1, 'w', 2, 16, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 3, 1, 0})}));

    const auto contents = read(file);
    ASSERT_TRUE(contents.has_value()) << contents.error().message();
    ASSERT_TRUE(contents->history);
    EXPECT_FALSE(contents->history_unreadable);
    EXPECT_EQ(contents->history->steps(), history.steps());
    EXPECT_EQ(contents->history->detached_version(), vorn::Frontiers{});
    EXPECT_EQ(contents->document, small_document());
}

TEST(FormatHistoryFile, AnUnreadableHistoryLeavesTheDocument) {
    const History history = test::history({test::step(1, 1, std::nullopt)}, {test::path(1)});
    const Bytes snapshot = bytes({9});
    const Bytes file = write(small_document(), "w", ByteSpan(snapshot), &history).value();
    // The chunks point into file, which has to outlive them: rebuilt steps back from a payload
    // pointer to find the frame around it.
    const std::vector<Chunk> chunks = split_chunks(file).value();
    // The file again with the chunk of that tag left out or its payload's last byte flipped;
    // every other chunk as it was framed.
    const auto rebuilt = [&](std::string_view tag, bool drop) {
        Bytes out = write_header(1, 2);
        for (const Chunk& chunk : chunks) {
            // Back over the length, the tag and the codec byte, 4 + 4 + 1, to the start of the
            // frame; from there the payload length plus frame_overhead reaches the end of the
            // check.
            const uint8_t* start = chunk.payload.data() - 9;
            Bytes framed(start, start + chunk.length + frame_overhead);
            if (chunk.tag == tag_value(tag)) {
                if (drop) continue;
                // Four check bytes end the frame, so size() - 5 is the last byte of the payload.
                // The check is copied unchanged and no longer matches. This needs a payload of at
                // least one byte; with none it would hit the codec.
                framed[framed.size() - 5] ^= 0x01;
            }
            out = concat({out, framed});
        }
        return out;
    };
    // Path and Step are needed together: losing or damaging one of them makes the history
    // unreadable, not merely absent as it is when neither was written. The document comes through
    // in all four combinations.
    for (const auto& [tag, drop] : {std::pair{"Path", true}, {"Step", true}, {"Path", false},
                                     {"Step", false}}) {
        const auto contents = read(rebuilt(tag, drop));
        ASSERT_TRUE(contents.has_value()) << tag;
        EXPECT_FALSE(contents->history) << tag;
        EXPECT_TRUE(contents->history_unreadable) << tag;
        EXPECT_EQ(contents->document, small_document()) << tag;
    }
}

}  // namespace
}  // namespace penloft::core::format
