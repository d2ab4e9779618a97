/*
 * Checks the record a window keeps of its last drawn frame: which named elements it had, where
 * they lay and which held which. Both tests draw through the fixture and then read the record back
 * from the window. Recording has to be on before the draw that is to be read, and turning it off
 * drops the record.
 */
#include "element_fixture.h"

namespace ui::testing {
namespace PENLOFT_FILE_LOCAL {

using FrameRecordTest = ElementTest;

// The growing child takes what the 28 px bar leaves, so in a window 300 px tall the bar starts at
// 300 - 28 = 272.
AnyElement bar_with_buttons(Window&, App&) {
    return div().id("root").size_full().flex_col().child(div().flex_grow()).child(
        div().id("bar").h(Pixels{28}).flex_row().child(div().id(7).child(
            div().id("button").w(Pixels{40}).h(Pixels{20}))));
}

TEST_F(FrameRecordTest, KeepsNothingUntilAsked) {
    draw(bar_with_buttons);
    EXPECT_EQ(window().frame_record(), nullptr);
}

TEST_F(FrameRecordTest, NamesBoundsAndHoldersOfTheLastFrame) {
    window().record_frames(true);
    draw(bar_with_buttons);
    const FrameRecord& record = *window().frame_record();
    // Numbered ids key state but are no names; elements without an id are not noted.
    std::vector<std::string> names;
    for (const auto& element : record.elements())
        names.push_back(element.id);
    EXPECT_EQ(names, (std::vector<std::string>{"root", "bar", "button"}));
    EXPECT_EQ(record.bounds_of("bar"), (Bounds{{0, 272}, {400, 28}}));
    EXPECT_EQ(record.bounds_of("button"), (Bounds{{0, 272}, {40, 20}}));
    // The numbered div stands between the two, so holding reaches past direct children.
    EXPECT_TRUE(record.holds("bar", "button"));
    EXPECT_TRUE(record.holds("root", "button"));
    EXPECT_FALSE(record.holds("button", "bar"));
    EXPECT_EQ(record.bounds_of("missing"), std::nullopt);

    // Each frame replaces the last one's record.
    draw([](Window&, App&) { return AnyElement(div().id("alone").size_full()); });
    ASSERT_EQ(window().frame_record()->elements().size(), 1u);
    EXPECT_EQ(window().frame_record()->elements()[0].id, "alone");

    window().record_frames(false);
    EXPECT_EQ(window().frame_record(), nullptr);
}

}  // namespace PENLOFT_FILE_LOCAL
}  // namespace ui::testing
