// The rich-text state's elements, caches and position units: chunk rules, the five units and
// their conversions, checked against a flat model of the same elements.
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "richtext_state_test_support.h"

namespace vorn::richtext {
namespace PENLOFT_FILE_LOCAL {

using testing::TextBuffer;
using testing::Typist;

// Each call builds its own buffer, so slices from two calls do not share one, which the "other
// buffer" merge case relies on. The TextBuffer is a temporary that is gone when the call returns,
// so the slice has to keep the bytes alive itself.
ArenaTextSlice own_slice(std::string_view text) {
    return TextBuffer(text.size()).add(text);
}

TEST(TextChunk, CountsCharactersAndUtf16Units) {
    struct Case {
        const char* name;
        std::string_view bytes;
        int32_t unicode;
        int32_t utf16;
    };
    // The UTF-16 counts differ from the character counts only for characters above U+FFFF, which
    // take a surrogate pair: "mixed" is 1 + 1 + 2 = 4 units for 3 characters. Empty text is
    // accepted and counts as zero in both.
    const Case cases[] = {
        {"ascii", "abc", 3, 3},
        {"two-byte character", "\xC3\xA9", 1, 1},
        {"four-byte character", "\xF0\x9F\x98\x80", 1, 2},
        {"mixed", "a\xC3\xA9\xF0\x9F\x98\x80", 3, 4},
        {"empty", "", 0, 0},
    };
    for (const Case& c : cases) {
        const auto chunk = TextChunk::try_new(own_slice(c.bytes), {1, 0, 0});
        ASSERT_TRUE(chunk.has_value()) << c.name;
        EXPECT_EQ(chunk->unicode_len(), c.unicode) << c.name;
        EXPECT_EQ(chunk->utf16_len(), c.utf16) << c.name;
    }
    // A lone continuation byte cannot begin a character, and \xC3 promises a second byte that does
    // not come. The valid "a" before it does not save the chunk: try_new refuses the text as a
    // whole.
    EXPECT_EQ(TextChunk::try_new(own_slice("\x80"), {1, 0, 0}).error(), Utf8Error{});
    EXPECT_EQ(TextChunk::try_new(own_slice("a\xC3"), {1, 0, 0}).error(), Utf8Error{});
}

TEST(TextChunk, SplitCountsBytesUnitsAndIds) {
    // The second character takes two bytes.
    TextChunk left(own_slice("a\xC3\xA9xyz"), {7, 20, 10});
    // The argument counts characters, not bytes: 2 characters are 1 + 2 = 3 bytes, so the cut
    // falls before "x". The chunk keeps the front and the rest is returned, with lamport and
    // counter both moved on by the characters left behind: 20 + 2 and 10 + 2.
    const TextChunk right = left.split(2);
    EXPECT_EQ(left.text().as_str(), "a\xC3\xA9");
    EXPECT_EQ(left.unicode_len(), 2);
    EXPECT_EQ(left.utf16_len(), 2);
    EXPECT_EQ(left.id(), (IdFull{7, 20, 10}));
    EXPECT_EQ(right.text().as_str(), "xyz");
    EXPECT_EQ(right.unicode_len(), 3);
    EXPECT_EQ(right.utf16_len(), 3);
    EXPECT_EQ(right.id(), (IdFull{7, 22, 12}));
    // Both halves still point at neighbouring bytes of one buffer, so the split can be undone by a
    // merge.
    EXPECT_TRUE(left.text().can_extend_by(right.text()));
}

TEST(TextChunk, SliceKeepsTheBufferAndShiftsTheId) {
    // The literal is broken up because a hex escape takes in every hex digit that follows it, and
    // "b" and "d" are hex digits.
    const TextChunk chunk(own_slice("\xF0\x9F\x98\x80"
                                    "b\xC3\xA9"
                                    "d"),
                          {3, 40, 5});
    struct Case {
        uint32_t start, end;
        std::string_view text;
        int32_t utf16;
    };
    // The bounds are characters. 1 to 3 is "b\xC3\xA9", three bytes but two UTF-16 units; the
    // whole text has 2 + 1 + 1 + 1 = 5 units.
    const Case cases[] = {
        {0, 4,
         "\xF0\x9F\x98\x80"
         "b\xC3\xA9"
         "d",
         5},
        {0, 1, "\xF0\x9F\x98\x80", 2},
        {1, 3, "b\xC3\xA9", 2},
        {3, 4, "d", 1},
    };
    for (const Case& c : cases) {
        const TextChunk part = chunk.slice(c.start, c.end);
        EXPECT_EQ(part.text().as_str(), c.text) << c.start;
        EXPECT_EQ(part.utf16_len(), c.utf16) << c.start;
        // One id belongs to each character, so a part starting at character 3 has lamport 43 and
        // counter 8, however many bytes come before it.
        EXPECT_EQ(part.id(), (IdFull{3, 40 + c.start, static_cast<Counter>(5 + c.start)}));
        EXPECT_EQ(part.text().buffer(), chunk.text().buffer());
    }
    // In ASCII text the character and byte offsets are the same, so this case has no widths to
    // account for.
    const TextChunk ascii(own_slice("hello"), {1, 0, 0});
    EXPECT_EQ(ascii.slice(1, 4).text().as_str(), "ell");
}

// Cutting a chunk in place leaves the chunk its slice would be (range, id and both lengths),
// in every width of character.
TEST(TextChunk, CuttingInPlaceEqualsTheSliceOfWhatRemains) {
    const std::string_view texts[] = {"hello",
                                      "\xF0\x9F\x98\x80"
                                      "b\xC3\xA9"
                                      "d\xF0\x9F\x98\x81"};
    for (const std::string_view text : texts) {
        const TextChunk chunk(own_slice(text), {3, 40, 5});
        const auto chars = static_cast<uint32_t>(chunk.unicode_len());
        // Stops one short of the length, since a cut has to leave at least one character. For n =
        // 2, "hello" becomes "llo" with id {3, 42, 7} when cut at the front and "hel" with the id
        // unchanged when cut at the back.
        for (uint32_t n = 1; n < chars; ++n) {
            TextChunk front = chunk;
            front.remove_prefix(n);
            EXPECT_EQ(front, chunk.slice(n, chars)) << text << " prefix " << n;
            TextChunk back = chunk;
            back.remove_suffix(n);
            EXPECT_EQ(back, chunk.slice(0, chars - n)) << text << " suffix " << n;
        }
    }
}

TEST(TextChunk, OffsetsInsideCharactersNameThatCharacter) {
    // a (1 byte, 1 unit), é (2 bytes, 1 unit), 😀 (4 bytes, 2 units), b.
    const TextChunk chunk(own_slice("a\xC3\xA9\xF0\x9F\x98\x80"
                                    "b"),
                          {1, 0, 0});
    // The index is the byte offset; the value is the character there and whether the offset falls
    // inside it. Bytes 4 to 6 are within the emoji that starts at byte 3, hence {2, true}. Byte 8
    // is the end of the text, {4, false}, and byte 9, past the end, gives the character count with
    // the flag set.
    const ChunkOffset bytes[] = {{0, false}, {1, false}, {1, true},  {2, false}, {2, true},
                                 {2, true},  {2, true},  {3, false}, {4, false}, {4, true}};
    for (uint32_t b = 0; b < std::size(bytes); ++b)
        EXPECT_EQ(chunk.byte_to_unicode_offset(b), bytes[b]) << "byte " << b;
    // Only the emoji is two units wide, so unit 3, its second half, is the one offset here that
    // lies inside a character.
    const ChunkOffset units[] = {{0, false}, {1, false}, {2, false},
                                 {2, true},  {3, false}, {4, false}};
    for (uint32_t u = 0; u < std::size(units); ++u)
        EXPECT_EQ(chunk.utf16_to_unicode_offset(u), units[u]) << "unit " << u;
    // Character 3 is "b", after 1 + 2 + 4 bytes and 1 + 1 + 2 units.
    EXPECT_EQ(chunk.unicode_to_byte_offset(3), 7u);
    EXPECT_EQ(chunk.unicode_to_utf16_offset(3), 4u);
}

TEST(TextChunkDeathTest, RefusesBadSlicesAndText) {
    const TextChunk chunk(own_slice("abc"), {1, 0, 0});
    EXPECT_DEATH(chunk.slice(2, 2), "assertion failed: range.start < range.end");
    EXPECT_DEATH(chunk.slice(1, 4), "runs past its end");
    // The constructor ends the process on bad text, where try_new returns an error, so it suits
    // only text known to be UTF-8.
    EXPECT_DEATH(TextChunk(own_slice("\xFF"), {1, 0, 0}), "not UTF-8");
    // A cut keeps at least one character.
    TextChunk cut = chunk;
    // Each death statement runs in a child process, so `cut` still holds "abc" for the second one.
    // Removing 3 of 3 characters would leave nothing, and removing 0 is refused as well.
    EXPECT_DEATH(cut.remove_prefix(3), "keeps part of itself");
    EXPECT_DEATH(cut.remove_suffix(0), "keeps part of itself");
}

TEST(RichtextElem, MergesOnlyTextThatContinues) {
    // Both pieces go into one buffer, one after the other, so "cd" starts where the bytes of "ab"
    // end.
    TextBuffer buffer;
    const ArenaTextSlice ab = buffer.add("ab");
    const ArenaTextSlice cd = buffer.add("cd");
    const RichtextElem left = TextChunk(ab, {1, 10, 0});
    struct Case {
        const char* name;
        RichtextElem right;
        bool merges;
    };
    // "ab" uses lamports 10 and 11 and counters 0 and 1, so only {1, 12, 2} continues it. Each
    // text case after the first breaks one condition and keeps the rest; the byte gap takes just
    // "d", whose id fits but which leaves the byte of "c" between the two.
    const Case cases[] = {
        {"contiguous bytes and ids", TextChunk(cd, {1, 12, 2}), true},
        {"lamport gap of one", TextChunk(cd, {1, 13, 2}), false},
        {"counter gap", TextChunk(cd, {1, 12, 3}), false},
        {"other peer", TextChunk(cd, {2, 12, 2}), false},
        {"other buffer", TextChunk(own_slice("cd"), {1, 12, 2}), false},
        {"byte gap", TextChunk(cd.slice(1, 2), {1, 12, 2}), false},
        {"anchor", StyleAnchor{testing::bold_op(), AnchorType::Start}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RichtextElem::can_merge(left, c.right), c.merges) << c.name;
    const RichtextElem anchor = StyleAnchor{testing::bold_op(), AnchorType::End};
    EXPECT_FALSE(RichtextElem::can_merge(anchor, anchor));
    // An anchor has no length in any text unit but takes one entity, which is why entity positions
    // run ahead of text positions once a style is present.
    EXPECT_EQ(anchor.cache(), (PosCache{0, 0, 0, 1}));
    EXPECT_EQ(left.cache(), (PosCache{2, 2, 2, 2}));
}

TEST(RichtextElemDeathTest, AnAnchorIsSlicedOnlyWhole) {
    // An anchor is one entity wide, so 0 to 1 is its only valid range; an empty one is refused as
    // it is for text.
    const RichtextElem anchor = StyleAnchor{testing::bold_op(), AnchorType::Start};
    EXPECT_EQ(testing::entities_of(anchor.slice(0, 1)), "<bold>");
    EXPECT_DEATH(anchor.slice(0, 0), "sliced only whole");
}

TEST(RichtextState, EmptyStateHasNoLengthAndNoText) {
    RichtextState state;
    for (const PosUnit unit :
         {PosUnit::Bytes, PosUnit::Unicode, PosUnit::Utf16, PosUnit::Event, PosUnit::Entity}) {
        EXPECT_EQ(state.len(unit), 0u);
        EXPECT_EQ(state.index_to_event_index(0, unit), 0u);
        EXPECT_EQ(state.event_index_to_unit(0, unit), 0u);
    }
    // With no elements there is no leaf to point at, so even position 0 has no cursor. The result
    // may be dereferenced only when the state is known to hold something.
    EXPECT_FALSE(richtext_btree_find_by_pos(state, PosUnit::Unicode, 0).has_value());
    EXPECT_TRUE(state.get_delta().as_list().empty());
    // On an empty state the error carries position 0 and length 0 with no message, not the end
    // that was asked for.
    EXPECT_EQ(state.get_text_slice(0, 1, PosUnit::Unicode).error(),
              VornError(VornError::OutOfBound{0, 0, ""}));
}

// a, é and 😀: 1, 2 and 4 bytes; 1, 1 and 2 UTF-16 units.
class ThreeWidths : public ::testing::Test {
protected:
    void SetUp() override { typist.type(state, 0, "a\xC3\xA9\xF0\x9F\x98\x80"); }
    RichtextState state;
    Typist typist;
};

TEST_F(ThreeWidths, LengthsInEveryUnit) {
    // Events count characters as Unicode does. Entities give the same number here only because
    // there are no anchors.
    EXPECT_EQ(state.len(PosUnit::Unicode), 3u);
    EXPECT_EQ(state.len(PosUnit::Event), 3u);
    EXPECT_EQ(state.len(PosUnit::Bytes), 7u);
    EXPECT_EQ(state.len(PosUnit::Utf16), 4u);
    EXPECT_EQ(state.len(PosUnit::Entity), 3u);
}

TEST_F(ThreeWidths, ConvertsBetweenUnits) {
    struct Case {
        uint64_t pos;
        PosUnit unit;
        uint64_t event;
    };
    // A position inside a character stands for that character's start.
    const Case to_event[] = {
        {0, PosUnit::Bytes, 0}, {1, PosUnit::Bytes, 1},   {2, PosUnit::Bytes, 1},
        {3, PosUnit::Bytes, 2}, {5, PosUnit::Bytes, 2},   {7, PosUnit::Bytes, 3},
        {1, PosUnit::Utf16, 1}, {2, PosUnit::Utf16, 2},   {3, PosUnit::Utf16, 2},
        {4, PosUnit::Utf16, 3}, {2, PosUnit::Unicode, 2}, {3, PosUnit::Entity, 3},
        {2, PosUnit::Event, 2},
    };
    // Bytes 3 to 6 belong to the emoji, so byte 5 gives event 2, as byte 3 does, and UTF-16 unit
    // 3, its second half, also gives 2.
    for (const Case& c : to_event)
        EXPECT_EQ(state.index_to_event_index(c.pos, c.unit), c.event) << c.pos << debug(c.unit);
    // The way back gives character starts only: event 2 is byte 3 or unit 2, so a position inside
    // a character does not survive a round trip.
    const Case from_event[] = {
        {7, PosUnit::Bytes, 3},   {4, PosUnit::Utf16, 3}, {3, PosUnit::Bytes, 2},
        {2, PosUnit::Utf16, 2},   {1, PosUnit::Bytes, 1}, {3, PosUnit::Entity, 3},
        {2, PosUnit::Unicode, 2},
    };
    for (const Case& c : from_event)
        EXPECT_EQ(state.event_index_to_unit(c.event, c.unit), c.pos) << c.event << debug(c.unit);
}

TEST(RichtextState, TextPositionsLandAfterAnchors) {
    // a <bold> b </bold>
    RichtextState state;
    Typist typist;
    typist.type(state, 0, "ab");
    typist.mark(state, 1, 2, "bold", VornValue::from_bool(true), testing::kExpandAfter);
    ASSERT_EQ(testing::entities(state), "a<bold>b</bold>");
    EXPECT_EQ(state.len(PosUnit::Entity), 4u);
    EXPECT_EQ(state.len(PosUnit::Unicode), 2u);
    // The entities are a = 0, <bold> = 1, b = 2 and </bold> = 3. Event 1 passes over the start
    // anchor to entity 2, and event 2, the end of the text, passes over the end anchor to 4. Going
    // the other way, entities 1 and 2 both give event 1, since the anchor adds no text.
    EXPECT_EQ(state.event_index_to_unit(1, PosUnit::Entity), 2u);
    EXPECT_EQ(state.event_index_to_unit(2, PosUnit::Entity), 4u);
    EXPECT_EQ(state.index_to_event_index(1, PosUnit::Entity), 1u);
    EXPECT_EQ(state.index_to_event_index(2, PosUnit::Entity), 1u);
    // The end of the text is a cursor on the last element, here the end anchor, at offset 1, which
    // is just past it.
    const QueryResult end = *richtext_btree_find_by_pos(state, PosUnit::Unicode, 2);
    EXPECT_FALSE(state.elems().elem(end.cursor.leaf).is_text());
    EXPECT_EQ(end.cursor.offset, 1u);
}

// Every position of every unit, converted to every unit, against a flat list of the same
// elements, over a state of many chunks and anchors.
TEST(RichtextState, ConversionsMatchAFlatModel) {
    const std::string_view pieces[] = {"x", "\xC3\xA9", "\xF0\x9F\x98\x80", "\xE4\xB8\xAD"};
    // The seed is fixed and the raw generator output is used, so a failing sequence comes back on
    // every run.
    std::mt19937 rng(11);
    RichtextState state;
    Typist typist;
    for (int i = 0; i < 300; ++i) {
        std::string text;
        for (int k = 1 + static_cast<int>(rng() % 4); k > 0; --k)
            text += pieces[rng() % std::size(pieces)];
        typist.type(state, rng() % (state.len(PosUnit::Unicode) + 1), text);
        // Marks after every 25th insert, 12 times in all, each with a key of its own.
        if (i % 25 == 24) {
            const uint64_t len = state.len(PosUnit::Unicode);
            const uint64_t a = rng() % len;
            // The end falls between a + 1 and len, so the range holds at least one character and
            // stays within the text.
            typist.mark(state, a, a + 1 + rng() % (len - a), "k" + std::to_string(i),
                        VornValue::from_bool(true), testing::kExpandNone);
        }
    }
    state.check();
    // Per entity: the totals before it in each unit; a text position names the first entity
    // at which its total is reached after every anchor there.
    struct Totals {
        uint64_t bytes = 0, unicode = 0, utf16 = 0;
    };
    // before[e] holds the totals in front of entity e. An anchor gets an entry but adds nothing to
    // the sum, so the entry after it is equal; one last entry stands for the end of the text.
    std::vector<Totals> before;
    Totals sum;
    for (const RichtextElem& elem : state.elems()) {
        if (const TextChunk* text = elem.as_text()) {
            for (uint32_t k = 0; k < static_cast<uint32_t>(text->unicode_len()); ++k) {
                before.push_back(sum);
                const TextChunk one = text->slice(k, k + 1);
                sum.bytes += one.byte_len();
                sum.utf16 += static_cast<uint64_t>(one.utf16_len());
                sum.unicode += 1;
            }
        } else {
            before.push_back(sum);
        }
    }
    before.push_back(sum);
    ASSERT_EQ(before.size(), state.len(PosUnit::Entity) + 1);
    // Whatever is not Bytes or Utf16 falls through to the character count, so this must not be
    // asked for Entity.
    const auto get = [](const Totals& t, PosUnit unit) {
        return unit == PosUnit::Bytes ? t.bytes : unit == PosUnit::Utf16 ? t.utf16 : t.unicode;
    };
    for (size_t e = 0; e < before.size(); ++e) {
        const QueryResult at = *richtext_btree_find_by_pos(state, PosUnit::Entity, e);
        EXPECT_EQ(state.cursor_to_index(at.cursor, PosUnit::Entity), e);
        for (const PosUnit unit : {PosUnit::Bytes, PosUnit::Unicode, PosUnit::Utf16}) {
            ASSERT_EQ(state.cursor_to_index(at.cursor, unit), get(before[e], unit));
        }
    }
    for (const PosUnit unit : {PosUnit::Bytes, PosUnit::Unicode, PosUnit::Utf16}) {
        // Positions only grow, so e can move forward without starting over, but it has to return
        // to 0 for each unit. It stops at the last entity whose total is at most pos: in
        // a<bold>b</bold> the character totals are 0, 1, 1, 2, 2, so position 1 gives entity 2,
        // and a byte inside a wide character stays at that character.
        size_t e = 0;
        for (uint64_t pos = 0; pos <= get(sum, unit); ++pos) {
            // The entity of the character holding pos (its start), after the anchors there.
            while (e + 1 < before.size() && get(before[e + 1], unit) <= pos)
                ++e;
            const QueryResult at = *richtext_btree_find_by_pos(state, unit, pos);
            ASSERT_EQ(state.cursor_to_index(at.cursor, PosUnit::Entity), e)
                << debug(unit) << " " << pos;
            ASSERT_EQ(state.index_to_event_index(pos, unit), before[e].unicode);
        }
    }
}

}  // namespace
}  // namespace vorn::richtext
