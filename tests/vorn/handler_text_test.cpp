// The text handler on its own content: lengths and conversions in every unit across characters
// of one to four bytes, the boundary checks, and inserts and deletes with their errors.
#include <limits>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "vorn/handler/handler.h"

namespace vorn {
namespace {

using richtext::PosUnit;

constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();

// "a é 😀": é takes 2 bytes, 😀 takes 4 bytes and 2 UTF-16 units. Byte offsets: a 0, space 1,
// é 2..4, space 4, 😀 5..9.
const std::string kMixed = "a \xC3\xA9 \xF0\x9F\x98\x80";

TextHandler detached_text(const std::string& text) {
    TextHandler handler = TextHandler::new_detached();
    if (!handler.insert(0, text, PosUnit::Unicode)) ADD_FAILURE() << "setup insert failed";
    return handler;
}

std::string text_of(const TextHandler& handler) {
    return std::string(handler.get_value().as_string());
}

TEST(TextHandlerLength, EveryUnit) {
    struct Case {
        std::string text;
        uint64_t unicode, bytes, utf16;
    };
    const Case cases[] = {
        {"", 0, 0, 0},
        {"abc", 3, 3, 3},
        {kMixed, 5, 9, 6},
        {"\xF0\x9F\x98\x80\xF0\x9F\x98\x80", 2, 8, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const TextHandler text = detached_text(c.text);
        EXPECT_EQ(text.len(), c.unicode);
        EXPECT_EQ(text.len_in_unit(PosUnit::Unicode), c.unicode);
        EXPECT_EQ(text.len_in_unit(PosUnit::Event), c.unicode);
        EXPECT_EQ(text.len_in_unit(PosUnit::Entity), c.unicode);
        EXPECT_EQ(text.len_utf8(), c.bytes);
        EXPECT_EQ(text.len_in_unit(PosUnit::Bytes), c.bytes);
        EXPECT_EQ(text.len_utf16(), c.utf16);
        EXPECT_EQ(text.len_in_unit(PosUnit::Utf16), c.utf16);
    }
}

TEST(TextHandlerConvert, MixedWidthText) {
    const TextHandler text = detached_text(kMixed);
    struct Case {
        uint64_t index;
        PosUnit from, to;
        std::optional<uint64_t> expected;
    };
    const Case cases[] = {
        {100, PosUnit::Bytes, PosUnit::Bytes, 100},  // same unit: no bounds check
        {100, PosUnit::Entity, PosUnit::Entity, 100},
        {1, PosUnit::Entity, PosUnit::Unicode, std::nullopt},
        {1, PosUnit::Unicode, PosUnit::Entity, std::nullopt},
        {4, PosUnit::Bytes, PosUnit::Unicode, 3},
        {3, PosUnit::Bytes, PosUnit::Unicode, 2},  // inside é: the boundary before it
        {9, PosUnit::Bytes, PosUnit::Unicode, 5},
        {10, PosUnit::Bytes, PosUnit::Unicode, std::nullopt},
        {5, PosUnit::Unicode, PosUnit::Utf16, 6},
        {4, PosUnit::Unicode, PosUnit::Utf16, 4},
        {4, PosUnit::Unicode, PosUnit::Bytes, 5},
        {6, PosUnit::Unicode, PosUnit::Bytes, std::nullopt},
        {5, PosUnit::Utf16, PosUnit::Unicode, 4},  // inside 😀
        {6, PosUnit::Utf16, PosUnit::Bytes, 9},
        {7, PosUnit::Utf16, PosUnit::Bytes, std::nullopt},
        {3, PosUnit::Event, PosUnit::Bytes, 4},
        {3, PosUnit::Unicode, PosUnit::Event, 3},
        {6, PosUnit::Event, PosUnit::Unicode, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.index << " " << debug(c.from) << " -> " << debug(c.to));
        EXPECT_EQ(text.convert_pos(c.index, c.from, c.to), c.expected);
    }
}

TEST(TextHandlerConvert, EmptyText) {
    const TextHandler text = TextHandler::new_detached();
    EXPECT_EQ(text.convert_pos(0, PosUnit::Bytes, PosUnit::Utf16), 0u);
    EXPECT_EQ(text.convert_pos(1, PosUnit::Bytes, PosUnit::Utf16), std::nullopt);
}

TEST(TextHandlerBoundary, InsideACharacterFails) {
    struct Case {
        std::string text;
        uint64_t pos;
        PosUnit unit;
        std::optional<VornError> error;
    };
    const std::string a_e = "a\xC3\xA9";
    const Case cases[] = {
        {a_e, 0, PosUnit::Bytes, std::nullopt},
        {a_e, 1, PosUnit::Bytes, std::nullopt},
        {a_e, 2, PosUnit::Bytes, VornError::UTF8InUnicodeCodePoint{2}},
        {a_e, 3, PosUnit::Bytes, std::nullopt},
        {a_e, 99, PosUnit::Bytes, std::nullopt},  // past the end: the caller's bounds check
        {a_e, 2, PosUnit::Utf16, std::nullopt},   // BMP only
        {kMixed, 5, PosUnit::Utf16, VornError::UTF16InUnicodeCodePoint{5}},
        {kMixed, 4, PosUnit::Utf16, std::nullopt},
        {kMixed, 6, PosUnit::Utf16, std::nullopt},
        {kMixed, 7, PosUnit::Bytes, VornError::UTF8InUnicodeCodePoint{7}},
        {kMixed, 7, PosUnit::Unicode, std::nullopt},
        {kMixed, 2, PosUnit::Entity, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.text << " " << c.pos << " " << debug(c.unit));
        const Result<void, VornError> result =
            detached_text(c.text).check_char_boundary(c.pos, c.unit);
        if (c.error) {
            ASSERT_FALSE(result.has_value());
            EXPECT_EQ(result.error(), *c.error);
        } else {
            EXPECT_TRUE(result.has_value()) << debug(result.error());
        }
    }
}

TEST(TextHandlerBoundary, ErrorTexts) {
    EXPECT_EQ(VornError(VornError::UTF8InUnicodeCodePoint{2}).message(),
              "Cannot insert or delete utf-8 in the middle of the codepoint in Unicode");
    EXPECT_EQ(VornError(VornError::UTF16InUnicodeCodePoint{5}).message(),
              "Cannot insert or delete utf-16 in the middle of the codepoint in Unicode");
}

VornError insert_bound(uint64_t pos, uint64_t len) {
    return VornError::OutOfBound{pos, len, "Position: TextHandler::insert"};
}

VornError delete_bound(uint64_t pos, uint64_t len) {
    return VornError::OutOfBound{pos, len, "Position: TextHandler::delete"};
}

TEST(TextHandlerEdit, InsertInEveryUnit) {
    const std::string after_e = "a \xC3\xA9X \xF0\x9F\x98\x80";
    struct Case {
        uint64_t pos;
        PosUnit unit;
        std::optional<std::string> expected;
        std::optional<VornError> error;
    };
    const Case cases[] = {
        {4, PosUnit::Bytes, after_e, {}},
        {3, PosUnit::Unicode, after_e, {}},
        {3, PosUnit::Utf16, after_e, {}},
        {3, PosUnit::Event, after_e, {}},
        {3, PosUnit::Entity, after_e, {}},
        {0, PosUnit::Bytes, "X" + kMixed, {}},
        {5, PosUnit::Unicode, kMixed + "X", {}},
        {9, PosUnit::Bytes, kMixed + "X", {}},
        {6, PosUnit::Utf16, kMixed + "X", {}},
        {3, PosUnit::Bytes, {}, VornError::UTF8InUnicodeCodePoint{3}},
        {5, PosUnit::Utf16, {}, VornError::UTF16InUnicodeCodePoint{5}},
        {10, PosUnit::Bytes, {}, insert_bound(10, 9)},
        {6, PosUnit::Unicode, {}, insert_bound(6, 5)},
        {6, PosUnit::Event, {}, insert_bound(6, 5)},
        {7, PosUnit::Utf16, {}, insert_bound(7, 6)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pos << " " << debug(c.unit));
        const TextHandler text = detached_text(kMixed);
        const Result<void, VornError> result = text.insert(c.pos, "X", c.unit);
        if (c.error) {
            ASSERT_FALSE(result.has_value());
            EXPECT_EQ(result.error(), *c.error);
            EXPECT_EQ(text_of(text), kMixed);
        } else {
            ASSERT_TRUE(result.has_value()) << debug(result.error());
            EXPECT_EQ(text_of(text), *c.expected);
            EXPECT_EQ(text.len(), 6u);
        }
    }
}

TEST(TextHandlerEdit, EmptyInsertChecksBoundsAndChangesNothing) {
    const TextHandler text = detached_text(kMixed);
    EXPECT_TRUE(text.insert(5, "", PosUnit::Unicode).has_value());
    EXPECT_EQ(text.insert(6, "", PosUnit::Unicode).error(), insert_bound(6, 5));
    EXPECT_EQ(text.insert(3, "", PosUnit::Bytes).error(),
              VornError(VornError::UTF8InUnicodeCodePoint{3}));
    EXPECT_EQ(text_of(text), kMixed);
}

TEST(TextHandlerEdit, DeleteInEveryUnit) {
    struct Case {
        uint64_t pos, len;
        PosUnit unit;
        std::optional<std::string> expected;
        std::optional<VornError> error;
    };
    const Case cases[] = {
        {2, 1, PosUnit::Unicode, "a  \xF0\x9F\x98\x80", {}},
        {2, 1, PosUnit::Event, "a  \xF0\x9F\x98\x80", {}},
        {2, 1, PosUnit::Entity, "a  \xF0\x9F\x98\x80", {}},
        {2, 2, PosUnit::Bytes, "a  \xF0\x9F\x98\x80", {}},
        {4, 2, PosUnit::Utf16, "a \xC3\xA9 ", {}},
        {5, 4, PosUnit::Bytes, "a \xC3\xA9 ", {}},
        {0, 9, PosUnit::Bytes, "", {}},
        {100, 0, PosUnit::Unicode, kMixed, {}},  // len 0: no check at all
        {3, 0, PosUnit::Bytes, kMixed, {}},
        {2, 1, PosUnit::Bytes, {}, VornError::UTF8InUnicodeCodePoint{3}},  // end inside é
        {3, 1, PosUnit::Bytes, {}, VornError::UTF8InUnicodeCodePoint{3}},
        {5, 1, PosUnit::Utf16, {}, VornError::UTF16InUnicodeCodePoint{5}},
        {4, 1, PosUnit::Utf16, {}, VornError::UTF16InUnicodeCodePoint{5}},
        {4, 2, PosUnit::Unicode, {}, delete_bound(6, 5)},
        {8, 2, PosUnit::Bytes, {}, delete_bound(10, 9)},
        {1, kMax, PosUnit::Unicode, {}, delete_bound(kMax, 5)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pos << "+" << c.len << " " << debug(c.unit));
        const TextHandler text = detached_text(kMixed);
        const Result<void, VornError> result = text.delete_(c.pos, c.len, c.unit);
        if (c.error) {
            ASSERT_FALSE(result.has_value());
            EXPECT_EQ(result.error(), *c.error);
            EXPECT_EQ(text_of(text), kMixed);
        } else {
            ASSERT_TRUE(result.has_value()) << debug(result.error());
            EXPECT_EQ(text_of(text), *c.expected);
        }
    }
}

TEST(TextHandlerDetached, HandlerOfTextKind) {
    const Handler handler = Handler::new_detached(ContainerType::Text);
    ASSERT_NE(handler.as_text(), nullptr);
    EXPECT_EQ(handler.id(), detached_placeholder_id(ContainerType::Text));
    EXPECT_EQ(debug(handler), "TextHandler(Unattached)");
    ASSERT_TRUE(handler.as_text()->insert(0, "hi", PosUnit::Unicode).has_value());
    EXPECT_EQ(handler.get_deep_value(), VornValue::from_str("hi"));
    EXPECT_EQ(handler.as_text()->inner_state().error(),
              VornError(VornError::MisuseDetachedContainer{"inner_state"}));
}

}  // namespace
}  // namespace vorn
