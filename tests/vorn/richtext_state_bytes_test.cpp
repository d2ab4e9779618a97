// The stored bytes of a rich-text state: exact layouts, every refusal of damaged bytes with its
// text, round trips from both forms, and the lazy build of a decoded state.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "richtext_state_test_support.h"
#include "vorn/columnar/records.h"
#include "vorn/common/leb128.h"
#include "vorn/state/peer_table.h"
#include "vorn/state/richtext/richtext_state_codec.h"

namespace vorn::richtext {
namespace PENLOFT_FILE_LOCAL {

using columnar::StyleMarkEntry;
using columnar::TextSpanRow;
using testing::entities;

// Works on either form of the state, loader or built, which lets the tests compare the bytes that
// each form gives.
Bytes encode(const LazyRichtextState& state) {
    Bytes out;
    encode_richtext_state(state, out);
    return out;
}

// Decodes the value part and then the state part.
Result<LazyRichtextState, VornError> decode(ByteSpan bytes) {
    // The spans store lengths but no characters, so the state part needs the text read here as
    // well as the bytes left after it. A refusal of the value part is returned at once, with its
    // own error text.
    const DecodedTextValue value = TRY(decode_text_value(bytes));
    return decode_richtext_state(value.text, value.rest);
}

// A state part written field by field, so that it can hold what no encoder writes.
Bytes state_part(const std::vector<PeerID>& peers, const std::vector<TextSpanRow>& spans,
                 const std::vector<std::string>& keys, const std::vector<StyleMarkEntry>& marks) {
    Bytes out;
    encode_peer_table(peers, out);
    // The record opens with its 3 fields (spans, keys, marks), and the spans with their 4 columns.
    // A refusal case below writes 3 columns here to have the record turned down.
    out.push_back(3);
    out.push_back(4);
    // Stores one field of all rows as its own run-length coded column, behind its byte length.
    // Each call needs a new encoder, as finish() uses it up.
    const auto column = [&](auto field) {
        columnar::DeltaRleEncoder encoder;
        for (const TextSpanRow& row : spans)
            encoder.push(field(row));
        write_len_prefixed_bytes(out, std::move(encoder).finish());
    };
    // The reader tells the columns apart by position alone, so these four calls must keep this
    // order.
    column([](const TextSpanRow& r) { return r.peer_index; });
    column([](const TextSpanRow& r) { return r.counter; });
    column([](const TextSpanRow& r) { return r.lamport_offset; });
    column([](const TextSpanRow& r) { return r.length; });
    write_leb128(out, keys.size());
    for (const std::string& key : keys)
        write_len_prefixed_bytes(out, as_bytes(key));
    write_leb128(out, marks.size());
    for (const StyleMarkEntry& mark : marks) {
        // Each mark is a record of 3 fields: key index, value and info.
        out.push_back(3);
        write_leb128(out, mark.key_index);
        encode_value(mark.value, out);
        out.push_back(mark.info);
    }
    return out;
}

StyleMarkEntry bold_mark() {
    // Key index 0, so a state that uses this mark must list "bold" as its first key. The info byte
    // is the one that a kExpandAfter mark is shown to store in StyleAnchorsAndTheirMark.
    return {0, VornValue::from_bool(true), 0x84};
}

TEST(RichtextStateBytes, EmptyText) {
    const Bytes bytes = encode(LazyRichtextState());
    // Empty parts still write their counts: no text, no peers, the 3 and the 4, four columns of
    // length 0, no keys and no marks, which makes ten bytes.
    EXPECT_EQ(bytes, (Bytes{0x00, 0x00, 0x03, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}));
    const LazyRichtextState decoded = decode(bytes).value();
    // Decoding stops at the loader. A null loader here would leave the next two checks with
    // nothing to read.
    ASSERT_NE(decoded.loader(), nullptr);
    EXPECT_TRUE(decoded.loader()->elements().empty());
    EXPECT_EQ(decoded.loader()->entity_len(), 0u);
}

TEST(RichtextStateBytes, OneRunOfOnePeer) {
    RichtextStateLoader loader;
    // The id is peer 7, lamport 9, counter 5. The lamport is stored as its distance from the
    // counter, 9 - 5 = 4, and the peer as an index into the peer table.
    loader.push(TextChunk(testing::TextBuffer().add("abc"), {7, 9, 5}));
    const Bytes bytes = encode(LazyRichtextState(std::move(loader)));
    // "abc" | 1 peer: 7 | 3 fields, 4 columns: [0], [5], [4], [3] | no keys, no marks
    EXPECT_EQ(bytes, (Bytes{0x03, 'a',  'b',  'c',  0x01, 0x07, 0x00, 0x00, 0x00, 0x00,
                            0x00, 0x00, 0x00, 0x03, 0x04, 0x02, 0x01, 0x00, 0x02, 0x01,
                            0x0A, 0x02, 0x01, 0x08, 0x02, 0x01, 0x06, 0x00, 0x00}));
    const LazyRichtextState decoded = decode(bytes).value();
    ASSERT_EQ(decoded.loader()->elements().size(), 1u);
    const TextChunk& chunk = *decoded.loader()->elements()[0].as_text();
    // The lamport has to come back as counter 5 plus offset 4, and the peer as entry 0 of the
    // table.
    EXPECT_EQ(chunk.id(), (IdFull{7, 9, 5}));
    EXPECT_EQ(chunk.text().as_str(), "abc");
}

TEST(RichtextStateBytes, StyleAnchorsAndTheirMark) {
    RichtextState state;
    testing::Typist typist(4);
    // Takes counters 0 to 2, one for each character, which is why the mark's op starts at 3.
    typist.type(state, 0, "abc");
    // The op gets counter 3 and lamport 3.
    typist.mark(state, 1, 2, "bold", VornValue::from_bool(true), testing::kExpandAfter);
    const Bytes bytes = encode(LazyRichtextState(std::move(state)));
    const auto value = decode_text_value(bytes).value();
    EXPECT_EQ(value.text.as_string(), "abc");
    // The peer table comes before the record and has to be read off first, since the record
    // decoder takes whatever the reader has left.
    ByteReader in(value.rest);
    EXPECT_EQ(decode_peer_table(in, "x").value(), std::vector<PeerID>{4});
    const columnar::RichtextRecord record = columnar::decode_richtext_record(in.rest()).value();
    // The length tells what a row is: above zero a text run, 0 a style start, -1 a style end.
    // Marking "b" splits "abc" into three runs, and the end carries the start's counter plus one,
    // 3 + 1 = 4. Offsets are 0 because lamport and counter run level here.
    EXPECT_EQ(record.spans,
              (std::vector<TextSpanRow>{
                  {0, 0, 0, 1}, {0, 3, 0, 0}, {0, 1, 0, 1}, {0, 4, 0, -1}, {0, 2, 0, 1}}));
    EXPECT_EQ(record.keys, std::vector<InternalString>{InternalString("bold")});
    EXPECT_EQ(record.marks, std::vector<StyleMarkEntry>{bold_mark()});
}

TEST(RichtextStateBytes, ValuePartRefusals) {
    // In turn: no length at all, a length of 3 with one byte behind it, a byte that is not UTF-8,
    // and a length whose continuation bit promises another byte. They share one error text, so the
    // byte count printed on failure tells them apart.
    const Bytes cases[] = {{}, {0x03, 'a'}, {0x01, 0xFF}, {0x80}};
    for (const Bytes& bytes : cases) {
        EXPECT_EQ(decode_text_value(bytes).error(),
                  VornError(VornError::DecodeError{"Decode list value failed"}))
            << bytes.size();
    }
    // The last byte lies past the two characters and must be handed on as the rest, not refused.
    const Bytes ok{0x02, 'h', 'i', 0x07};
    const DecodedTextValue value = decode_text_value(ok).value();
    EXPECT_EQ(value.text, VornValue::from_str("hi"));
    EXPECT_EQ(value.rest.size(), 1u);
}

TEST(RichtextStateBytes, StatePartRefusals) {
    const VornValue abc = VornValue::from_str("abc");
    Bytes huge_table;
    // A peer takes 8 bytes, so 2^61 peers need 2^64 bytes, one more than 64 bits can hold. The
    // product has to be checked before it is compared with the input size.
    write_leb128(huge_table, uint64_t{1} << 61);
    struct Case {
        const char* name;
        VornValue value;
        Bytes bytes;
        std::string text;  // after "Decode richtext state failed: "
    };
    // A row is {peer index, counter, lamport offset, length}, and "abc" gives 3 characters to
    // cover. Lengths must add up to exactly that: 4 runs past the text, 2 leaves some over. A
    // start at counter 4 needs its end at counter 5 of the same peer, so an end at 4, or at 5 of
    // the second peer, matches nothing. Counter 5 with offset -6 gives lamport -1. Each start uses
    // up one mark, so marks may neither run out nor remain.
    const Case cases[] = {
        {"no peer table", abc, {}, "invalid peer table length"},
        {"peer count runs off", abc, {0x80}, "invalid peer table length"},
        {"peer table too long", abc, huge_table, "peer table byte length overflow"},
        {"truncated peers", abc, {0x01, 0x07, 0x00}, "truncated peer table"},
        {"value not a string", VornValue::from_i64(3), state_part({1}, {{0, 0, 0, 3}}, {}, {}),
         "value is not a string"},
        {"body cut short",
         abc,
         {0x00, 0x03, 0x04, 0x05},
         "invalid spans: serialization error: the input ends early"},
        {"too few span columns",
         abc,
         {0x00, 0x03, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00},
         "invalid spans: serialization error: a value could not be read"},
        {"peer index out of range", abc, state_part({1}, {{1, 0, 0, 3}}, {}, {}),
         "peer index out of range"},
        {"negative counter", abc, state_part({1}, {{0, -1, 1, 3}}, {}, {}), "negative counter"},
        {"lamport overflow", abc, state_part({1}, {{0, 5, INT32_MAX, 3}}, {}, {}),
         "lamport overflow"},
        {"negative lamport", abc, state_part({1}, {{0, 5, -6, 3}}, {}, {}), "negative lamport"},
        {"end without start", abc, state_part({1}, {{0, 0, 0, 3}, {0, 4, 0, -1}}, {}, {}),
         "unmatched style end"},
        {"end one counter off", abc,
         state_part({1}, {{0, 4, 0, 0}, {0, 0, 0, 3}, {0, 4, 0, -1}}, {"bold"}, {bold_mark()}),
         "unmatched style end"},
        {"end of another peer", abc,
         state_part({1, 2}, {{0, 4, 0, 0}, {0, 0, 0, 3}, {1, 5, 0, -1}}, {"bold"}, {bold_mark()}),
         "unmatched style end"},
        {"start without a mark", abc, state_part({1}, {{0, 4, 0, 0}, {0, 0, 0, 3}}, {}, {}),
         "missing style mark"},
        {"mark key out of range", abc,
         state_part({1}, {{0, 4, 0, 0}, {0, 0, 0, 3}, {0, 5, 0, -1}}, {"bold"},
                    {{1, VornValue::from_bool(true), 0x84}}),
         "style key index out of range"},
        {"length -2", abc, state_part({1}, {{0, 0, 0, -2}}, {}, {}), "invalid text span length"},
        {"run past the text", abc, state_part({1}, {{0, 0, 0, 4}}, {}, {}),
         "text span exceeds value length"},
        {"text left over", abc, state_part({1}, {{0, 0, 0, 2}}, {}, {}),
         "text value not fully covered"},
        {"mark left over", abc, state_part({1}, {{0, 0, 0, 3}}, {"bold"}, {bold_mark()}),
         "unused style mark"},
        {"start without end", abc,
         state_part({1}, {{0, 4, 0, 0}, {0, 0, 0, 3}}, {"bold"}, {bold_mark()}),
         "unclosed style mark"},
        {"two starts of one style", abc,
         state_part({1}, {{0, 4, 0, 0}, {0, 4, 0, 0}, {0, 0, 0, 3}, {0, 5, 0, -1}}, {"bold"},
                    {bold_mark(), bold_mark()}),
         "duplicate style start"},
    };
    for (const Case& c : cases) {
        const auto decoded = decode_richtext_state(c.value, c.bytes);
        // Stops the test here, because the next check reads an error that a successful decode does
        // not have.
        ASSERT_FALSE(decoded.has_value()) << c.name;
        EXPECT_EQ(decoded.error(),
                  VornError(VornError::DecodeError{"Decode richtext state failed: " + c.text}))
            << c.name;
    }
}

// Deletes the characters of a text range as a text handler does, leaving the anchors in it.
void delete_text(RichtextState& state, uint64_t start, uint64_t len) {
    // Anchors take up entity positions but no text, so one text range can turn into several entity
    // ranges with anchors between them.
    const auto ranges = state.entity_ranges_for_text_range(start, len, PosUnit::Unicode);
    // Goes from the last range to the first: draining an early range would move the later ones
    // down and make their starts wrong.
    for (auto range = ranges.rbegin(); range != ranges.rend(); ++range)
        state.drain_by_entity_index(range->entity_start, range->len);
}

// A state with two peers, several runs and overlapping styles, built by editing.
RichtextState edited_state() {
    // Mixes what the codec has to keep apart: characters of one, two and four bytes, one peer's
    // run split by another peer's insert, styles that overlap, and a null value for a key already
    // in use.
    RichtextState state;
    testing::Typist one(11);
    testing::Typist two(22);
    one.type(state, 0, "Hello w\xC3\xB6rld, \xF0\x9F\x98\x80!");
    two.type(state, 5, " there");
    one.mark(state, 0, 5, "bold", VornValue::from_bool(true), testing::kExpandAfter);
    two.mark(state, 3, 12, "comment:7", VornValue::from_str("note"), testing::kExpandNone);
    one.mark(state, 2, 4, "bold", VornValue::null(), testing::kExpandBoth);
    // The text reads "Hello there..." at this point, so this takes out "ere" and cuts the second
    // peer's run short.
    delete_text(state, 8, 3);
    return state;
}

TEST(RichtextStateBytes, RoundTripsFromBothForms) {
    RichtextState state = edited_state();
    // The delta and the shape are taken now, because encoding moves the state away.
    const VornValue delta = state.get_delta();
    const std::string shape = entities(state);
    const Bytes built = encode(LazyRichtextState(std::move(state)));

    LazyRichtextState decoded = decode(built).value();
    ASSERT_FALSE(decoded.is_built());
    // Compared while the state is still unbuilt, so this reads the loader's elements and not a
    // tree made from them.
    EXPECT_EQ(entities(decoded), shape);
    // Saved again untouched: the same bytes and the same loader.
    const Bytes again = encode(decoded);
    EXPECT_EQ(again, built);
    // Loaders are compared by their debug text, which covers a second trip through the bytes
    // without building either state.
    EXPECT_EQ(debug(*decode(again).value().loader()), debug(*decoded.loader()));
    // Built: the same text, styles and bytes.
    EXPECT_EQ(decoded.get().get_delta(), delta);
    decoded.get().check();
    // The state is built by now, so these bytes come from the built form and must equal those
    // written from the loader.
    EXPECT_EQ(encode(decoded), built);
}

// Damage may still decode, for instance when a flip turns one letter into another. The test
// therefore asks for one of two outcomes: a decode error with a known text, or a state that can be
// built, checked and saved again.
TEST(RichtextStateBytes, EveryCutOrFlipIsRefusedOrReadable) {
    const Bytes good = encode(LazyRichtextState(edited_state()));
    std::vector<Bytes> damaged;
    // Takes each proper prefix, from no bytes up to one short of the whole.
    for (size_t len = 0; len < good.size(); ++len)
        damaged.emplace_back(good.begin(), good.begin() + static_cast<ptrdiff_t>(len));
    for (size_t i = 0; i < good.size(); ++i) {
        // Flips the lowest bit, the highest bit, which in a LEB128 number says whether more bytes
        // follow, and then all eight.
        for (const uint8_t mask : {0x01, 0x80, 0xFF}) {
            Bytes flipped = good;
            flipped[i] ^= mask;
            damaged.push_back(std::move(flipped));
        }
    }
    for (const Bytes& bytes : damaged) {
        auto decoded = decode(bytes);
        if (!decoded) {
            const auto* error = decoded.error().get<VornError::DecodeError>();
            ASSERT_NE(error, nullptr);
            // Two texts are possible because the value part and the state part are decoded in
            // turn, each with its own message.
            EXPECT_TRUE(error->text.starts_with("Decode richtext state failed") ||
                        error->text == "Decode list value failed")
                << error->text;
            continue;
        }
        // Must come before get(): this encodes the loader, and the same call after the build
        // encodes the built form. The input is no yardstick, since damaged bytes need not be what
        // the encoder would write.
        const Bytes reencoded = encode(*decoded);
        decoded->get().check();
        EXPECT_EQ(encode(*decoded), reencoded);
        // What the encoder writes for an accepted state has to decode without error and give the
        // same bytes once more.
        EXPECT_EQ(encode(decode(reencoded).value()), reencoded);
    }
}

TEST(RichtextStateLazy, AccessorsBuildOnceAndForGood) {
    // The encoded bytes are a temporary that is gone after this line, so a decoded state must hold
    // its own text.
    LazyRichtextState state = decode(encode(LazyRichtextState(edited_state()))).value();
    ASSERT_FALSE(state.is_built());
    // A query by index needs the built form, so this first call builds it. Byte 3 lies within the
    // ASCII "Hello", where bytes and event positions agree.
    EXPECT_EQ(lazy_richtext_index_to_event_index(state, 3, PosUnit::Bytes), 3u);
    ASSERT_TRUE(state.is_built());
    // An edit made now survives the next read: the state is not rebuilt from the loader.
    testing::Typist(33).insert_at(state.get(), 0, "> ");
    // Gives 3 with or without the edit, as the text still begins with ASCII. Its purpose is to go
    // through the lazy access again; the text check after it shows that the edit is still there.
    EXPECT_EQ(lazy_richtext_index_to_event_index(state, 3, PosUnit::Bytes), 3u);
    EXPECT_TRUE(state.get_text_value().as_string().starts_with("> Hello"));
}

TEST(RichtextStateLazy, StyleQueriesThroughTheLazyState) {
    LazyRichtextState state = decode(encode(LazyRichtextState(edited_state()))).value();
    // Turns the first two characters into entity positions, which count anchors too. The style
    // queries below take such positions, not text positions.
    const MarkRange range = lazy_richtext_entity_range_for_mark(state, 0, 2, PosUnit::Unicode);
    EXPECT_TRUE(state.is_built());
    EXPECT_TRUE(lazy_richtext_has_key_in_range(state, range.start, range.end, "bold"));
    // The comment mark is stored under "comment:7" and begins at 3, beyond the two characters
    // asked about.
    EXPECT_FALSE(lazy_richtext_has_key_in_range(state, range.start, range.end, "comment"));
    EXPECT_TRUE(lazy_richtext_range_has_value(state, range.start, range.end, "bold",
                                              VornValue::from_bool(true)));
    // A state without any style has to answer both queries with false.
    LazyRichtextState plain;
    testing::Typist().type(plain.get(), 0, "abc");
    EXPECT_FALSE(lazy_richtext_has_key_in_range(plain, 0, 3, "bold"));
    EXPECT_FALSE(lazy_richtext_range_has_value(plain, 0, 3, "bold", VornValue::from_bool(true)));
}

TEST(RichtextStateLazy, ReadsTextAndIdsWithoutBuilding) {
    RichtextStateLoader loader;
    testing::TextBuffer buffer;
    const StyleOpRef bold =
        testing::style_op("bold", VornValue::from_bool(true), testing::kExpandAfter, 30, 8, 30);
    // Entities in order: "xy" at 0 and 1, Start at 2, "abcdef" at 3 to 8, End at 9. The Start has
    // to be pushed before its End, or the loader stops the process.
    loader.push(TextChunk(buffer.add("xy"), {9, 0, 0}));
    loader.push(StyleAnchor{bold, AnchorType::Start});
    loader.push(TextChunk(buffer.add("abcdef"), {8, 10, 10}));
    loader.push(StyleAnchor{bold, AnchorType::End});
    const LazyRichtextState state(std::move(loader));
    // The index counts text and skips anchors: 2 characters of "xy", then 13 - 10 = 3 into the
    // second chunk, which is 5, although the entity position is 6.
    EXPECT_EQ(richtext_find_index_of_id(state, 8, 13), 2u + 3u);
    EXPECT_EQ(richtext_find_index_of_id(state, 8, 10), 2u);
    EXPECT_EQ(richtext_find_index_of_id(state, 8, 30), 2u);  // the style's Start anchor
    // The chunk covers counters 10 to 15, so 16 is the first one past it and is not found.
    EXPECT_EQ(richtext_find_index_of_id(state, 8, 16), std::nullopt);
    EXPECT_EQ(richtext_find_index_of_id(state, 9, 1), 1u);
    EXPECT_EQ(state.get_text_value(), VornValue::from_str("xyabcdef"));
    EXPECT_FALSE(state.is_built());
    EXPECT_EQ(state.loader()->style_ranges().size(), 1u);
    // Style ranges count entities, unlike the indexes above: from the Start anchor at 2 to 10,
    // just past the End anchor at 9.
    EXPECT_EQ(state.loader()->style_ranges()[0].start, 2u);
    EXPECT_EQ(state.loader()->style_ranges()[0].end, 10u);
}

// A lone element is held apart from the vector of many: each count of elements, after any
// room asked, reads back in order from the loader, its copy and the state built of it.
TEST(RichtextStateLazy, LoaderKeepsItsElementsWhateverRoomWasAsked) {
    const char* const texts[] = {"ab", "c", "def"};
    // Covers no element, a lone one, and the step to two and three, where the lone element has to
    // join the others in the vector.
    for (size_t count = 0; count <= 3; ++count) {
        // Room of 0 or 1 can be less than what is pushed, count fits exactly and 8 is more than is
        // ever used.
        for (size_t room : {size_t{0}, size_t{1}, count, size_t{8}}) {
            SCOPED_TRACE(::testing::Message() << count << " elements, room " << room);
            RichtextStateLoader loader;
            loader.reserve(room);
            testing::TextBuffer buffer;
            std::string whole;
            for (size_t i = 0; i < count; ++i) {
                // A peer of its own each, so that no two elements merge.
                loader.push(TextChunk(buffer.add(texts[i]), {i + 1, 0, 0}));
                whole += texts[i];
            }
            // Copied before the loader is moved into the state below, so both can be read side by
            // side.
            const RichtextStateLoader copy = loader;
            // Gives both pointers in the loop's list the same const type, without which the list
            // would not compile.
            const RichtextStateLoader& original = loader;
            for (const RichtextStateLoader* read : {&original, &copy}) {
                ASSERT_EQ(read->elements().size(), count);
                for (size_t i = 0; i < count; ++i)
                    EXPECT_EQ(read->elements()[i].as_text()->id().peer, i + 1);
            }
            // The texts are ASCII and there are no anchors, so bytes, characters and entities come
            // to the same number.
            EXPECT_EQ(loader.entity_len(), whole.size());
            LazyRichtextState state(std::move(loader));
            EXPECT_EQ(state.get_text_value(), VornValue::from_str(whole));
            // get() builds the state, so the text is read from the loader before this line and
            // from the built form after it.
            EXPECT_EQ(state.get().len(PosUnit::Unicode), whole.size());
            EXPECT_EQ(state.get_text_value(), VornValue::from_str(whole));
        }
    }
}

// Bytes with such an end are refused with an error by the decoder, while a direct push of one is a
// caller's mistake and ends the process.
TEST(RichtextStateLazyDeathTest, AnEndWithoutItsStartIsFatal) {
    RichtextStateLoader loader;
    EXPECT_DEATH(loader.push(StyleAnchor{testing::bold_op(), AnchorType::End}),
                 "Style start not found");
}

}  // namespace
}  // namespace vorn::richtext
