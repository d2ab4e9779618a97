#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/canvas/painted_pixels.h"
#include "tests/picture_path.h"
#include "penloft/canvas/document/document_view.h"
#include "penloft/canvas/spelling/hunspell_checker.h"
#include "penloft/shared/fixture/nodes.h"
#include "tests/ui/backend_qt/qt_app_fixture.h"
#include "ui/backend_qt/qt_scene_render.h"
#include "ui/text/text_system.h"

namespace PENLOFT_FILE_LOCAL {

using namespace penloft;
using canvas::document::DocumentView;

constexpr ui::Size kWindow{1000, 400};

// The document view in a real offscreen window with the system's US English dictionary, painted
// to a PNG file in the test's temporary folder.
class SpellingPictureTest : public ui::backend_qt::QtAppTest {
protected:
    void TearDown() override {
        view.reset();
        std::filesystem::remove_all(words_);
        QtAppTest::TearDown();
    }

    // The view over `paragraphs`, checked against the US English dictionary, in the window.
    void open_checked(const std::vector<std::string>& paragraphs, const canvas::ElementStyle& style) {
        auto dictionary = canvas::find_dictionary("en_US", canvas::dictionary_folders(""));
        ASSERT_TRUE(dictionary) << dictionary.error().message();
        view = app_->new_entity<DocumentView>([&](ui::Context<DocumentView>& cx) {
            return DocumentView(core::Session::from_document(
                                    shared::fixture::document_from_paragraphs(paragraphs)),
                                style, cx);
        });
        view->update(*app_, [&](DocumentView& v, ui::Context<DocumentView>& cx) {
            v.set_checker(std::make_shared<canvas::HunspellChecker>(*dictionary, words_), cx);
        });
        open([this, page = style.palette.background](ui::Window&, ui::App&) {
                 return ui::AnyElement(ui::div().size_full().bg(page).child(ui::AnyElement(*view)));
             },
             kWindow);
    }

    // The window's last frame, written to the picture `name` and handed back.
    std::optional<ui::ImageData> painted(const std::string& name) {
        return canvas::testing::painted_picture(window().scene(), kWindow, ui::backend_qt::glyph_fonts_of(*platform_), name);
    }

    std::optional<ui::Entity<DocumentView>> view;
    std::filesystem::path words_ = std::filesystem::temp_directory_path() /
                                   ("penloft-spelling-picture-" + std::to_string(::getpid()));
};

using canvas::testing::nearest_distance;
using canvas::testing::rgb_of;

TEST_F(SpellingPictureTest, WavesRunUnderTheMisspeltWordsOnly) {
    const canvas::ElementStyle style;
    open_checked({"The quick brwn fox jumpd over teh lazy dog.", "Nothing here is wrong."}, style);
    if (HasFatalFailure()) return;
    // The answers come from the checker's worker and are drawn by the frame after them.
    EXPECT_TRUE(run_until([&] {
        window().draw();
        return view->read(*app_).geometry().spelling_rects.size() == 3;
    }));
    const auto geometry = view->read(*app_).geometry();
    const auto image = painted("canvas-spelling.png");
    const canvas::testing::Rgb wave = rgb_of(style.palette.misspelling, style.palette.background);
    ASSERT_EQ(geometry.wave_rects.size(), 3u);
    for (const auto& rect : geometry.wave_rects)
        EXPECT_LE(nearest_distance(*image, rect, wave), 64);
    // Beneath "fox", spelt right and between two waves, there is none: the band under the line
    // where the waves run, which no letter of "fox" reaches.
    ui::Bounds fox = geometry.wave_rects[0];
    fox.origin.x = geometry.wave_rects[0].right() + 12;
    fox.size.width = geometry.wave_rects[1].left() - 12 - fox.origin.x;
    fox.origin.y = fox.bottom() - 6;
    fox.size.height = 6;
    EXPECT_GT(nearest_distance(*image, fox, wave), 150);
}

// Typing into one paragraph asks about that paragraph alone: the others keep their waves where
// they stood, and the typed misspelt word gains one once the checker answers.
TEST_F(SpellingPictureTest, TypingInOneParagraphLeavesTheOthersWaves) {
    const canvas::ElementStyle style;
    open_checked({"The quick brwn fox.", "Then teh lazy dog.", "Nothing jumpd here."}, style);
    if (HasFatalFailure()) return;
    const auto waves_drawn = [&](size_t count) {
        return run_until([&] {
            window().draw();
            return view->read(*app_).geometry().wave_rects.size() == count;
        });
    };
    ASSERT_TRUE(waves_drawn(3));
    const auto before = view->read(*app_).geometry().wave_rects;
    view->update(*app_, [&](DocumentView& v, ui::Context<DocumentView>& cx) {
        v.move_caret_to(std::string_view("The quick brwn fox.").size(), true, false, false, cx);
        v.type_text(std::nullopt, " Ovr and", cx);
    });
    ASSERT_TRUE(waves_drawn(4)) << view->read(*app_).geometry().wave_rects.size();
    const auto after = view->read(*app_).geometry().wave_rects;
    EXPECT_EQ(after[0], before[0]);
    EXPECT_EQ(after[2], before[1]);
    EXPECT_EQ(after[3], before[2]);
    EXPECT_GT(after[1].left(), after[0].right());
    EXPECT_EQ(after[1].top(), after[0].top());

    const auto image = painted("canvas-spelling-after-typing.png");
    const canvas::testing::Rgb wave = rgb_of(style.palette.misspelling, style.palette.background);
    for (const auto& rect : after)
        EXPECT_LE(nearest_distance(*image, rect, wave), 64);
}

}  // namespace PENLOFT_FILE_LOCAL
