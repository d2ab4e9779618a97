// Inputs that must not end the editor: empty documents, a huge paragraph, widths that are zero,
// negative or no number, geometry of an older, longer text, and a standard error that is gone.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <limits>

#include "penloft/canvas/diagnostics.h"
#include "penloft/canvas/document/element/shape_pass.h"
#include "tests/canvas/element_fixture.h"

namespace penloft::canvas {
namespace PENLOFT_FILE_LOCAL {

using testing::make_text;
using testing::paragraphs;
using testing::share;

class BadInputTest : public testing::DocumentElementTest {};

TEST_F(BadInputTest, AnEmptyDocumentLaysOutAndPaintsNothing) {
    inputs.shown = std::make_shared<const shared::DocumentText>();
    // The caret, selection and reveal are set although there is no block they could refer to; the
    // frame must drop them rather than look one up.
    inputs.caret = CaretPlace{0, false};
    inputs.selection = ByteRange{0, 5};
    inputs.reveal->offset = 3;
    frame();
    EXPECT_TRUE(geometry().main_blocks().empty());
    EXPECT_FALSE(geometry().caret.has_value());
    EXPECT_TRUE(geometry().painted.blocks.empty());
    EXPECT_FLOAT_EQ(layout().content_height, 56);
    // One empty paragraph is still a block, unlike a text with no blocks, so the caret has a line
    // to stand on.
    inputs.shown = share(make_text({""}));
    frame();
    EXPECT_TRUE(geometry().caret.has_value());
}

TEST_F(BadInputTest, AMegabyteParagraphIsShapedAndPainted) {
    std::string huge;
    // Each round adds 18 bytes, so the loop ends at 1,048,590, just past 1 << 20. No line feed is
    // added, which keeps it all in a single block.
    while (huge.size() < (1u << 20))
        huge += "words without end ";
    inputs.shown = share(make_text({huge}));
    inputs.caret = CaretPlace{huge.size() / 2, false};
    frame();
    ASSERT_EQ(geometry().main_blocks().size(), 1u);
    // An exact shape shows that the paragraph was really shaped and not left at an estimate.
    EXPECT_NE(layout().main.exact[0], nullptr);
    EXPECT_EQ(geometry().painted.blocks, (std::vector<size_t>{0}));
    EXPECT_TRUE(geometry().caret.has_value());
}

TEST_F(BadInputTest, WidthsThatAreZeroNegativeOrNoNumberTakeTheMeasure) {
    inputs.shown = share(make_text(paragraphs(30)));
    // The pass below is given no text of its own, so this frame has to run first and leave its
    // state in the layout that the pass shares.
    frame();
    ShapeInputs shape;
    shape.style = inputs.style;
    shape.last_width = inputs.last_width;
    shape.layout = inputs.layout;
    shape.scroll = inputs.scroll;
    shape.shape_cache = inputs.shape_cache;
    shape.viewport_height = 300;
    shape.text_system = &window().text_system();
    for (const float width : {0.0f, -50.0f, std::numeric_limits<float>::quiet_NaN(),
                              std::numeric_limits<float>::infinity()}) {
        // Calls the pass directly, since a window would not hand it such widths. Each of them must
        // end in the same column width and a height that is a number.
        const ui::Size size = shape_pass(shape, ui::KnownDimensions{width, std::nullopt}, {});
        EXPECT_FALSE(std::isnan(size.height)) << width;
        EXPECT_FLOAT_EQ(layout().column_width, 702) << width;
    }
    // In two columns as well.
    inputs.second = share(make_text(paragraphs(3)));
    // Brings the second column into the shared layout before the pass runs again.
    frame();
    const ui::Size two = shape_pass(shape, ui::KnownDimensions{std::numeric_limits<float>::quiet_NaN(), {}}, {});
    EXPECT_FALSE(std::isnan(two.height));
}

TEST_F(BadInputTest, AStaleFrameAgainstAShorterTextAnswersWithoutEndingTheProgram) {
    inputs.shown = share(make_text(paragraphs(50)));
    frame();
    // A copy, because the next frame replaces the geometry; it still describes fifty paragraphs
    // when the text has two.
    const FrameGeometry old = geometry();
    const auto old_blocks = old.main_blocks();
    inputs.shown = share(make_text(paragraphs(2)));
    frame();
    const auto blocks = geometry().main_blocks();
    // Past the end of the longer, older text, and so past the end of the current one as well.
    const uint64_t past = old_blocks.back().end + 100;
    // Caret moves read the last frame's geometry against the current text.
    EXPECT_EQ(blocks::caret_point(blocks, past, false).y, blocks.back().top);
    EXPECT_EQ(blocks::caret_point({}, past, false), (ui::Point{0, 0}));
    // The range asks for fifty blocks and is cut to the two that exist.
    EXPECT_EQ(blocks::ids_in_range(inputs.shown->blocks, 0, 50).size(), 2u);
    EXPECT_TRUE(blocks::range_rects(blocks, past, past + 4).empty());
    // Block 40 existed in the old frame only, so a step from it has no answer instead of reading
    // past the blocks.
    EXPECT_EQ(blocks::line_step(blocks, 40, 0, 1), std::nullopt);
    std::vector<ui::Bounds> out;
    // Fifty sets of ranges, each reaching to byte 99, meet two short blocks. Both the block range
    // and the byte ranges have to be cut, which leaves one rectangle per block.
    const std::vector<std::optional<SharedRanges>> ranges(
        50, std::make_shared<const SpellRanges>(SpellRanges{{0, 99}}));
    DocumentElement::range_rects(out, blocks, ranges, 0, 50, std::nullopt, {0, 0});
    EXPECT_EQ(out.size(), 2u);
    // The point is far below the text. A column is still found, and is read without a check on the
    // next line, but no text lies under the point.
    const ColumnHit hit = DocumentElement::column_at_point(old, {5, 5000});
    EXPECT_EQ(blocks::hit_test(hit.placed->blocks, hit.point), std::nullopt);
    // The element itself, given offsets past its text.
    inputs.caret = CaretPlace{past, true};
    inputs.selection = ByteRange{past, past + 9};
    inputs.other_caret = CaretPlace{past, false};
    inputs.find_matches = {{past, past + 2}};
    inputs.current_match = 0;
    inputs.reveal->match = true;
    frame();
    // A caret past the end is still placed, not dropped.
    EXPECT_TRUE(geometry().caret.has_value());
}

TEST_F(BadInputTest, ABlockTheTextSystemRefusesKeepsItsEstimateAndIsReported) {
    // No font can be shaped at size 0: the headings, at their own sizes, still can.
    inputs.style.font_size = 0;
    auto text = make_text({"Heading", "body words"});
    // Makes the first block a heading, so that one block can be shaped and the other cannot, in
    // the same frame.
    text.blocks[0].section_start = true;
    text.blocks[0].section_level = 1;
    inputs.shown = share(text);
    ::testing::internal::CaptureStderr();
    frame();
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("canvas: paint failed: "), std::string::npos) << said;
    ASSERT_EQ(geometry().main_blocks().size(), 2u);
    EXPECT_NE(layout().main.exact[0], nullptr);
    // The refused block has no exact shape but keeps an estimated one covering all 10 bytes of
    // "body words", so code that reads shapes still finds one. The heading beside it is not
    // affected.
    EXPECT_EQ(layout().main.exact[1], nullptr);
    EXPECT_TRUE(layout().main.shapes[1].estimated);
    EXPECT_EQ(layout().main.shapes[1].shape->len(), 10u);
}

TEST(Diagnostics, AClosedOrBrokenStandardErrorDropsTheLine) {
    // The statement runs in a child process, so closing standard error does not touch the test
    // program. Exit code 0 shows that the child got past both reports to its own exit.
    EXPECT_EXIT(
        {
            ::close(STDERR_FILENO);
            report_failure("paint", "the text system refused");
            report_timing("shape", 3, std::chrono::steady_clock::now());
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    // With the read end closed, a write to the pipe raises SIGPIPE, which by default ends the
    // process. Exit code 0 therefore shows that the line was dropped without that; code 2 marks a
    // pipe that could not be made.
    EXPECT_EXIT(
        {
            int fds[2];
            if (::pipe(fds) != 0) std::exit(2);
            ::close(fds[0]);
            ::dup2(fds[1], STDERR_FILENO);
            write_diagnostic("timing: shape   3 blocks  0.1 ms\n");
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace penloft::canvas
