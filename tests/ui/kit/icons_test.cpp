/*
 * Checks that the icon set is complete: each listed icon name leads to a path, and the path to
 * embedded SVG bytes. Names go through asset_path and then icon_source, while the application's
 * own paths go to icon_source directly. A path outside the set gives a null source, and icon()
 * reports it on stderr.
 */
#include "ui/kit/icons.h"

#include <string>

#include <gtest/gtest.h>

#include "ui/element/svg.h"

namespace ui {
namespace PENLOFT_FILE_LOCAL {

TEST(IconsTest, EveryIconHasAnAssetPathAndEmbeddedSvg) {
    // Takes WholeWord as the last enumerator, counting from zero; an icon added after it must
    // replace it here.
    ASSERT_EQ(all_icons().size(), static_cast<size_t>(IconName::WholeWord) + 1);
    for (IconName name : all_icons()) {
        const std::string_view path = asset_path(name);
        ASSERT_TRUE(path.starts_with("icons/") && path.ends_with(".svg")) << path;
        const auto source = icon_source(path);
        // Stops the test on null, since the next step reads through the pointer.
        ASSERT_NE(source, nullptr) << path;
        const std::string text(source->begin(), source->end());
        EXPECT_TRUE(text.starts_with("<svg") && text.ends_with("</svg>")) << path;
        // The same bytes every time, so that painters cache one rendering.
        EXPECT_EQ(icon_source(path), source);
    }
}

// The icons the application asks for by path.
TEST(IconsTest, TheSetHoldsEveryIconTheApplicationNames) {
    // Written out as strings and not taken from IconName, so that renaming an icon's asset fails
    // here.
    for (std::string_view path :
         {"icons/check.svg",        "icons/chevron-down.svg",   "icons/chevron-right.svg",
          "icons/chevron-up.svg",   "icons/chevron-left.svg",   "icons/circle-dot.svg",
          "icons/circle.svg",       "icons/clock.svg",          "icons/close.svg",
          "icons/folder.svg",       "icons/git-branch.svg",     "icons/heading.svg",
          "icons/heading-1.svg",    "icons/heading-2.svg",      "icons/heading-3.svg",
          "icons/heading-4.svg",    "icons/heading-5.svg",      "icons/heading-6.svg",
          "icons/list-ordered.svg", "icons/list-tree.svg",      "icons/list.svg",
          "icons/locate.svg",       "icons/menu.svg",           "icons/message-square.svg",
          "icons/pilcrow.svg",      "icons/plus.svg",           "icons/replace-all.svg",
          "icons/replace.svg",      "icons/undo-2.svg",         "icons/whole-word.svg",
          "icons/x.svg",            "icons/ellipsis.svg",       "icons/triangle-alert.svg"}) {
        EXPECT_NE(icon_source(path), nullptr) << path;
    }
}

TEST(IconsTest, AnUnknownPathHasNoSourceAndIsReportedOnce) {
    EXPECT_EQ(icon_source("icons/no-such-icon.svg"), nullptr);
    EXPECT_EQ(icon_source(""), nullptr);
    ::testing::internal::CaptureStderr();
    (void)icon("icons/not-drawn.svg");
    (void)icon("icons/not-drawn.svg");
    (void)icon("icons/check.svg");
    // Compares the whole output: one line for two requests of the same unknown path, and nothing
    // for check.svg.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "penloft: no icon \"icons/not-drawn.svg\" in the icon set\n");
}

}  // namespace
}  // namespace ui
