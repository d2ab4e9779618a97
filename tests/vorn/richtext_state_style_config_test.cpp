// The style configuration: how each key's expand kind becomes the flag byte of its style ops.
#include <gtest/gtest.h>

#include "vorn/state/richtext/style_config.h"

namespace vorn {
namespace PENLOFT_FILE_LOCAL {

TEST(StyleConfig, ExpandKindsBecomeFlagBytes) {
    struct Case {
        ExpandType type;
        uint8_t with_value;
        uint8_t with_null;
    };
    // The 0x80 bit is set in every row, 0x02 stands for growth before and 0x04 for growth after,
    // so Both is 0x80 + 0x02 + 0x04 = 0x86. A null value swaps Both and None and leaves Before and
    // After as they are.
    const Case cases[] = {
        {ExpandType::Before, 0x82, 0x82},
        {ExpandType::After, 0x84, 0x84},
        {ExpandType::Both, 0x86, 0x80},
        {ExpandType::None, 0x80, 0x86},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(text_style_info(c.type, false).data(), c.with_value);
        EXPECT_EQ(text_style_info(c.type, true).data(), c.with_null);
    }
    EXPECT_TRUE(text_style_info(ExpandType::Before, false).expand_before());
    EXPECT_FALSE(text_style_info(ExpandType::Before, false).expand_after());
}

TEST(StyleConfig, LookupsByTheKeyBeforeItsColon) {
    struct Case {
        const char* key;
        bool value_is_null;
        std::optional<uint8_t> info;
    };
    // "comment:abc123" is cut to "comment", which gives 0x80, or 0x86 with null, as None does.
    // ":bold" has nothing before its colon, so it finds no entry rather than bold's.
    const Case cases[] = {
        {"comment:abc123", false, 0x80}, {"comment:abc123", true, 0x86},
        {"bold:anything", false, 0x84},  {"bold", true, 0x84},
        {"link", false, 0x80},           {"link", true, 0x86},
        {":bold", false, std::nullopt},  {"strike", false, std::nullopt},
        {"comment:", false, 0x80},
    };
    const StyleConfigMap config = StyleConfigMap::default_rich_text();
    for (const Case& c : cases) {
        const std::optional<TextStyleInfo> info =
            config.get(InternalString(c.key), c.value_is_null);
        const std::optional<uint8_t> data =
            info ? std::optional<uint8_t>(info->data()) : std::nullopt;
        EXPECT_EQ(data, c.info) << c.key;
    }
    EXPECT_FALSE(StyleConfigMap().get(InternalString("strike"), false).has_value());
}

TEST(StyleConfig, DefaultAndReplacedEntries) {
    StyleConfigMap config = StyleConfigMap::default_rich_text();
    config.set_default_style(ExpandType::After);
    // With a default set, a key without an entry gets that default instead of nothing, so the
    // result can be dereferenced unchecked.
    EXPECT_EQ(config.get(InternalString("strike"), false)->data(), 0x84);
    EXPECT_EQ(config.get(InternalString(":x"), false)->data(), 0x84);
    // bold already has an entry giving 0x84, which insert overwrites; "bold:7" then follows the
    // new kind too.
    config.insert(InternalString("bold"), ExpandType::None);
    EXPECT_EQ(config.get(InternalString("bold"), false)->data(), 0x80);
    EXPECT_EQ(config.get(InternalString("bold:7"), true)->data(), 0x86);
    EXPECT_EQ(config.map().size(), 7u);
}

// Lookups cut the key at its colon, so an entry stored under "comment:1" could never be found;
// insert aborts instead of keeping it.
TEST(StyleConfigDeathTest, KeysWithAColonAreRefused) {
    StyleConfigMap config;
    EXPECT_DEATH(config.insert(InternalString("comment:1"), ExpandType::None),
                 "style key should not contain ':'");
}

}  // namespace
}  // namespace vorn
