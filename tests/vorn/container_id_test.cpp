/*
 * Pins down how container types and ids behave: their byte codes, binary form, texts, naming rule
 * and copying. An id is either a root, made of a name and a kind, or a normal id, made of a peer,
 * a counter and a kind, and the tables mix both forms. Good ids are checked in both directions, to
 * bytes and back, while malformed bytes must all give the same decode error. The last test covers
 * the calls that end the process instead of returning an error.
 */
#include "vorn/common/container_id.h"

#include <gtest/gtest.h>

#include "vorn/common/errors.h"

namespace vorn {
namespace PENLOFT_FILE_LOCAL {

// Makes the id without the name check of new_root, so that an empty name can be used in the tables
// below.
ContainerID root(std::string_view name, ContainerType type) {
    return ContainerID::root(InternalString(name), type);
}

TEST(ContainerType, ByteCodesAndTexts) {
    struct Case {
        ContainerType type;
        uint8_t code;
        std::string_view text;
    };
    const Case cases[] = {
        {ContainerType::Map, 0, "Map"},
        {ContainerType::List, 1, "List"},
        {ContainerType::Text, 2, "Text"},
        {ContainerType::Tree, 3, "Tree"},
        {ContainerType::MovableList, 4, "MovableList"},
        {ContainerType::Counter, 5, "Counter"},
        {ContainerType::unknown(9), 9, "Unknown(9)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.type.to_byte(), c.code) << c.text;
        EXPECT_EQ(ContainerType::from_byte(c.code), c.type) << c.text;
        EXPECT_EQ(to_string(c.type), c.text);
        EXPECT_EQ(debug(c.type), c.text);
    }
    // unknown(3) carries the code of a known kind, so it does not survive the trip through a byte
    // and comes back as Tree.
    EXPECT_EQ(ContainerType::from_byte(ContainerType::unknown(3).to_byte()), ContainerType::Tree);
}

TEST(ContainerId, BinaryFormsAreTheFixedBytes) {
    struct Case {
        ContainerID id;
        Bytes bytes;
    };
    // A root starts with 0x80 plus the kind, then the name's length and bytes. A normal id is the
    // kind, eight bytes of peer and four of counter, lowest byte first, 13 in all; counter -1 is
    // four bytes of 0xFF.
    const Case cases[] = {
        {root("a", ContainerType::Map), {0x80, 0x01, 0x61}},
        {root("", ContainerType::Text), {0x82, 0x00}},
        {ContainerID::normal(1, -1, ContainerType::List),
         {0x01, 0x01, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}},
        {root("", ContainerType::unknown(7)), {0x87, 0x00}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.id.to_bytes(), c.bytes) << to_string(c.id);
        auto back = ContainerID::from_bytes(c.bytes);
        ASSERT_TRUE(back) << to_string(c.id);
        EXPECT_EQ(*back, c.id);
    }
    // 128 does not fit in seven bits, so the length takes two bytes, and the total is 1 + 2 + 128
    // = 131.
    const Bytes long_name = root(std::string(128, 'x'), ContainerType::Map).to_bytes();
    EXPECT_EQ(long_name[1], 0x80);
    EXPECT_EQ(long_name[2], 0x01);
    EXPECT_EQ(long_name.size(), 131u);
}

TEST(ContainerId, DecodingAcceptsLongerLengthsAndUnknownKinds) {
    // 0x80, 0x00 is the length 0 written with one byte more than needed. Since the same id is
    // written as 0x81, 0x00, different bytes can stand for equal ids.
    auto id = ContainerID::from_bytes(Bytes{0x81, 0x80, 0x00});
    ASSERT_TRUE(id);
    EXPECT_EQ(*id, root("", ContainerType::List));
    Bytes unknown = {0x07, 1, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0};
    auto normal = ContainerID::from_bytes(unknown);
    ASSERT_TRUE(normal);
    EXPECT_EQ(*normal, ContainerID::normal(1, 2, ContainerType::unknown(7)));
}

TEST(ContainerId, MalformedBytesGiveTheDecodeError) {
    // Twelve and fourteen bytes are one off the size of a normal id. The roots fail on a name that
    // is shorter or longer than its length, a byte that is not UTF-8, a length cut off, and a
    // length whose tenth byte needs bit 64.
    const Bytes cases[] = {
        {},
        Bytes(12, 0x01),
        Bytes(14, 0x01),
        {0x80, 0x02, 0x61},
        {0x80, 0x00, 0x61},
        {0x80, 0x01, 0xFF},
        {0x80, 0x80},
        {0x80, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x02},
    };
    for (const auto& bytes : cases) {
        auto id = ContainerID::from_bytes(bytes);
        ASSERT_FALSE(id) << debug(bytes);
        EXPECT_EQ(id.error().message(), "Decode error: (Decode container id failed)");
    }
}

TEST(ContainerId, TextAndDebugForms) {
    const auto normal = ContainerID::normal(7, 0, ContainerType::Text);
    EXPECT_EQ(to_string(normal), "cid:0@7:Text");
    EXPECT_EQ(debug(normal), "Normal(Text 0@7)");
    const auto notes = root("notes", ContainerType::Map);
    EXPECT_EQ(to_string(notes), "cid:root-notes:Map");
    EXPECT_EQ(debug(notes), "Root(\"notes\" Map)");
    // The name is put in as it is, so an inner quote is not escaped.
    EXPECT_EQ(debug(root("a\"b", ContainerType::Map)), "Root(\"a\"b\" Map)");
    EXPECT_EQ(debug(std::vector{notes, normal}), "[Root(\"notes\" Map), Normal(Text 0@7)]");
    // A width in the format has no effect: the 12 characters are not padded to 30.
    EXPECT_EQ(fmt::format("{:>30}", normal), "cid:0@7:Text");
}

TEST(ContainerId, RootNamesFollowTheNamingRule) {
    EXPECT_TRUE(ContainerID::is_valid_root_name("doc"));
    EXPECT_FALSE(ContainerID::is_valid_root_name(""));
    EXPECT_FALSE(ContainerID::is_valid_root_name("a/b"));
    // The explicit length keeps the zero byte in the view; without it the name would end at "a",
    // which has nothing to refuse.
    EXPECT_FALSE(ContainerID::is_valid_root_name(std::string_view("a\0b", 3)));
    EXPECT_FALSE(ContainerID::is_valid_root_name("\xF0\x9F\xA4\x9D:x"));
}

// A root's name and a normal id's peer share their place: every copy, move and assignment
// between the two kinds must leave the receiving id whole, with a long name shared, not lost.
TEST(ContainerId, CopiesAndAssignmentsAcrossKindsKeepTheId) {
    const ContainerID ids[] = {
        ContainerID::normal(0xFFFF'FFFF'FFFF'FFFFULL, 3, ContainerType::Text),
        root("short", ContainerType::Map),
        root("a name too long to be held inline", ContainerType::List),
        ContainerID::normal(1, 0, ContainerType::Map),
    };
    for (const ContainerID& from : ids) {
        for (const ContainerID& to : ids) {
            SCOPED_TRACE(debug(from) + " into " + debug(to));
            ContainerID copied = to;
            copied = from;
            EXPECT_EQ(copied, from);
            EXPECT_EQ(copied.to_bytes(), from.to_bytes());
            ContainerID source = from;
            ContainerID moved = to;
            moved = std::move(source);
            EXPECT_EQ(moved, from);
            EXPECT_EQ(moved.name(), from.name());
            EXPECT_EQ(moved.peer(), from.peer());
            const ContainerID constructed(std::move(moved));
            EXPECT_EQ(constructed, from);
        }
    }
    // Assigning an id to itself must not release the long name before it is copied.
    ContainerID self = ids[2];
    const ContainerID& alias = self;
    self = alias;
    EXPECT_EQ(self, ids[2]);
}

TEST(ContainerId, EachKindAnswersForTheOtherKindsPart) {
    EXPECT_EQ(root("notes", ContainerType::Map).peer(), 0u);
    EXPECT_EQ(root("notes", ContainerType::Map).id(), (ID{0, 0}));
    EXPECT_EQ(ContainerID::normal(7, 2, ContainerType::Text).name().as_str(), "");
}

TEST(ContainerIdDeathTest, AnInvalidRootNameIsAnInternalError) {
    // new_root and from_bytes_unwrap have no error to return, so a bad name or bad bytes end the
    // process with these messages.
    EXPECT_DEATH(ContainerID::new_root("a/b", ContainerType::Map),
                 "Invalid root container name, it should not be empty or contain '/' or '\\\\0'");
    EXPECT_DEATH(ContainerID::from_bytes_unwrap(Bytes{0x80}), "container id");
}

}  // namespace
}  // namespace vorn
