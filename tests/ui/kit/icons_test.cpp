#include "ui/kit/icons.h"

#include <string>

#include <gtest/gtest.h>

#include "ui/element/svg.h"

namespace ui {
namespace {

TEST(IconsTest, EveryIconHasAnAssetPathAndEmbeddedSvg) {
    for (int i = 0; i <= static_cast<int>(IconName::Folder); ++i) {
        const std::string_view path = asset_path(static_cast<IconName>(i));
        ASSERT_TRUE(path.starts_with("icons/") && path.ends_with(".svg")) << i;
        const auto source = icon_source(path);
        ASSERT_NE(source, nullptr) << path;
        const std::string text(source->begin(), source->end());
        EXPECT_TRUE(text.starts_with("<svg") && text.ends_with("</svg>")) << path;
        // The same bytes every time, so that painters cache one rendering.
        EXPECT_EQ(icon_source(path), source);
    }
}

TEST(IconsTest, AnUnknownPathHasNoSource) {
    EXPECT_EQ(icon_source("icons/no-such-icon.svg"), nullptr);
    EXPECT_EQ(icon_source(""), nullptr);
}

}  // namespace
}  // namespace ui
