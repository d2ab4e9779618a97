/*
 * Checks which panels of a take stack get a header and that a header's button reports the right
 * take. stack_headers turns the panels' geometry and the selectable takes into plain header
 * values, and header_rows turns those into elements with a click callback. The values are compared
 * directly, while the rows are drawn and clicked at fixed points.
 */
#include <gtest/gtest.h>

#include "penloft/canvas/document/stack_headers.h"
#include "tests/ui/kit/kit_fixture.h"
#include "ui/element/div.h"

namespace penloft::canvas::document {
namespace PENLOFT_FILE_LOCAL {

core::Ulid take(uint64_t n) {
    return core::Ulid{0, n};
}

// Three panels side by side, 200 px apart, their label rows 30 px below a stack origin of
// (100, 50); the second labelled.
StackGeometry three_panels() {
    StackGeometry stack;
    stack.origin = {100, 50};
    for (uint64_t i = 0; i < 3; ++i) {
        PanelGeometry panel;
        panel.take_id = take(i + 1);
        panel.label_row = {{100 + 200.0f * i, 80}, {180, 24}};
        if (i == 1) panel.label = "shorter";
        panel.current = i == 0;
        stack.panels.push_back(panel);
    }
    return stack;
}

TEST(StackHeaders, LabelledOrSelectablePanelsGetAHeader) {
    struct Case {
        const char* name;
        std::vector<core::Ulid> selectable;
        std::vector<StackHeader> expected;
    };
    // Positions are relative to the stack's origin: the second label row is at (300, 80), less
    // (100, 50), which gives (200, 30). The last field says whether the take can be selected.
    const StackHeader labelled{take(2), {200, 30}, 24, "shorter", false};
    const Case cases[] = {
        {"nothing selectable", {}, {labelled}},
        {"the labelled one", {take(2)}, {{take(2), {200, 30}, 24, "shorter", true}}},
        {"an unlabelled one", {take(3)}, {labelled, {take(3), {400, 30}, 24, std::nullopt, true}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(stack_headers(three_panels(), c.selectable), c.expected) << c.name;
    // A selectable take without a panel gets no header.
    EXPECT_TRUE(stack_headers(StackGeometry{}, std::vector{take(1)}).empty());
}

TEST(StackHeaders, TheButtonIdNamesTheTake) {
    const core::Ulid id{0x0123456789abcdefULL, 0xfedcba9876543210ULL};
    EXPECT_EQ(select_button_id(id), "stack-select-" + id.to_string());
    // The prefix is 13 characters and a ULID's text is 26.
    EXPECT_EQ(select_button_id(id).size(), 13u + 26u);
}

class StackHeaderRows : public ui::testing::KitTest {};

TEST_F(StackHeaderRows, ClickingSelectReportsItsTake) {
    std::vector<core::Ulid> clicked;
    // The rows cover y from 30 to 54 and from 100 to 124, so each click below lands in just one.
    // The first is not selectable and must report nothing.
    const std::vector<StackHeader> headers{{take(2), {20, 30}, 24, "shorter", false},
                                           {take(3), {20, 100}, 24, std::nullopt, true}};
    draw([&](ui::Window&, ui::App&) {
        return ui::AnyElement(ui::div().size_full().children(header_rows(
            headers, Palette::light(),
            [&](const core::Ulid& t, ui::Window&, ui::App&) { clicked.push_back(t); })));
    });
    click({22, 40});   // the label
    click({25, 112});  // the button
    EXPECT_EQ(clicked, std::vector{take(3)});
}

}  // namespace PENLOFT_FILE_LOCAL
}  // namespace penloft::canvas::document
