/*
 * Draws the document element, and once the whole document view, in an offscreen window, then
 * checks the result in two ways: by the geometry the frame records and by the colours of painted
 * pixels. Tests fill `inputs`, open the window and call `frame()`; a copy of `inputs` is drawn,
 * and its results are read back through the pointers that copy shares, such as `inputs.frame` and
 * `inputs.layout`. Pictures come from the window's current scene, so a change to `inputs` shows in
 * them after another `frame()`. The later tests bound how many blocks, lines and glyphs a long
 * document costs.
 */
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <variant>

#include <gtest/gtest.h>

#include "penloft/canvas/document/document_view.h"
#include "penloft/canvas/document/element/document_element.h"
#include "penloft/shared/fixture/nodes.h"
#include "tests/canvas/painted_pixels.h"
#include "tests/canvas/picture_fixture.h"
#include "tests/canvas/spelling_fixture.h"
#include "tests/picture_path.h"
#include "tests/ui/backend_qt/qt_app_fixture.h"
#include "ui/backend_qt/qt_scene_render.h"
#include "ui/text/text_system.h"

namespace penloft::canvas {
namespace PENLOFT_FILE_LOCAL {

using testing::make_text;
using testing::share;

constexpr ui::Size kWindow{1400, 900};

// The document element over the palette's background in a real offscreen window, with the
// composer font loaded from the system's DejaVu files.
class OffscreenTest : public ui::backend_qt::QtAppTest {
protected:
    // The base fixture is set up first; the one empty block then gives the element a text to show
    // even if a test sets none.
    void SetUp() override {
        QtAppTest::SetUp();
        inputs.shown = share(make_text({""}));
    }

    // Opens the window and draws it once, so geometry can be read as soon as this returns.
    // `inputs` has to be filled before the call.
    void open_element() {
        open([this](ui::Window& window, ui::App&) {
                 load_font(window);
                 // The element is moved into the tree, so a copy is given away and `inputs` stays
                 // whole. Changes a test makes to `inputs` between frames are picked up by the
                 // next copy.
                 DocumentElement element = inputs;
                 return ui::AnyElement(ui::div()
                                           .size_full()
                                           .flex_col()
                                           .bg(inputs.style.palette.background)
                                           .overflow_y_scroll()
                                           .track_scroll(inputs.scroll)
                                           .child(ui::AnyElement(std::move(element))));
             },
             kWindow);
        frame();
    }
    void frame() { window().draw(); }

    // Returns without adding a font when the file can't be opened; the tests then go on with the
    // fonts the window already has.
    static void load_font(ui::Window& window) {
        static const char* const path = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
        std::ifstream file(path, std::ios::binary);
        if (!file) return;
        // The empty braces make the end-of-stream iterator, so the vector takes the whole file.
        const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(file), {}};
        const std::span<const uint8_t> one(bytes);
        (void)window.text_system().add_fonts({&one, 1});
    }

    // Paints the scene as the last `frame()` left it. The size has to be the one the window was
    // opened with, or geometry from the frame would not match the pixels.
    std::optional<ui::ImageData> picture(const std::string& name) {
        return testing::painted_picture(window().scene(), kWindow, ui::backend_qt::glyph_fonts_of(*platform_), name);
    }

    // The picture's inputs: caret inside the take, a selection, a peer, a comment and a wave.
    void picture_inputs(bool dark) {
        // The palette is set first because the highlight and the peer's colour below are worked
        // out from it.
        inputs.style.palette = Palette::make(dark);
        const auto text = testing::picture_text();
        inputs.shown = share(text.text);
        inputs.caret = CaretPlace{text.take_start + 4, false};
        inputs.caret_span = testing::kChoice;
        // Bytes 2 to 11 of "commented stretch" are "mmented s", wholly inside the highlighted
        // comment. The pixel test relies on this when it expects the selection's colour over the
        // highlight and not over the bare page.
        inputs.selection = ByteRange{text.comment_start + 2, text.comment_start + 11};
        const Palette& p = inputs.style.palette;
        inputs.highlights = {{{text.comment_start, text.comment_end}, tint(p.ink, p.comment_active_alpha)}};
        inputs.anchors = {{shared::SharedText("Ada"), text.peer, text.peer, peer_colour("Ada", p)}};
        inputs.checker = std::make_shared<testing::FixedChecker>();
        // The listed word includes the full stop that ends the sentence. It is the one wrong word
        // in the text, hence the single wave the test expects.
        inputs.spelling_cache = std::make_shared<testing::FixedAnswers>(std::set<std::string>{"misspeled."});
    }

    // Adds a panel for each take beside the main text, anchored to the bytes of the take in use.
    // The offsets come from a fresh `picture_text()`, which gives the same result on each call
    // with the same take.
    void with_stack() {
        TakeStack stack;
        stack.alternative = testing::kChoice;
        const auto text = testing::picture_text();
        stack.anchor = ByteRange{text.take_start, text.take_end};
        const auto takes = testing::take_texts();
        // `kTakes` is indexed by the position in `take_texts()`, so the two must keep the same
        // length and order. The second panel alone has a label, and the first alone has the last
        // flag set: its text is the one the main column shows.
        for (size_t i = 0; i < takes.size(); ++i) {
            stack.panels.push_back({testing::kTakes[i], i == 1 ? std::optional<std::string>("shorter") : std::nullopt,
                                    share(make_text({takes[i]})), i == 0});
        }
        inputs.stack = stack;
    }

    // Swaps the stack for a second column that shows the same document with another take.
    // `other_caret` is computed from that second text, since its take differs in length from the
    // first. The remembered width is cleared as well, through the pointer that the drawn copies
    // share.
    void with_second_column() {
        inputs.stack.reset();
        inputs.second = share(testing::picture_text("a ladder stood").text);
        inputs.second_id = testing::kChoice;
        inputs.other_caret = CaretPlace{testing::picture_text("a ladder stood").take_start + 2, false};
        inputs.last_width->reset();
    }

    DocumentElement inputs;
};

using testing::nearest_distance;
using testing::near;
using testing::pixel;
using testing::rgb_of;

// Runs the stack picture and then the two-column picture in one window, once per appearance. The
// end of the loop body has to undo what `picture_inputs` and `with_stack` don't set again, or the
// dark pass would start with the light pass's second column.
TEST_F(OffscreenTest, PicturesShowTheDocumentInBothAppearances) {
    for (const bool dark : {false, true}) {
        picture_inputs(dark);
        with_stack();
        open_element();
        // `open_element` has already drawn once; the picture and the geometry are taken from this
        // second pass.
        frame();
        const Palette& p = inputs.style.palette;
        // A reference to geometry that later frames write to again, so the checks on the stack
        // picture have to come before the next `frame()`.
        const auto& g = *inputs.frame;
        ASSERT_TRUE(g.caret_drawn.has_value());
        ASSERT_TRUE(g.stack.has_value());
        EXPECT_EQ(g.stack->panels.size(), 3u);
        const std::string appearance = dark ? "dark" : "light";
        const auto image = picture("canvas-stack-" + appearance + ".png");
        ASSERT_TRUE(image.has_value());

        // The caret inside a take is drawn in the accent.
        const ui::Bounds caret = *g.caret_drawn;
        // One pixel in from the left edge and halfway down, which keeps the sample clear of the
        // caret's ends.
        EXPECT_TRUE(near(pixel(*image, int(caret.left() + 1), int(caret.top() + caret.size.height / 2)),
                         rgb_of(p.accent, p.background)))
            << appearance;
        // The wave under the misspelt word is in the misspelling colour; a 1-px wave is smoothed
        // into its neighbours, but stays far nearer that colour than to the ink or the page.
        ASSERT_EQ(g.wave_rects.size(), 1u) << appearance;
        EXPECT_LE(nearest_distance(*image, g.wave_rects[0], rgb_of(p.misspelling, p.background)), 64) << appearance;
        // A control for the check above: the word ends its paragraph, so the area 40 px to its
        // right is blank page. If that area were also near the misspelling colour, the match under
        // the word would prove nothing.
        const ui::Bounds blank{{g.wave_rects[0].right() + 40, g.wave_rects[0].top()}, {60, 28}};
        EXPECT_GT(nearest_distance(*image, blank, rgb_of(p.misspelling, p.background)), 150) << appearance;
        // The selection is the ink at the selection alpha over the comment's highlight, above
        // the glyphs.
        ASSERT_FALSE(g.selection_rects.empty());
        const ui::Bounds selected = g.selection_rects[0];
        const ui::Hsla highlighted = tint(p.ink, p.comment_active_alpha);
        // Colours are mixed in paint order: the highlight over the page gives `under`, then the
        // ink at the selection alpha goes over that. `under` is divided by 255 because the colour
        // conversion takes channels from 0 to 1.
        const testing::Rgb under = rgb_of(highlighted, p.background);
        const testing::Rgb expected = rgb_of(tint(p.ink, p.selection_alpha),
                                     ui::to_hsla({under.r / 255.f, under.g / 255.f, under.b / 255.f, 1}));
        const testing::Rgb got = pixel(*image, int(selected.left() + 3), int(selected.top() + 1));
        EXPECT_TRUE(near(got, expected)) << appearance << " " << got << " " << expected;

        // The same document beside a second column, with the caret in ink outside the take.
        with_second_column();
        // Byte 1 is in the first heading, far before the take. Clearing `caret_span` as well
        // removes the take at the caret, so the caret goes from accent to ink.
        inputs.caret = CaretPlace{1, false};
        inputs.caret_span.reset();
        frame();
        frame();
        const auto& second = *inputs.frame;
        ASSERT_TRUE(second.second.has_value());
        ASSERT_TRUE(second.caret_drawn.has_value());
        const auto columns = picture("canvas-columns-" + appearance + ".png");
        ASSERT_TRUE(columns.has_value());
        const ui::Bounds ink_caret = *second.caret_drawn;
        EXPECT_TRUE(near(pixel(*columns, int(ink_caret.left() + 1), int(ink_caret.top() + 14)),
                         rgb_of(p.ink, p.background)))
            << appearance;
        EXPECT_FALSE(second.margin_bars.empty());
        // The second column, its caret, the view and the window are dropped here so that the next
        // appearance opens a window of its own.
        inputs.second.reset();
        inputs.other_caret.reset();
        view_.reset();
        window().close();
    }
}

// The whole view, as the window shows it: a selection ending in the caret inside a take, and the
// second column comparing another take, with the caret's mirror.
TEST_F(OffscreenTest, TheDocumentViewDrawsItsSelectionCaretAndSecondColumn) {
    namespace fx = shared::fixture;
    using document::DocumentView;
    // "Under the trees " is 16 bytes, so the takes cover bytes 16 to 36 or 16 to 30. Byte 24 is
    // inside and byte 45 past the end whichever of them is shown.
    auto document = fx::document_of(
        {fx::text("Under the trees "), fx::alt({"an old ladder leaned", "a ladder stood"}),
         fx::text(" against the wall, and the fruit fell unpicked."), fx::marker(core::MarkerKind::para()),
         fx::text("Nobody came for it that autumn.")});
    auto view = app_->new_entity<DocumentView>([&](ui::Context<DocumentView>& cx) {
        return DocumentView(core::Session::from_document(document), ElementStyle(), cx);
    });
    const ui::Hsla page = ElementStyle().palette.background;
    open([&](ui::Window& window, ui::App&) {
             load_font(window);
             return ui::AnyElement(ui::div().size_full().bg(page).child(ui::AnyElement(view)));
         },
         kWindow);
    view.update(*app_, [&](DocumentView& v, ui::Context<DocumentView>& cx) {
        // `compare` is given no offset, so the caret has to be put inside the take before it is
        // called. The moves to 9 and then 45 come after it and leave a selection across the take
        // with the caret beyond it.
        v.move_caret_to(24, true, false, false, cx);
        (void)v.compare(cx);
        v.move_caret_to(9, true, false, false, cx);
        v.move_caret_to(45, false, true, true, cx);
        v.focus_handle().focus(window().focus());
    });
    frame();
    frame();
    const FrameGeometry g = view.read(*app_).geometry();
    ASSERT_TRUE(g.second.has_value());
    ASSERT_TRUE(g.caret_drawn.has_value());
    ASSERT_TRUE(g.second_caret_drawn.has_value());
    EXPECT_FALSE(g.selection_rects.empty());
    // The mirrored caret must lie to the right of the second column's left edge, which shows that
    // it was not drawn in the main column.
    EXPECT_GT(g.second_caret_drawn->left(), g.second->area.left());
    const auto image = picture("view-compare-light.png");
    ASSERT_TRUE(image.has_value());
    const Palette& p = ElementStyle().palette;
    const ui::Bounds caret = *g.caret_drawn;
    // Outside the take the caret is drawn in ink.
    EXPECT_TRUE(near(pixel(*image, int(caret.left() + 1), int(caret.top() + caret.size.height / 2)),
                     rgb_of(p.ink, p.background)));
    // The callback given to `open` holds `view` and `page` by reference, so `view_` is released
    // while both still exist.
    view_.reset();
}

// The caret stands in block 7000, far below the window, while the view stays at the top. Painting
// must stop near the window's end, yet the caret still needs a place, so its block is shaped too.
TEST_F(OffscreenTest, TenThousandBlocksPaintOnlyWhatIsVisible) {
    inputs.shown = share(make_text(std::vector<std::string>(10000, "a paragraph of a few words")));
    inputs.caret = CaretPlace{inputs.shown->blocks[7000].start, false};
    inputs.selection = ByteRange{2, 9};
    open_element();
    frame();
    const auto& g = *inputs.frame;
    ASSERT_TRUE(g.caret.has_value());
    EXPECT_EQ(g.selection_rects.size(), 1u);
    ASSERT_FALSE(g.painted.blocks.empty());
    EXPECT_EQ(g.painted.blocks.front(), 0u);
    // At 28-px lines a 900-px window holds about 32 one-line blocks, so 40 leaves a little room.
    EXPECT_LT(g.painted.blocks.size(), 40u);
    const size_t exact = inputs.layout->main.exact.count();
    // Exact shapes may reach somewhat past the painted blocks and include the caret's own, but
    // must stay far below the 10,000 in the document.
    EXPECT_LT(exact, 120u);
    EXPECT_NE(inputs.layout->main.exact[7000], nullptr);
}

TEST_F(OffscreenTest, ALongParagraphPaintsTheLinesInViewOnly) {
    std::string paragraph;
    for (int i = 0; paragraph.size() < 200'000; ++i)
        paragraph += "line " + std::to_string(i) + " of the orchard's one long paragraph. ";
    inputs.shown = share(make_text({paragraph}));
    open_element();
    frame();
    ui::ScrollHandle scroll = inputs.scroll;
    // Scrolling down is a negative offset. It is set on a copy of the handle, which shares its
    // state with the one the element tracks, so the next frame draws the middle of the paragraph.
    scroll.set_offset({0, -scroll.max_offset().height / 2});
    frame();
    const auto& g = *inputs.frame;
    ASSERT_EQ(g.painted.blocks, std::vector<size_t>{0});
    const float line_height = g.main_blocks().front().shape.line_height;
    // Every line in view is drawn, and only a line on either side of them.
    float top = INFINITY;
    float bottom = -INFINITY;
    size_t glyphs = 0;
    for (const auto& primitive : window().scene().primitives) {
        const auto* run = std::get_if<ui::GlyphRun>(&primitive);
        if (run == nullptr) continue;
        for (const auto& glyph : run->glyphs) {
            top = std::min(top, glyph.position.y);
            bottom = std::max(bottom, glyph.position.y);
        }
        glyphs += run->glyphs.size();
    }
    // The four bounds work in pairs: the first glyph line must start within one line of the view's
    // top and not two lines or more above it, and likewise at the bottom. Too few lines fail one
    // bound, too many the other.
    EXPECT_LT(top, g.visible.top() + line_height);
    EXPECT_GT(top, g.visible.top() - 2 * line_height);
    EXPECT_GT(bottom, g.visible.bottom() - line_height);
    EXPECT_LT(bottom, g.visible.bottom() + 2 * line_height);
    // With 28-px lines this is 36 lines of 120 glyphs, or 4,320, against a paragraph of over
    // 200,000 bytes.
    EXPECT_LT(glyphs, size_t(kWindow.height / line_height + 4) * 120);
    (void)picture("long-paragraph-middle.png");
}

// Run with PENLOFT_TIMING set (its own test entry): the passes print their lines.
TEST_F(OffscreenTest, TimingLinesCountThePreparedAndShapedBlocks) {
    if (std::getenv("PENLOFT_TIMING") == nullptr) GTEST_SKIP() << "needs PENLOFT_TIMING";
    inputs.shown = share(make_text(std::vector<std::string>(10000, "a paragraph of a few words")));
    ::testing::internal::CaptureStderr();
    // Capture has to be on before this call, because opening the element draws the first frame and
    // that pass prints its lines too.
    open_element();
    frame();
    const std::string lines = ::testing::internal::GetCapturedStderr();
    // The capture kept these lines from the terminal, so they are printed again for whoever runs
    // the test.
    std::cout << lines;
    EXPECT_NE(lines.find("timing: prepare 10000 blocks  "), std::string::npos);
    const auto shape = lines.find("timing: shape   ");
    ASSERT_NE(shape, std::string::npos);
    // The searched prefix is 16 characters long, so the count starts right after it; `stoull`
    // skips leading blanks and stops at the first character that is not a digit.
    const uint64_t shaped = std::stoull(lines.substr(shape + 16));
    EXPECT_GT(shaped, 20u);
    EXPECT_LT(shaped, 120u);
}

}  // namespace
}  // namespace penloft::canvas
