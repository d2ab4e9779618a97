/*
 * Draws the document view in an offscreen window and paints the scene to pictures, checking the
 * geometry and that a picture came out, not its pixels. A test opens a view over the orchard
 * document, changes it through act, which redraws the window, and then calls picture on the scene
 * that the last draw left. The view has to exist before its window opens, because the window's
 * content callback reads it, and it has to be dropped before the application goes.
 */
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>

#include <gtest/gtest.h>

#include "tests/canvas/painted_pixels.h"
#include "tests/picture_path.h"
#include "penloft/canvas/document/alternatives_popup.h"
#include "penloft/canvas/document/document_view.h"
#include "tests/core/doc_builders.h"
#include "tests/ui/backend_qt/qt_app_fixture.h"
#include "ui/backend_qt/qt_scene_render.h"
#include "ui/text/text_system.h"

namespace PENLOFT_FILE_LOCAL {

using namespace penloft;
using canvas::document::DocumentView;
using core::test::id;

constexpr ui::Size kWindow{1400, 700};

// Finds "borrowed" misspelt, wherever it stands.
class BorrowedChecker final : public canvas::WordChecker {
public:
    // Reports the first match as one range of eight bytes: in the third take "borrowed" starts at
    // 14, which gives {14, 22}. Text without the word gives no ranges.
    canvas::SpellRanges check(std::string_view text) const override {
        const size_t at = text.find("borrowed");
        if (at == std::string_view::npos) return {};
        return {{at, at + 8}};
    }
    // Answers at once with the ranges and never with a PendingAnswer, so a picture does not depend
    // on when a check finishes.
    std::variant<canvas::SpellRanges, canvas::PendingAnswer> check_if_ready(
        std::string_view text) const override {
        return check(text);
    }
    std::vector<std::string> guesses(std::string_view) const override { return {}; }
    void learn(std::string_view) override {}
    void ignore(std::string_view) override {}
    uint64_t generation() const override { return 0; }
};

// A paragraph, then one with a choice point of three takes, the second labelled.
core::Document orchard() {
    using namespace core::test;
    core::DocNode choice = alt(4, {text(5, "an old ladder leaned"), text(6, "a ladder stood"),
                                   text(7, "the ladder we borrowed and never gave back rested")});
    // The labels run parallel to the takes, one entry each, with nullopt for a take without a
    // label. They are set here because the node is moved into the document below.
    choice.get<core::AltNode>()->labels = {std::nullopt, "shorter", std::nullopt};
    return core::test::document(seq(1, {text(2, "The Orchard"), para(3), text(8, "Under the trees "),
                                        std::move(choice), text(9, " against the wall.")}));
}

// The document view in a real offscreen window, with the composer font loaded from the
// system's DejaVu files, painted to PNG files in the test's temporary folder.
class TakesPictureTest : public ui::backend_qt::QtAppTest {
protected:
    void open_view(bool dark) {
        canvas::ElementStyle style;
        style.palette = canvas::Palette::make(dark);
        view = app_->new_entity<DocumentView>([&](ui::Context<DocumentView>& cx) {
            return DocumentView(core::Session::from_document(orchard()), style, cx);
        });
        // The window paints the page behind the view.
        open([this, page = style.palette.background](ui::Window& window, ui::App&) {
                 // The font goes in before the view is handed over as content, so that its text
                 // can be laid out with it.
                 load_font(window);
                 return ui::AnyElement(ui::div().size_full().bg(page).child(ui::AnyElement(*view)));
             },
             kWindow);
    }
    template <class F>
    void act(F f) {
        // Changes the view inside an entity update and then draws twice, so that the second frame
        // can use what the first one recorded, such as where the caret stands.
        view->update(*app_, [&](DocumentView& v, ui::Context<DocumentView>& cx) { f(v, cx, window()); });
        window().draw();
        window().draw();
    }
    static void load_font(ui::Window& window) {
        std::ifstream file("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf", std::ios::binary);
        // A system without this file is no failure: the test goes on with the fonts the text
        // system already has.
        if (!file) return;
        const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(file), {}};
        const std::span<const uint8_t> one(bytes);
        (void)window.text_system().add_fonts({&one, 1});
    }
    std::optional<ui::ImageData> picture(const std::string& name) {
        return canvas::testing::painted_picture(window().scene(), kWindow, ui::backend_qt::glyph_fonts_of(*platform_), name);
    }
    // The page stretches the view to the window: the one column stands in its middle.
    void expect_main_column_centred() {
        const ui::Bounds area = view->read(*app_).geometry().main_area;
        // Without this check a column as wide as the window would pass as centred, since (1400 -
        // 1400) / 2 is 0. A column 700 wide has to start at 350.
        EXPECT_LT(area.size.width, kWindow.width);
        EXPECT_FLOAT_EQ(area.origin.x, (kWindow.width - area.size.width) / 2);
    }
    void TearDown() override {
        // Releases the entity while the application that made it still exists.
        view.reset();
        QtAppTest::TearDown();
    }

    std::optional<ui::Entity<DocumentView>> view;
};

TEST_F(TakesPictureTest, TheStackShowsEveryTakeWithItsHeader) {
    for (const bool dark : {false, true}) {
        open_view(dark);
        act([](DocumentView& v, auto& cx, ui::Window&) {
            v.session().set_cursor(id(5), 4);
            v.stack_takes(cx);
            v.set_hover_node(id(7), cx);
        });
        const auto geometry = view->read(*app_).geometry();
        ASSERT_TRUE(geometry.stack);
        EXPECT_EQ(geometry.stack->panels.size(), 3u);
        const auto image = picture(std::string("takes-stack-") + (dark ? "dark" : "light") + ".png");
        EXPECT_TRUE(image.has_value());
        // Both rounds share one application, so the light view and its window go before the dark
        // ones are opened.
        view.reset();
        window().close();
    }
}

TEST_F(TakesPictureTest, ThePopupListsTheTakesBesideTheCaretAndPreviewsOne) {
    open_view(false);
    // The popup opens beside the caret as the last frame drew it.
    act([](DocumentView& v, auto& cx, ui::Window&) {
        v.set_checker(std::make_shared<BorrowedChecker>(), cx);
        v.session().set_cursor(id(5), 4);
    });
    expect_main_column_centred();
    act([](DocumentView& v, auto& cx, ui::Window& w) { v.open_alternatives(w, cx); });
    const auto list = view->read(*app_).popup()->popup->read(*app_).list();
    // This updates the list and not the view, so act does not apply and the two draws follow by
    // hand.
    list.update(*app_, [](ui::List& l, ui::Context<ui::List>& cx) { l.select(2, cx); });
    window().draw();
    window().draw();
    ASSERT_TRUE(view->read(*app_).popup()->preview);
    // The preview must not push the main column off centre, hence the same check as before the
    // popup opened.
    expect_main_column_centred();
    EXPECT_TRUE(picture("takes-popup-light.png").has_value());
}

}  // namespace PENLOFT_FILE_LOCAL
