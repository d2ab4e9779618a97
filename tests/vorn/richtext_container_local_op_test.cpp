// Local ops on a text container's state, its whole-text delta and plain value, and the small
// pieces around them: the collector of removed style keys and length-prefixed texts.
#include <gtest/gtest.h>

#include "richtext_container_test_support.h"
#include "vorn/common/leb128.h"

namespace vorn::richtext_container_test {
namespace PENLOFT_FILE_LOCAL {

// Applies single local ops, mostly to a text of ten digits in which each digit equals its entity
// index, so an expected string shows at once which positions were touched. An op goes through
// apply_local_op with its full id, and the outcome is read back as plain text, styled text, chunks
// or the change counter. Several cases also check whether the state was built, because some ops
// and reads must leave decoded text as it is. The remaining cases read a whole state through
// to_diff and get_value, or call helpers that need no state.
RichtextState digits(Chunks& chunks) {
    return state_of({chunks.text("0123456789")});
}

// The sign of signed_len gives the direction, and pos is the first entity removed either way. The
// op's id is the same for every case, as only positions are examined.
OpContent delete_op(int64_t pos, int64_t signed_len) {
    return ListOpContent(ListOpContent::Delete{{ID{1, 50}, DeleteSpan{pos, signed_len}}});
}

TEST(RichtextContainerLocalOp, DeletesRunForwardOrBackward) {
    struct Case {
        int64_t pos;
        int64_t signed_len;
        const char* text;
    };
    const Case cases[] = {
        {5, -3, "0126789"},  // entities 3, 4, 5
        {5, 3, "0123489"},   // entities 5, 6, 7
        {5, 0, "0123456789"}, {0, -1, "123456789"}, {9, 1, "012345678"},
    };
    for (const Case& c : cases) {
        Chunks chunks;
        RichtextState state = digits(chunks);
        // From 5 with length -3 the entities 5, 4 and 3 go, so pos itself is included when running
        // backward.
        ASSERT_TRUE(state.apply_local_op(delete_op(c.pos, c.signed_len), {1, 60, 50}));
        EXPECT_EQ(plain_text(state), c.text) << c.pos << " " << c.signed_len;
        // Also holds for the delete of length 0, which changes no text but is still counted.
        EXPECT_EQ(state.change_counter(), 1u);
    }
}

TEST(RichtextContainerLocalOp, InsertTextGoesToItsEntityIndex) {
    Chunks chunks;
    RichtextState state = digits(chunks);
    const auto [slice, id] = chunks.slice("ab");
    const ListOpContent insert = ListOpContent::InsertText{slice, 0, 2, 3};
    ASSERT_TRUE(state.apply_local_op(insert, id));
    EXPECT_EQ(plain_text(state), "012ab3456789");
    // The insert starts at entity 3 and its ids are consecutive, so the second character, with
    // counter + 1, is found at index 4.
    const auto found = richtext::richtext_find_index_of_id(state.inner(), id.peer, id.counter + 1);
    EXPECT_EQ(found, 4u);
}

// ASCII text takes its lengths from the op's count of characters, other text counts its bytes:
// either way, new or joined to the chunk before, a chunk holds the lengths its bytes give.
TEST(RichtextContainerLocalOp, InsertedChunksHoldTheLengthsTheirBytesGive) {
    const char* const texts[] = {"x", "ab", "h\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80!"};
    for (const std::string text : texts) {
        Chunks chunks;
        RichtextState state = digits(chunks);
        // Characters, not bytes: the third text is one character of three bytes. Ids and positions
        // below advance by this count.
        const uint32_t n = richtext::testing::char_count(text);
        const auto [first, id] = chunks.slice(text);
        ASSERT_TRUE(state.apply_local_op(ListOpContent::InsertText{first, 0, n, 3}, id));
        // Typed on at its end: the next bytes of the buffer, the same peer's next ids.
        const ArenaTextSlice next = chunks.slice(text).first;
        // Lamport and counter both move on by n, so the second insert continues the first without
        // a gap; for ab, counter c is followed by c + 2.
        const IdFull next_id{id.peer, id.lamport + n, id.counter + static_cast<Counter>(n)};
        ASSERT_TRUE(state.apply_local_op(ListOpContent::InsertText{next, 0, n, 3 + n}, next_id));
        EXPECT_EQ(plain_text(state), "012" + text + text + "3456789");
        // The digits are split into 012 and 3456789 around one joined chunk. Had the second insert
        // stayed separate, there would be four elements.
        ASSERT_EQ(state.built().elems().size(), 3u) << text;
        for (const RichtextElem& elem : state.built().elems()) {
            const richtext::TextChunk& chunk = *elem.as_text();
            // Makes a chunk from the same bytes and id without being given any lengths; comparing
            // it whole exposes a length wrongly taken from the op.
            const auto counted = richtext::TextChunk::try_new(chunk.text(), chunk.id());
            ASSERT_TRUE(counted);
            EXPECT_EQ(chunk, *counted) << text;
        }
    }
}

// An empty text keeps its first insert as one decoded chunk; the next insert builds it and
// joins the chunk, as typing into a built text would.
TEST(RichtextContainerLocalOp, AFirstInsertKeepsAnEmptyTextUnbuilt) {
    const char* const texts[] = {"ab", "h\xC3\xA9", "\xF0\x9F\x98\x80!"};
    for (const std::string text : texts) {
        Chunks chunks;
        RichtextState state = empty_state();
        const uint32_t n = richtext::testing::char_count(text);
        const auto [first, id] = chunks.slice(text);
        ASSERT_TRUE(state.apply_local_op(ListOpContent::InsertText{first, 0, n, 0}, id));
        EXPECT_FALSE(state.is_built()) << text;
        EXPECT_EQ(state.plain_len(), n) << text;
        // Asserted rather than expected, because the next line indexes the first element.
        ASSERT_EQ(state.inner().loader()->elements().size(), 1u) << text;
        const richtext::TextChunk& chunk = *state.inner().loader()->elements()[0].as_text();
        const auto counted = richtext::TextChunk::try_new(chunk.text(), chunk.id());
        ASSERT_TRUE(counted);
        EXPECT_EQ(chunk, *counted) << text;
        // Each of these texts has two characters, so the second one sits at index 1. The lookup
        // runs while the state is still unbuilt.
        EXPECT_EQ(richtext::richtext_find_index_of_id(state.inner(), id.peer, id.counter + 1), 1u);

        const ArenaTextSlice next = chunks.slice(text).first;
        const IdFull next_id{id.peer, id.lamport + n, id.counter + static_cast<Counter>(n)};
        // Inserts at n, the end of the text, with the ids that follow on; both position and ids
        // have to continue the chunk for the two to join.
        ASSERT_TRUE(state.apply_local_op(ListOpContent::InsertText{next, 0, n, n}, next_id));
        ASSERT_TRUE(state.is_built()) << text;
        EXPECT_EQ(plain_text(state), text + text);
        EXPECT_EQ(state.built().elems().size(), 1u) << text;
        // One for each insert; building the state in between adds nothing.
        EXPECT_EQ(state.change_counter(), 2u);
        state.built().check();
    }
}

TEST(RichtextContainerLocalOp, StyleStartMarksItsRangeWithTheOpsId) {
    Chunks chunks;
    RichtextState state = digits(chunks);
    // The end is exclusive: 2 to 6 covers the digits 2, 3, 4 and 5, with the End anchor placed
    // before 6.
    const ListOpContent mark = ListOpContent::StyleStart{
        2, 6, InternalString("bold"), VornValue::from_bool(true), richtext::testing::kExpandAfter};
    const IdFull id{7, 40, 30};
    ASSERT_TRUE(state.apply_local_op(mark, id));
    EXPECT_EQ(entities(state), "01<bold>2345</bold>6789");
    EXPECT_EQ(styled(state), "01|2345{bold=Bool(true)}|6789");
    const richtext::StyleAnchor* anchor = nullptr;
    // Stops at the first anchor, which is the Start. For a text element as_anchor gives null, so
    // anchor stays null if none is found, and the assertion below guards the dereference.
    for (const RichtextElem& elem : state.built().elems())
        if ((anchor = elem.as_anchor()) != nullptr) break;
    ASSERT_NE(anchor, nullptr);
    // IdFull lists peer, lamport, counter, whereas StyleOp begins with lamport, peer, counter: {7,
    // 40, 30} becomes 40, 7, 30.
    EXPECT_EQ(*anchor->style,
              (richtext::StyleOp{40, 7, 30, InternalString("bold"), VornValue::from_bool(true),
                                 richtext::testing::kExpandAfter}));
}

TEST(RichtextContainerLocalOp, StyleEndAndSetOnlyCount) {
    const ListOpContent contents[] = {
        ListOpContent::StyleEnd{},
        ListOpContent::Set{IdLp{3, 1}, VornValue::from_i64(4)},
    };
    // Neither content touches the text or builds it, yet each raises the change counter by one.
    for (const ListOpContent& content : contents) {
        Chunks chunks;
        RichtextState state = digits(chunks);
        ASSERT_TRUE(state.apply_local_op(content, {1, 60, 50}));
        EXPECT_FALSE(state.is_built());
        EXPECT_EQ(plain_text(state), "0123456789");
        EXPECT_EQ(state.change_counter(), 1u);
    }
}

TEST(RichtextContainerLocalOpDeathTest, ContentsThatNeverReachTextAreFatal) {
    const OpContent contents[] = {
        ListOpContent(ListOpContent::Insert{SliceRange{0, 1}, 0}),
        ListOpContent(ListOpContent::Move{0, IdLp{1, 1}, 1}),
        MapSet{InternalString("k"), VornValue::from_i64(1)},
    };
    for (const OpContent& content : contents) {
        RichtextState state = empty_state();
        EXPECT_DEATH((void)state.apply_local_op(content, {1, 1, 1}), "unreachable");
    }
}

TEST(RichtextContainerToDiff, TheWholeTextAsStyledInserts) {
    RichtextState empty = empty_state();
    EXPECT_TRUE(empty.to_diff().empty());

    Chunks chunks;
    Chunks more(2);
    const StyleOpRef link = style("link", VornValue::from_str("u"), 300);
    // The two styles overlap without nesting: bold covers cd and e, link covers e and f, so only e
    // carries both. Each bold() call makes its own op, so the End is matched to its Start by
    // value.
    RichtextState state =
        state_of({chunks.text("ab"), start_of(bold()), chunks.text("cd"), start_of(link),
                  more.text("e"), end_of(bold()), more.text("f"), end_of(link), chunks.text("gh")});
    EXPECT_EQ(delta_form(state.to_diff()),
              "i\"ab\" i\"cd\"{bold=Bool(true)} "
              "i\"e\"{bold=Bool(true),link=String(VornStringValue(\"u\"))} "
              "i\"f\"{link=String(VornStringValue(\"u\"))} i\"gh\"");
    EXPECT_TRUE(state.is_built());
}

TEST(RichtextContainerGetValue, ReadsDecodedTextWithoutBuilding) {
    Chunks chunks;
    RichtextState state = state_of({chunks.text("h\xC3\xA9"), start_of(bold()), chunks.text("llo"),
                                    end_of(bold()), chunks.text("!")});
    EXPECT_EQ(state.get_value(), VornValue::from_str("h\xC3\xA9llo!"));
    EXPECT_FALSE(state.is_built());
    // Forces the build, so the same value is read once from the decoded elements and once from the
    // tree.
    state.built();
    EXPECT_EQ(state.get_value(), VornValue::from_str("h\xC3\xA9llo!"));
}

TEST(RichtextContainer, RemovedAnchorsGiveTheirKeys) {
    Chunks chunks;
    HashSet<InternalString> keys;
    collect_removed_style_key(keys, chunks.text("ab"));
    EXPECT_TRUE(keys.empty());
    collect_removed_style_key(keys, start_of(bold()));
    // An End anchor gives its key just as a Start does, even when the style's value is null.
    collect_removed_style_key(keys, end_of(style("link", VornValue::null(), 5)));
    collect_removed_style_key(keys, end_of(bold()));
    EXPECT_EQ(keys, (HashSet<InternalString>{InternalString("bold"), InternalString("link")}));
}

TEST(RichtextContainer, LengthPrefixedTextStopsAtTheEnd) {
    // The prefix promises 3 bytes but only 2 follow.
    const Bytes short_text = {0x03, 'a', 'b'};
    ByteReader in(short_text);
    EXPECT_EQ(read_len_prefixed_str(in), std::unexpected(SerialErrorKind::UnexpectedEnd));
    // Only the prefix has been consumed; the failed read leaves the two text bytes in place.
    EXPECT_EQ(in.position(), 1u);
    const Bytes empty = {0x00};
    ByteReader none(empty);
    // A length of zero is a valid empty text, not an error.
    EXPECT_EQ(read_len_prefixed_str(none), "");
    EXPECT_TRUE(none.empty());
}

}  // namespace
}  // namespace vorn::richtext_container_test
