/*
 * Checks the defaults of the style map and of the document config, and what copies of a config
 * share. The config's settings are reached through pointers, so a write through one copy is read
 * through the other. Two configs built separately must not affect each other.
 */
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "vorn/doc/config.h"

namespace vorn {
namespace PENLOFT_FILE_LOCAL {

// Copies into a sorted map with plain string keys, so two configs can be compared whatever order
// they store their styles in.
std::map<std::string, ExpandType> entries(const StyleConfigMap& config) {
    std::map<std::string, ExpandType> out;
    for (const auto& [key, kind] : config.map())
        out.emplace(key.str(), kind);
    return out;
}

TEST(StyleConfigMap, DefaultRichText) {
    const StyleConfigMap config = StyleConfigMap::default_rich_text();
    const std::map<std::string, ExpandType> want = {
        {"bold", ExpandType::After},      {"italic", ExpandType::After},
        {"underline", ExpandType::After}, {"link", ExpandType::None},
        {"highlight", ExpandType::None},  {"comment", ExpandType::None},
        {"code", ExpandType::None},
    };
    EXPECT_EQ(entries(config), want);
    EXPECT_EQ(config.default_style(), std::nullopt);
}

TEST(DocConfig, FreshDefaults) {
    const DocConfig config = DocConfig::new_default();
    EXPECT_FALSE(config.stamp_changes->load());
    EXPECT_EQ(config.change_merge_interval->load(), 1000);
    EXPECT_FALSE(config.detached_editing->load());
    EXPECT_TRUE(config.container_id_set->copy().empty());
    config.text_styles->read([](const StyleConfigMap& styles) {
        EXPECT_EQ(entries(styles), entries(StyleConfigMap::default_rich_text()));
    });
    // A fresh config is the sole owner of its cells; a higher count would mean that some other
    // holder could change them.
    EXPECT_EQ(config.text_styles.use_count(), 1);
    EXPECT_EQ(config.change_merge_interval.use_count(), 1);
}

TEST(DocConfig, CopiesShareEveryCell) {
    const DocConfig config = DocConfig::new_default();
    const DocConfig copy = config;
    const auto interval = config.change_merge_interval;  // handed out alone

    copy.detached_editing->store(true);
    copy.stamp_changes->store(true);
    interval->store(5);
    StyleConfigMap own;
    // An empty map takes the place of the seven default styles.
    copy.text_styles->replace(own);

    EXPECT_TRUE(config.detached_editing->load());
    EXPECT_TRUE(config.stamp_changes->load());
    EXPECT_EQ(config.change_merge_interval->load(), 5);
    EXPECT_EQ(copy.change_merge_interval->load(), 5);
    config.text_styles->read(
        [](const StyleConfigMap& styles) { EXPECT_TRUE(styles.map().empty()); });
    // Compares the pointers, not the sets: both sets are empty, so equal contents would prove
    // nothing.
    EXPECT_EQ(config.container_id_set, copy.container_id_set);
}

TEST(DocConfig, TwoDefaultsShareNothing) {
    const DocConfig a = DocConfig::new_default();
    const DocConfig b = DocConfig::new_default();
    a.detached_editing->store(true);
    a.stamp_changes->store(true);
    a.change_merge_interval->store(0);
    a.text_styles->replace(StyleConfigMap());

    EXPECT_FALSE(b.detached_editing->load());
    EXPECT_FALSE(b.stamp_changes->load());
    EXPECT_EQ(b.change_merge_interval->load(), 1000);
    // The seven default styles are still there after `a` dropped its own.
    b.text_styles->read([](const StyleConfigMap& styles) { EXPECT_EQ(styles.map().size(), 7u); });
    EXPECT_NE(a.container_id_set, b.container_id_set);
}

}  // namespace
}  // namespace vorn
