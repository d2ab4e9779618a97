/*
 * Checks lists of equally tall rows: which rows get built, where scrolling puts them, how wheels
 * and clicks reach them, and which rows are kept from frame to frame. Each fixture passes the list
 * callbacks that record into its members, and a scroll handle that carries the offset from one
 * draw to the next. A target set on the handle takes effect in the next draw, so tests set it,
 * draw, and then look at the recorded ranges and painted quads. The last two fixtures add row keys
 * and count layouts, prepaints and paints to show what work was spared.
 */
#include "ui/element/uniform_list.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "element_fixture.h"

namespace ui::testing {
namespace PENLOFT_FILE_LOCAL {

// At 20 px a row this makes 2,000,000 px, still within the whole numbers a float holds exactly, so
// the offsets can be compared for equality.
constexpr size_t kLongList = 100'000;
constexpr float kRowHeight = 20;

// A list of `count` rows 20 px tall, in a column `list_height` tall at the window's top left,
// that records which rows it was asked to build and which were clicked.
class UniformListTest : public ElementTest {
protected:
    // Without give_height the list is not told its row height and has to measure a row. The
    // surrounding column counts the wheel events that the list lets through. The builder captures
    // its arguments by value because later calls to window().draw() run it again after show has
    // returned.
    void show(size_t count, float list_height, bool give_height = true) {
        draw([this, count, list_height, give_height](Window&, App&) -> AnyElement {
            auto list = uniform_list("rows", count,
                                     [this](size_t first, size_t end, Window&, App&) {
                                         asked.emplace_back(first, end);
                                         std::vector<AnyElement> rows;
                                         for (size_t index = first; index < end; ++index)
                                             rows.push_back(row(index));
                                         return rows;
                                     })
                            .max_h(Pixels{list_height})
                            .track_scroll(handle);
            if (give_height) list = std::move(list).row_height(kRowHeight);
            return div()
                .flex_col()
                .w(Pixels{200})
                .on_scroll_wheel([this](const Wheel&, Window&, App&) { ++outer_wheels; })
                .child(std::move(list));
        });
    }
    // The background gives each drawn row one quad, which row_tops depends on.
    AnyElement row(size_t index) {
        return div()
            .id(ElementId(static_cast<uint64_t>(index)))
            .h(Pixels{kRowHeight})
            .bg(hsla(0.5f, 1, 0.5f, 1))
            .on_click(
                [this, index](const ClickEvent&, Window&, App&) { clicked.push_back(index); });
    }
    // Sends the wheel over the list at (50, 50), in lines rather than pixels. Negative lines
    // scroll towards the end.
    void wheel(float lines) {
        send(Wheel{.position = {50, 50},
                   .delta = {.in_pixels = false, .x = 0, .y = lines},
                   .modifiers = {}});
        redraw_if_asked();
    }
    // The tops of the rows the last frame painted.
    std::vector<float> row_tops() {
        std::vector<float> tops;
        for (const Quad& quad : quads(window().scene()))
            tops.push_back(quad.bounds.top());
        return tops;
    }
    // Needs a draw that asked for rows first, as back() on an empty vector is undefined. When the
    // list measures a row, that request comes earlier, so the last one is the range in view.
    std::pair<size_t, size_t> last_asked() const { return asked.back(); }

    ListScrollHandle handle;
    std::vector<std::pair<size_t, size_t>> asked;
    std::vector<size_t> clicked;
    int outer_wheels = 0;
};

TEST_F(UniformListTest, BuildsOnlyTheRowsInViewOfALongList) {
    for (bool give_height : {true, false}) {
        // Drops the ranges of the round before, so that front() below is the measuring request of
        // this round.
        asked.clear();
        show(kLongList, 300, give_height);
        // Measuring asks for the first row alone.
        if (!give_height) {
            EXPECT_EQ(asked.front(), (std::pair<size_t, size_t>{0, 1}));
        }
        // 300 px of view at 20 px a row hold 15 rows. The end of a range is exclusive.
        EXPECT_EQ(last_asked(), (std::pair<size_t, size_t>{0, 15}));
        EXPECT_EQ(row_tops().size(), 15u);
        EXPECT_EQ(handle.scroll().max_offset().height, kLongList * kRowHeight - 300);
    }
}

TEST_F(UniformListTest, ScrollingToARowPlacesItByTheStrategy) {
    struct Case {
        const char* name;
        // The row at the top before the scroll under test. Nearest depends on it, as it decides
        // from which side the target comes into view.
        size_t start_at;
        size_t index;
        ScrollStrategy strategy;
        std::pair<size_t, size_t> built;
        float first_top;
    };
    const Case cases[] = {
        {"top", 0, 50'000, ScrollStrategy::Top, {50'000, 50'015}, 0},
        // Row 50,000 spans 140..160, the middle of the 300 px view.
        {"centre", 0, 50'000, ScrollStrategy::Center, {49'993, 50'008}, 0},
        {"nearest from above ends at the bottom",
         0,
         50'000,
         ScrollStrategy::Nearest,
         {49'986, 50'001},
         0},
        {"nearest from below starts at the top",
         60'000,
         50'000,
         ScrollStrategy::Nearest,
         {50'000, 50'015},
         0},
        {"nearest in view stays", 50'000, 50'003, ScrollStrategy::Nearest, {50'000, 50'015}, 0},
        {"centre near the top stops at the top", 40'000, 3, ScrollStrategy::Center, {0, 15}, 0},
        {"past the last row means the last", 0, 500'000, ScrollStrategy::Top, {99'985, 100'000}, 0},
    };
    for (const auto& c : cases) {
        show(kLongList, 300);
        // Two separate draws: the first settles the list at start_at, the second applies the
        // target from there. Nearest from row 0 ends with row 50,000 as the last of 15, so the
        // range starts at 49,986.
        handle.scroll_to_row(c.start_at, ScrollStrategy::Top);
        window().draw();
        handle.scroll_to_row(c.index, c.strategy);
        window().draw();
        EXPECT_EQ(last_asked(), c.built) << c.name;
        EXPECT_EQ(row_tops().front(), c.first_top) << c.name;
    }
}

TEST_F(UniformListTest, RevealingARowAtEitherEndShowsThePaddingThere) {
    draw([this](Window&, App&) -> AnyElement {
        return div()
            .w(Pixels{200})
            .child(uniform_list("rows", 1'000,
                                [this](size_t first, size_t end, Window&, App&) {
                                    std::vector<AnyElement> rows;
                                    for (size_t index = first; index < end; ++index)
                                        rows.push_back(row(index));
                                    return rows;
                                })
                       .row_height(kRowHeight)
                       .p(Pixels{10})
                       .h(Pixels{100})
                       .track_scroll(handle));
    });
    // The rows plus 10 px of padding at both ends, less the 100 px view: 20,000 + 20 - 100 =
    // 19,920.
    const float max = 1'000 * kRowHeight + 20 - 100;
    struct Step {
        size_t index;
        ScrollStrategy strategy;
        float offset;
    };
    // An end row brings the padding beyond it into view as well: row 0 goes to 0 rather than -10,
    // and row 999 all the way to -max.
    const Step steps[] = {
        {999, ScrollStrategy::Nearest, -max},
        {0, ScrollStrategy::Nearest, 0},
        {999, ScrollStrategy::Top, -max},
        {0, ScrollStrategy::Top, 0},
        // The view inside the padding is 80 px: row 10 at 200..220 sits in its middle at -170.
        {10, ScrollStrategy::Center, -170},
        // Row 14 ends at 310 (from the list's top, unscrolled), the view inside at 90.
        {14, ScrollStrategy::Nearest, -220},
    };
    // The steps share one handle and their order matters, since Nearest starts from the offset the
    // step before left. Row 14 is reached from -170, where the view inside the padding ends at
    // 260, so its bottom at 310 is 50 short: -220.
    for (const auto& step : steps) {
        handle.scroll_to_row(step.index, step.strategy);
        window().draw();
        EXPECT_EQ(handle.scroll().offset().y, step.offset) << step.index;
    }
}

TEST_F(UniformListTest, TheWheelScrollsByLinesAndLetsGoAtTheEnds) {
    show(kLongList, 300);
    wheel(-3);
    // A line is worth 20 px here, so three lines make 60 and rows 0 to 2 leave the view.
    EXPECT_EQ(handle.scroll().offset().y, -60);
    EXPECT_EQ(last_asked(), (std::pair<size_t, size_t>{3, 18}));
    // The offset is now -70 and the view spans 70 to 370. Row 3 starts at 60 and row 18 ends at
    // 380, so both are cut and 16 rows are needed instead of 15.
    wheel(-0.5f);
    // Half a row scrolled: the row above shows its lower half.
    EXPECT_EQ(last_asked(), (std::pair<size_t, size_t>{3, 19}));
    EXPECT_EQ(row_tops().front(), -10);
    // The list moved both times and so kept the wheel from the column around it.
    EXPECT_EQ(outer_wheels, 0);

    handle.scroll_to_row(kLongList - 1);
    window().draw();
    // At the end there is nothing left to scroll, so the wheel goes on to the column and the rows
    // stay as they are.
    wheel(-1);
    EXPECT_EQ(outer_wheels, 1);
    EXPECT_EQ(last_asked(), (std::pair<size_t, size_t>{99'985, 100'000}));
}

TEST_F(UniformListTest, ClicksReachTheRowUnderTheMouseAfterScrolling) {
    // The view ends halfway down row 14, whose lower half lies outside it.
    show(kLongList, 290);
    handle.scroll_to_row(70'000, ScrollStrategy::Top);
    window().draw();
    // With row 70,000 at the top, y 25 falls in the second row and y 285 in the visible half of
    // row 70,014. At 295 that row would continue, but the view has ended at 290, so the third
    // click must reach no row.
    click({10, 25});
    click({10, 285});
    click({10, 295});
    EXPECT_EQ(clicked, (std::vector<size_t>{70'001, 70'014}));
}

TEST_F(UniformListTest, AListShorterThanItsViewShowsEveryRowAndDoesNotScroll) {
    for (bool give_height : {true, false}) {
        outer_wheels = 0;
        show(3, 300, give_height);
        EXPECT_EQ(last_asked(), (std::pair<size_t, size_t>{0, 3}));
        EXPECT_EQ(row_tops(), (std::vector<float>{0, 20, 40}));
        // The height given to the list is a maximum: three rows take 60 px, not 300.
        EXPECT_EQ(handle.scroll().bounds().size.height, 60);
        wheel(-3);
        EXPECT_EQ(handle.scroll().offset().y, 0);
        // With no room to scroll, the column gets the wheel at once.
        EXPECT_EQ(outer_wheels, 1);
        // y 45 is inside row 2, which spans 40 to 60, while y 65 lies below the list and hits no
        // row.
        click({10, 45});
        click({10, 65});
    }
    // The clicks are not cleared between the two rounds, so each adds one hit on row 2.
    EXPECT_EQ(clicked, (std::vector<size_t>{2, 2}));
}

TEST_F(UniformListTest, EmptyAndOddListsDrawNothingAndKeepGoing) {
    struct Case {
        const char* name;
        size_t count;
        // Empty means the list gets no row height and has to measure one.
        std::optional<float> row_height;
        // How many rows the callback returns whatever range it is asked for, so the answer can be
        // shorter or longer than the request.
        size_t rows_answered;
    };
    const Case cases[] = {
        {"no rows", 0, std::nullopt, 0},
        {"rows of no height", 10, 0.0f, 10},
        {"a first row that is not there", 10, std::nullopt, 0},
        {"fewer rows answered than asked", 10, kRowHeight, 2},
        {"more rows answered than asked", 10, kRowHeight, 40},
    };
    for (const auto& c : cases) {
        draw([&](Window&, App&) -> AnyElement {
            auto list = uniform_list("rows", c.count,
                                     [&](size_t, size_t, Window&, App&) {
                                         std::vector<AnyElement> rows;
                                         for (size_t index = 0; index < c.rows_answered; ++index)
                                             rows.push_back(row(index));
                                         return rows;
                                     })
                            .max_h(Pixels{100})
                            .track_scroll(handle);
            if (c.row_height) list = std::move(list).row_height(*c.row_height);
            return div().w(Pixels{200}).child(std::move(list));
        });
        // Row 5 does not exist in the empty list, and the draw that applies the target has to cope
        // with that too.
        handle.scroll_to_row(5);
        window().draw();
        // 100 px at 20 px a row have room for 5 rows. Surplus rows, as in the case that answers
        // 40, must not be painted.
        EXPECT_LE(row_tops().size(), 5u) << c.name;
    }
}

// Five rows whose labels decide their look: each row holds a bar as many tens of pixels wide as
// its label is long. Rows with a label of their own are kept under it; "" is never kept.
class KeptRowsTest : public ElementTest {
protected:
    // bar() looks its bounds up in the frame record, so recording has to be on before the first
    // draw.
    KeptRowsTest() { window().record_frames(true); }

    // Draws a frame and answers which rows were built and how many layouts were computed.
    std::pair<std::vector<size_t>, uint64_t> frame() {
        built.clear();
        // The window's count keeps running over its frames, so one frame's share is the difference
        // around the draw.
        const uint64_t before = window().layout_computations();
        draw([this](Window&, App&) -> AnyElement {
            return div().flex_col().w(Pixels{width}).child(
                uniform_list("rows", labels.size(),
                             [this](size_t first, size_t end, Window&, App&) {
                                 std::vector<AnyElement> rows;
                                 for (size_t index = first; index < end; ++index) {
                                     built.push_back(index);
                                     rows.push_back(row(index));
                                 }
                                 return rows;
                             })
                    .row_height(kRowHeight)
                    .h(Pixels{60})
                    .track_scroll(handle)
                    .keep_rows([this](size_t index, Window&, App&) -> std::optional<std::string> {
                        // The label is the key because it decides how wide the bar is: a new label
                        // means a new key and a rebuilt row. Answering nothing leaves the row
                        // unkept, so it is built in each frame that shows it.
                        if (labels[index].empty()) return std::nullopt;
                        return labels[index];
                    }));
        });
        return {built, window().layout_computations() - before};
    }
    // The bar has an id of its own so that bar() can find it in the frame record, and its width
    // shows which label the row was built from.
    AnyElement row(size_t index) {
        return div()
            .id("row-" + std::to_string(index))
            .flex_row()
            .h(Pixels{kRowHeight})
            .on_click([this, index](const ClickEvent&, Window&, App&) { clicked.push_back(index); })
            .child(div()
                       .id("bar-" + std::to_string(index))
                       .w(Pixels{10 * static_cast<float>(labels[index].size())})
                       .h(Pixels{4}));
    }
    // Answers empty bounds for a bar the last frame did not record.
    Bounds bar(size_t index) {
        return window().frame_record()->bounds_of("bar-" + std::to_string(index)).value_or(Bounds{});
    }

    // Five rows of 20 px in a 60 px list: three show at a time and the list can scroll by 40.
    std::vector<std::string> labels{"a", "bb", "ccc", "dddd", "eeeee"};
    float width = 200;
    ListScrollHandle handle;
    std::vector<size_t> built;
    std::vector<size_t> clicked;
};

TEST_F(KeptRowsTest, OnlyRowsWhoseKeyOrWidthChangedAreBuiltAndLaidOutAgain) {
    struct Case {
        const char* name;
        // Runs before the frame is drawn. The changes are not undone, so the cases build on each
        // other: the label emptied in the fourth is why row 2 is built again in the fifth.
        std::function<void()> change;
        std::vector<size_t> built;
    };
    const Case cases[] = {
        {"nothing", [] {}, {}},
        {"one row's label", [this] { labels[1] = "bbbbbbb"; }, {1}},
        {"the list's width", [this] { width = 180; }, {0, 1, 2}},
        {"a row without a key", [this] { labels[2] = ""; }, {2}},
        {"nothing, with a row without a key", [] {}, {2}},
    };
    const auto [first_built, first_layouts] = frame();
    EXPECT_EQ(first_built, (std::vector<size_t>{0, 1, 2}));
    // The second frame has its visible rows kept, so its layouts are the fixed cost of the list
    // and what surrounds it. The cases below measure against this count.
    const auto [kept_built, kept_layouts] = frame();
    ASSERT_TRUE(kept_built.empty());
    for (const auto& c : cases) {
        c.change();
        const auto [rows, layouts] = frame();
        EXPECT_EQ(rows, c.built) << c.name;
        // Each rebuilt row may add exactly one computation. A larger count would mean that kept
        // rows were laid out again.
        EXPECT_EQ(layouts, kept_layouts + c.built.size()) << c.name;
        // Checks the kept rows along with the rebuilt ones: being spared the work must not leave a
        // bar with an old width or place.
        for (size_t index = 0; index < 3; ++index) {
            EXPECT_EQ(bar(index).size.width, 10 * static_cast<float>(labels[index].size()))
                << c.name << " " << index;
            EXPECT_EQ(bar(index).top(), kRowHeight * static_cast<float>(index))
                << c.name << " " << index;
        }
    }
}

TEST_F(KeptRowsTest, AKeptRowFollowsTheScrollAndTakesTheMouse) {
    (void)frame();
    // Row 4 cannot reach the top: 100 px of rows in a 60 px view stop at an offset of -40, which
    // puts row 2 there.
    handle.scroll_to_row(4, ScrollStrategy::Top);
    const auto [rows, layouts] = frame();
    // Rows 2 to 4 show now; row 2 was kept from the frame before.
    EXPECT_EQ(rows, (std::vector<size_t>{3, 4}));
    // Row 2 was built when it stood at 40. Kept or not, it has to be drawn at its new place.
    EXPECT_EQ(bar(2).top(), 0);
    EXPECT_EQ(bar(2).size.width, 30);
    EXPECT_EQ(bar(4).top(), 2 * kRowHeight);
    // y 5 now hits row 2, whose click handler dates from the earlier frame, and y 45 hits row 4,
    // which was just built.
    click({10, 5});
    click({10, 45});
    EXPECT_EQ(clicked, (std::vector<size_t>{2, 4}));
}


// An element that counts how often it is prepainted and painted, and paints a quad.
struct CountedBox {
    using RequestLayoutState = bool;
    using PrepaintState = bool;
    int* prepaints;
    int* paints;

    // Has to differ in height from kRowHeight, since hovered_rows tells rows from boxes by the
    // height of their quads.
    std::pair<LayoutId, bool> request_layout(Window& window, App&) {
        Style style;
        style.width = Pixels{10};
        style.height = Pixels{4};
        return {window.request_layout(style, {}), true};
    }
    bool prepaint(Bounds, bool&, Window&, App&) {
        ++*prepaints;
        return true;
    }
    void paint(Bounds bounds, bool&, bool&, Window& window, App&) {
        ++*paints;
        window.scene_builder().paint_quad(Quad{.bounds = bounds,
                                               .mask = {},
                                               .background = hsla(0, 0, 0, 1),
                                               .border_color = {},
                                               .border_widths = {},
                                               .border_style = {},
                                               .corner_radii = {}});
    }
};

// Three kept rows that change colour under the mouse and take clicks, each holding a box that
// counts its prepaints and paints.
class ReplayedRowsTest : public ElementTest {
protected:
    // Draws a frame and answers how many boxes were prepainted and painted in it.
    std::pair<int, int> frame() {
        int prepaints = 0;
        int paints = 0;
        draw([&](Window&, App&) -> AnyElement {
            return div().flex_col().w(Pixels{200}).child(
                uniform_list("rows", 5,
                             [&](size_t first, size_t end, Window&, App&) {
                                 std::vector<AnyElement> rows;
                                 for (size_t index = first; index < end; ++index)
                                     rows.push_back(row(index, prepaints, paints));
                                 return rows;
                             })
                    .row_height(kRowHeight)
                    .h(Pixels{60})
                    .track_scroll(handle)
                    .keep_rows([](size_t index, Window&, App&) -> std::optional<std::string> {
                        // The index as key stays the same from frame to frame, so a row that has
                        // been built can be kept however the mouse moves.
                        return std::to_string(index);
                    }));
        });
        return {prepaints, paints};
    }
    AnyElement row(size_t index, int& prepaints, int& paints) {
        return div()
            .id("row-" + std::to_string(index))
            .h(Pixels{kRowHeight})
            .hover([](Style& style) { style.background = hsla(0.5f, 1, 0.5f, 1); })
            .on_click([this, index](const ClickEvent&, Window&, App&) { clicked.push_back(index); })
            .child(AnyElement(CountedBox{&prepaints, &paints}));
    }
    // The tops of the rows the last frame painted in their hover colour.
    std::vector<float> hovered_rows() {
        std::vector<float> tops;
        for (const Quad& quad : quads(window().scene())) {
            // A row has a background just while hovered, and its quad is then 20 px tall. The
            // boxes' quads are 4 px tall and are left out.
            if (quad.bounds.size.height == kRowHeight) tops.push_back(quad.bounds.top());
        }
        return tops;
    }

    ListScrollHandle handle;
    std::vector<size_t> clicked;
};

TEST_F(ReplayedRowsTest, AKeptRowThatStaysWhereItWasIsNeitherPrepaintedNorPaintedAgain) {
    struct Case {
        const char* name;
        std::function<void()> change;
        // The expected prepaints, then paints, in the frame after the change.
        std::pair<int, int> drawn;
        std::vector<float> hovered;
    };
    // A hover change repaints the rows it touches without a prepaint, as they stay in place: two
    // when the mouse goes from one row to the next, one when it leaves the list. Scrolling by 40
    // moves the kept row 2 and brings in rows 3 and 4, so three boxes are prepainted and painted.
    // The cases run in order, each starting from the mouse and offset the last one left.
    const Case cases[] = {
        {"nothing, the mouse over the first row", [] {}, {0, 0}, {0}},
        {"the mouse onto the second row", [this] { move_to({10, 25}); }, {0, 2}, {kRowHeight}},
        {"the mouse resting", [] {}, {0, 0}, {kRowHeight}},
        {"the mouse off the list", [this] { move_to({300, 300}); }, {0, 1}, {}},
        {"the list scrolled", [this] { handle.scroll_to_row(4, ScrollStrategy::Top); }, {3, 3}, {}},
        {"nothing, scrolled", [] {}, {0, 0}, {}},
    };
    EXPECT_EQ(frame(), (std::pair{3, 3}));
    // A copy, because the next frame replaces the window's scene. That frame runs no box's paint,
    // yet has to produce the same primitives.
    const Scene first = window().scene();
    EXPECT_EQ(frame(), (std::pair{0, 0}));
    EXPECT_EQ(window().scene().primitives, first.primitives);
    for (const auto& c : cases) {
        c.change();
        EXPECT_EQ(frame(), c.drawn) << c.name;
        EXPECT_EQ(hovered_rows(), c.hovered) << c.name;
    }
    // The rows drawn from their records still take the mouse.
    click({10, 5});
    click({10, 45});
    // The list is still scrolled by 40 from the cases above, so y 5 is row 2 and y 45 is row 4.
    EXPECT_EQ(clicked, (std::vector<size_t>{2, 4}));
}

}  // namespace
}  // namespace ui::testing
