#include "ui/element/measured_list.h"

#include <utility>
#include <vector>

#include "element_fixture.h"

namespace ui::testing {
namespace PENLOFT_FILE_LOCAL {

constexpr size_t kLongList = 10'000;

// Rows 20, 30 and 40 px tall in turn.
float height_of(size_t index) {
    return 20 + static_cast<float>(index % 3) * 10;
}

// A list of rows of differing heights in a column 300 px tall at the window's top left, that
// records which rows it was asked to build and which were clicked.
class MeasuredListTest : public ElementTest {
protected:
    void show(size_t count) {
        draw([this, count](Window&, App&) -> AnyElement {
            return div()
                .flex_col()
                .w(Pixels{200})
                .h(Pixels{300})
                .child(measured_list("rows", count,
                                     [this](size_t first, size_t end, Window&, App&) {
                                         std::vector<AnyElement> rows;
                                         for (size_t index = first; index < end; ++index) {
                                             built.push_back(index);
                                             rows.push_back(row(index));
                                         }
                                         return rows;
                                     })
                           .flex_grow()
                           .track_scroll(handle));
        });
        settle();
    }
    AnyElement row(size_t index) {
        return div()
            .id(ElementId(static_cast<uint64_t>(index)))
            .h(Pixels{height_of(index)})
            .bg(hsla(0.5f, 1, 0.5f, 1))
            .on_click(
                [this, index](const ClickEvent&, Window&, App&) { clicked.push_back(index); });
    }
    // Draws the frames the list asks for once measurements change; true when they came to rest.
    bool settle() {
        for (int frame = 0; frame < 5; ++frame) {
            built.clear();
            if (!redraw_if_asked()) return true;
        }
        return false;
    }
    void scroll_to(size_t index, ScrollStrategy strategy) {
        handle.scroll_to_row(index, strategy);
        window().draw();
        ASSERT_TRUE(settle());
    }
    // The painted rows' top and bottom edges.
    std::vector<std::pair<float, float>> row_spans() {
        std::vector<std::pair<float, float>> spans;
        for (const Quad& quad : quads(window().scene()))
            spans.emplace_back(quad.bounds.top(), quad.bounds.bottom());
        return spans;
    }

    ListScrollHandle handle;
    std::vector<size_t> built;
    std::vector<size_t> clicked;
};

TEST_F(MeasuredListTest, BuildsOnlyTheRowsInViewEachAtItsOwnHeight) {
    show(kLongList);
    // 20 + 30 + 40 a turn: rows 0 to 10 reach past 300.
    EXPECT_EQ(row_spans(), (std::vector<std::pair<float, float>>{{0, 20},
                                                                 {20, 50},
                                                                 {50, 90},
                                                                 {90, 110},
                                                                 {110, 140},
                                                                 {140, 180},
                                                                 {180, 200},
                                                                 {200, 230},
                                                                 {230, 270},
                                                                 {270, 290},
                                                                 {290, 320}}));
    // Once measured, a frame builds those rows alone and asks for no other.
    window().draw();
    EXPECT_EQ(built, (std::vector<size_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    EXPECT_FALSE(redraw_if_asked());
    // The rows not seen count as the mean of those seen.
    const float mean = (4 * 20 + 4 * 30 + 3 * 40) / 11.0f;
    EXPECT_FLOAT_EQ(handle.scroll().max_offset().height, 320 + (kLongList - 11) * mean - 300);
}

TEST_F(MeasuredListTest, ScrollingToARowPlacesItByWhatItMeasures) {
    show(kLongList);
    struct Case {
        const char* name;
        size_t index;
        ScrollStrategy strategy;
        std::pair<float, float> span;
    };
    const Case cases[] = {
        {"top", 5'000, ScrollStrategy::Top, {0, 40}},
        {"centre", 6'001, ScrollStrategy::Center, {135, 165}},
        {"nearest from above", 7'000, ScrollStrategy::Nearest, {270, 300}},
        {"the last", kLongList - 1, ScrollStrategy::Nearest, {280, 300}},
        {"the first", 0, ScrollStrategy::Nearest, {0, 20}},
    };
    for (const auto& c : cases) {
        clicked.clear();
        scroll_to(c.index, c.strategy);
        const auto [top, bottom] = c.span;
        click({10, (top + bottom) / 2});
        EXPECT_EQ(clicked, (std::vector<size_t>{c.index})) << c.name;
        const auto spans = row_spans();
        EXPECT_NE(std::ranges::find(spans, c.span), spans.end()) << c.name;
    }
}

TEST_F(MeasuredListTest, TheWheelScrollsOverRowsAsTheyAreMeasured) {
    show(kLongList);
    scroll_to(5'000, ScrollStrategy::Top);
    // A line up shows the lower 20 px of row 4,999, 30 px tall.
    send(Wheel{
        .position = {50, 50}, .delta = {.in_pixels = false, .x = 0, .y = 1}, .modifiers = {}});
    ASSERT_TRUE(settle());
    EXPECT_EQ(row_spans().front(), (std::pair<float, float>{-10, 20}));
    click({10, 5});
    EXPECT_EQ(clicked, (std::vector<size_t>{4'999}));
}

TEST_F(MeasuredListTest, RowsInViewStayPutWhileRowsAboveAreGuessedAnew) {
    show(kLongList);
    // Far into rows never measured, where the mean of each new frame moves the rows above.
    handle.scroll().set_offset({0, -100'000});
    window().draw();
    click({10, 1});
    ASSERT_TRUE(settle());
    click({10, 1});
    ASSERT_EQ(clicked.size(), 2u);
    EXPECT_EQ(clicked[0], clicked[1]);
}

TEST_F(MeasuredListTest, AShortListShowsEveryRowAndAnEmptyOneNothing) {
    show(3);
    EXPECT_EQ(row_spans(), (std::vector<std::pair<float, float>>{{0, 20}, {20, 50}, {50, 90}}));
    EXPECT_EQ(handle.scroll().max_offset().height, 0);
    show(0);
    EXPECT_TRUE(row_spans().empty());
}

// Rows named by ids: ten of 100 px, then ten of 10 px, so that the mean of what was measured
// (55 px) differs from every row.
class KeyedMeasuredListTest : public ElementTest {
protected:
    KeyedMeasuredListTest() {
        for (uint64_t id = 0; id < 20; ++id)
            ids.push_back(id);
    }
    static float height_of_id(uint64_t id) { return id < 10 || id == 50 ? 100.0f : 10.0f; }
    void show(bool keyed) {
        draw([this, keyed](Window&, App&) -> AnyElement {
            auto list = measured_list("rows", ids.size(),
                                      [this](size_t first, size_t end, Window&, App&) {
                                          std::vector<AnyElement> rows;
                                          for (size_t index = first; index < end; ++index)
                                              rows.push_back(AnyElement(
                                                  div().h(Pixels{height_of_id(ids[index])})));
                                          return rows;
                                      })
                            .flex_grow()
                            .track_scroll(handle);
            if (keyed) {
                std::move(list).row_keys([this](size_t index) { return ids[index]; });
            }
            return div().flex_col().w(Pixels{200}).h(Pixels{300}).child(std::move(list));
        });
        for (int frame = 0; frame < 5 && redraw_if_asked(); ++frame) {
        }
    }
    // Scrolls through every row, so that each is measured, and stays at the bottom.
    void measure_all(bool keyed) {
        for (size_t row = 0; row < ids.size(); ++row) {
            handle.scroll_to_row(row, ScrollStrategy::Top);
            show(keyed);
        }
        handle.scroll_to_row(ids.size() - 1, ScrollStrategy::Nearest);
        show(keyed);
    }
    float total_height() { return handle.scroll().max_offset().height + 300; }

    std::vector<uint64_t> ids;
    ListScrollHandle handle;
};

TEST_F(KeyedMeasuredListTest, MeasuredHeightsSurviveInsertsAndRemovals) {
    measure_all(true);
    ASSERT_FLOAT_EQ(total_height(), 1100);
    // A row out of view comes in at the top: it counts as the mean until seen.
    ids.insert(ids.begin(), 50);
    show(true);
    EXPECT_FLOAT_EQ(total_height(), 1100 + 55);
    // A 100 px row goes: everything else keeps what it measured, and the new row's guess is
    // the new mean.
    ids.erase(ids.begin() + 4);
    show(true);
    EXPECT_NEAR(total_height(), 1000 + 1000.0f / 19, 0.01f);
}

TEST_F(KeyedMeasuredListTest, WithoutKeysTheSplicesToldMoveTheMeasuredHeights) {
    measure_all(false);
    ASSERT_FLOAT_EQ(total_height(), 1100);
    // Told between frames, in turn: a row in at the top, and a 100 px one out further down.
    ids.insert(ids.begin(), 50);
    handle.splice(0, 0, 1);
    ids.erase(ids.begin() + 4);
    handle.splice(4, 1, 0);
    show(false);
    EXPECT_NEAR(total_height(), 1000 + 1000.0f / 19, 0.01f);
    // An edited row is replaced: its height is guessed again, the others' kept.
    ids[3] = 60;
    handle.splice(3, 1, 1);
    show(false);
    // Eight 100 px rows and ten 10 px ones measured, two rows guessed as their mean.
    EXPECT_NEAR(total_height(), 900 + 2 * (900.0f / 18), 0.01f);
}

TEST_F(KeyedMeasuredListTest, WithoutKeysARecountForgetsWhatWasMeasured) {
    measure_all(false);
    ASSERT_FLOAT_EQ(total_height(), 1100);
    ids.insert(ids.begin(), 50);
    show(false);
    EXPECT_NE(total_height(), 1100 + 55);
}

TEST_F(KeyedMeasuredListTest, SplicesThatDoNotAddUpToTheRowsAreIgnored) {
    measure_all(false);
    ASSERT_FLOAT_EQ(total_height(), 1100);
    ids.insert(ids.begin(), 50);
    handle.splice(0, 0, 2);
    show(false);
    EXPECT_NE(total_height(), 1100 + 55);
}

}  // namespace
}  // namespace ui::testing
