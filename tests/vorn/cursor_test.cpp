/*
 * Pins down how a cursor is written to bytes and read back, and how cursor_at picks a cursor for a
 * position. Two byte arrays fix the format in both directions, while the cursors from
 * sample_cursors feed a round trip and a run over damaged copies. Decoding yields either a cursor
 * or an error kind, so the malformed inputs are checked for the exact kind and not just for
 * failure. The last test leaves bytes aside and checks position, side, length and element against
 * the expected cursor.
 */
#include "vorn/common/cursor.h"

#include <gtest/gtest.h>

#include "damaged_bytes.h"

namespace vorn {
namespace PENLOFT_FILE_LOCAL {

ContainerID root(std::string_view name, ContainerType type) {
    return ContainerID::root(InternalString(name), type);
}

// Reference encodings, compared byte for byte. The first is also the base for the trailing-bytes
// test and the missing-last-byte case, so changing it changes those inputs too.
const Bytes kRootTextRight = {0x00, 0x00, 0x04, 0x74, 0x65, 0x78, 0x74, 0x00, 0x02, 0x05};
const Bytes kAnchoredListLeft = {0x01, 0x01, 0x0A, 0x01, 0x01, 0x06, 0x02, 0x00, 0x03};

// Takes its bytes by value, so appending leaves a shared constant such as kRootTextRight
// untouched.
Bytes with(Bytes bytes, std::initializer_list<uint8_t> more) {
    bytes.insert(bytes.end(), more);
    return bytes;
}

// Covers cursors with and without an element id, all three sides, negative and extreme counters,
// and positions from 0 up to the largest 64-bit value. A sample added here must be on a container
// kind that decode accepts: a map, tree or counter would fail the round trip.
std::vector<Cursor> sample_cursors() {
    return {
        {std::nullopt, root("text", ContainerType::Text), Side::Right, 5},
        {ID{1, 5}, ContainerID::normal(1, 3, ContainerType::List), Side::Left, 3},
        {ID{~uint64_t(0) - 1, -7},
         ContainerID::normal(~uint64_t(0), INT32_MIN, ContainerType::MovableList), Side::Middle,
         ~uint64_t(0)},
        {ID{300, INT32_MAX}, root("a name of more than eight bytes", ContainerType::Text),
         Side::Left, 1u << 20},
        {std::nullopt, root("\xC3\xA9t\xC3\xA9", ContainerType::List), Side::Left, 0},
        {ID{9, 0}, ContainerID::normal(2, 1, ContainerType::unknown(9)), Side::Right, 128},
    };
}

// Checks each direction against fixed bytes, because a round trip alone would still pass if encode
// and decode changed together.
TEST(Cursor, EncodesToTheFixedBytes) {
    const Cursor plain{std::nullopt, root("text", ContainerType::Text), Side::Right, 5};
    const Cursor anchored{ID{1, 5}, ContainerID::normal(1, 3, ContainerType::List), Side::Left, 3};
    EXPECT_EQ(plain.encode(), kRootTextRight);
    EXPECT_EQ(anchored.encode(), kAnchoredListLeft);
    EXPECT_EQ(Cursor::decode(kRootTextRight), plain);
    EXPECT_EQ(Cursor::decode(kAnchoredListLeft), anchored);
}

TEST(Cursor, DecodingGivesBackWhatWasEncoded) {
    for (const Cursor& cursor : sample_cursors()) {
        const auto decoded = Cursor::decode(cursor.encode());
        ASSERT_TRUE(decoded.has_value()) << debug(cursor);
        EXPECT_EQ(*decoded, cursor) << debug(cursor);
    }
}

TEST(Cursor, UnknownContainerKindKeepsItsOwnByte) {
    const Cursor cursor{std::nullopt, ContainerID::normal(2, 1, ContainerType::unknown(9)),
                        Side::Left, 0};
    const Bytes bytes = cursor.encode();
    EXPECT_EQ(bytes, (Bytes{0x00, 0x01, 0x02, 0x02, 0x09, 0x00, 0x00}));
    EXPECT_EQ(Cursor::decode(bytes).value().container.container_type(), ContainerType::unknown(9));
}

// Compares two decode results. That the right-hand one holds a cursor and not an error is
// established by EncodesToTheFixedBytes.
TEST(Cursor, BytesAfterTheRecordAreIgnored) {
    EXPECT_EQ(Cursor::decode(with(kRootTextRight, {0xFF, 0x07})), Cursor::decode(kRootTextRight));
}

TEST(Cursor, MalformedBytesAreRefused) {
    struct Case {
        const char* what;
        Bytes bytes;
        SerialErrorKind error;
    };
    // The varint limits follow from seven payload bits per byte. For 64 bits, nine bytes carry 63,
    // so the tenth may add one bit and must be 0 or 1. For a 32-bit counter, four bytes carry 28,
    // so the fifth has four bits left and may not exceed 15.
    const Case cases[] = {
        {"empty input", {}, SerialErrorKind::UnexpectedEnd},
        {"anchor tag 2", {0x02}, SerialErrorKind::BadOption},
        {"container form 2", {0x00, 0x02}, SerialErrorKind::DeserializeCustom},
        {"last byte missing", Bytes(kRootTextRight.begin(), kRootTextRight.end() - 1),
         SerialErrorKind::UnexpectedEnd},
        {"side 3", {0x00, 0x00, 0x01, 0x61, 0x00, 0x03, 0x00}, SerialErrorKind::DeserializeCustom},
        {"root name not UTF-8",
         {0x00, 0x00, 0x02, 0xC3, 0x28, 0x00, 0x00, 0x00},
         SerialErrorKind::BadUtf8},
        {"root name longer than the input",
         {0x00, 0x00, 0x05, 0x61, 0x62, 0x00, 0x00, 0x00},
         SerialErrorKind::UnexpectedEnd},
        {"root name length near 2^64",
         {0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x61},
         SerialErrorKind::UnexpectedEnd},
        {"peer varint of 11 bytes",
         {0x01, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x00},
         SerialErrorKind::BadVarint},
        {"peer varint's tenth byte above 1",
         {0x01, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x02},
         SerialErrorKind::BadVarint},
        {"counter varint's fifth byte above 15",
         {0x01, 0x01, 0x80, 0x80, 0x80, 0x80, 0x10},
         SerialErrorKind::BadVarint},
        {"origin_pos varint of 11 bytes",
         {0x00, 0x00, 0x01, 0x61, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
          0xFF, 0x00},
         SerialErrorKind::BadVarint},
        // Only sequences have positions; a peer's cursor on anything else is refused here
        // rather than met later by position resolution.
        {"root map",
         {0x00, 0x00, 0x01, 0x61, 0x01, 0x00, 0x00},
         SerialErrorKind::DeserializeCustom},
        {"normal tree",
         {0x01, 0x01, 0x02, 0x01, 0x01, 0x06, 0x04, 0x01, 0x00},
         SerialErrorKind::DeserializeCustom},
        {"normal counter",
         {0x00, 0x01, 0x01, 0x06, 0x05, 0x02, 0x09},
         SerialErrorKind::DeserializeCustom},
    };
    for (const Case& c : cases) {
        const auto decoded = Cursor::decode(c.bytes);
        // The streamed message is evaluated just when the assertion fails, which is when decoded
        // holds a cursor, so dereferencing it there is valid.
        ASSERT_FALSE(decoded.has_value()) << c.what << ": " << debug(*decoded);
        EXPECT_EQ(decoded.error(), c.error) << c.what;
    }
}

// A damaged copy may still be a valid cursor, so success is allowed, but the result must be on an
// accepted kind and survive another round trip. The re-encoded bytes aren't compared with the
// input, since decode ignores trailing bytes and the two can differ.
TEST(Cursor, DamagedBytesAreRefusedOrReadWhole) {
    for (const Cursor& cursor : sample_cursors()) {
        vorn::testing::for_each_damaged_copy(cursor.encode(), [](const Bytes& bytes) {
            const auto decoded = Cursor::decode(bytes);
            if (!decoded) return;
            const ContainerType type = decoded->container.container_type();
            EXPECT_NE(type, ContainerType::Map);
            EXPECT_NE(type, ContainerType::Tree);
            EXPECT_NE(type, ContainerType::Counter);
            EXPECT_EQ(Cursor::decode(decoded->encode()), *decoded) << debug(*decoded);
        });
    }
}

TEST(Cursor, CursorAtAPosition) {
    const ContainerID text = root("text", ContainerType::Text);
    const ID at_c{4, 2};
    struct Case {
        const char* what;
        uint64_t pos;
        Side side;
        uint64_t len;
        std::optional<ID> element;
        std::optional<Cursor> cursor;
    };
    // In an empty container the position becomes 0 and Middle turns into Left. At or past the end
    // of a non-empty one, the side becomes Right and the position is cut to the length: position
    // 10 in length 4 gives Right at 4. Inside, side and position are kept with the element's id,
    // and a missing element gives no cursor at all.
    const Case cases[] = {
        {"empty, Middle becomes Left", 0, Side::Middle, 0, std::nullopt,
         Cursor{std::nullopt, text, Side::Left, 0}},
        {"empty, Right stays", 0, Side::Right, 0, std::nullopt,
         Cursor{std::nullopt, text, Side::Right, 0}},
        {"empty, past the end", 3, Side::Left, 0, std::nullopt,
         Cursor{std::nullopt, text, Side::Left, 0}},
        {"past the end", 10, Side::Left, 4, std::nullopt,
         Cursor{std::nullopt, text, Side::Right, 4}},
        {"at the end", 4, Side::Middle, 4, std::nullopt,
         Cursor{std::nullopt, text, Side::Right, 4}},
        {"on an element, Left", 2, Side::Left, 4, at_c, Cursor{at_c, text, Side::Left, 2}},
        {"on an element, Middle", 2, Side::Middle, 4, at_c, Cursor{at_c, text, Side::Middle, 2}},
        {"on an element, Right", 2, Side::Right, 4, at_c, Cursor{at_c, text, Side::Right, 2}},
        {"no element found", 2, Side::Left, 4, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cursor_at(text, c.pos, c.side, c.len, c.element), c.cursor) << c.what;
}

}  // namespace
}  // namespace vorn
