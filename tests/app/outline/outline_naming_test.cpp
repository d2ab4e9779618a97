// Naming takes and choice points from the outline's field, and cutting row texts.
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "outline_fixture.h"

namespace penloft::app::outline::testing {
namespace PENLOFT_FILE_LOCAL {

// Adds the steps shared by the naming tests; the tests that need the field to stay open work on
// pane().naming() directly.
class NamingTest : public OutlineTest {
protected:
    // Opens the field for `target`, puts `typed` in it and presses Enter in it.
    void name_with_enter(const NameTarget& target, std::string_view typed) {
        act([&](Outline& pane, auto& cx) { pane.start_naming(target, window(), cx); });
        // Guards the access below. On failure it returns from this helper only, and the calling
        // test goes on.
        ASSERT_TRUE(pane().naming());
        // A copy of the handle, because Enter closes the naming and the pane's own field goes with
        // it.
        auto field = pane().naming()->field;
        // Emits the event of the Enter key directly, so no key press or focus is needed.
        field.update(app(), [&](ui::InputState& input, ui::Context<ui::InputState>& cx) {
            input.set_text(typed, cx);
            cx.emit(ui::InputEntered{});
        });
        window().draw();
    }
    // Looks the row up on each call, so it shows the name as it is after the latest edit.
    const OutlineEntry& take_row() { return *pane().row_by_id(row_id("alternative-", 12)); }
};

TEST_F(NamingTest, EnterNamesTheTakeWithTheTrimmedTextAndBlankRemovesTheName) {
    open(sample_document());
    const NameTarget take{true, id(10), id(12)};
    act([&](Outline& pane, auto& cx) { pane.start_naming(take, window(), cx); });
    const auto& field = pane().naming()->field.read(app());
    EXPECT_EQ(field.placeholder(), "name take");
    EXPECT_EQ(field.text(), "");
    // The field's row is shown: the paragraph and the choice point above it opened.
    EXPECT_THAT(shown_ids(), ::testing::Contains(row_id("alternative-", 12)));
    EXPECT_EQ(pane().naming()->row, row_id("alternative-", 12));

    // The text ends in a no-break space, so trimming has to cover more than the ASCII space.
    name_with_enter(take, "  Second thought \u00A0");
    EXPECT_FALSE(pane().naming());
    EXPECT_TRUE(take_row().named);
    EXPECT_EQ(first_text(take_row()), "Second thought");

    // Opened again, the field holds the name; only spaces remove it.
    act([&](Outline& pane, auto& cx) { pane.start_naming(take, window(), cx); });
    EXPECT_EQ(pane().naming()->field.read(app()).text(), "Second thought");
    name_with_enter(take, "   ");
    EXPECT_FALSE(take_row().named);
}

TEST_F(NamingTest, APressOnAnotherRowAppliesTheFieldAndEscapeDropsIt) {
    open(sample_document());
    const NameTarget choice{false, id(10), {}};
    act([&](Outline& pane, auto& cx) { pane.start_naming(choice, window(), cx); });
    EXPECT_EQ(pane().naming()->field.read(app()).placeholder(), "name takes");
    // Only sets the text, without Enter, so the name found below can come only from the press on
    // the other row.
    pane().naming()->field.update(app(), [](ui::InputState& input, auto& cx) {
        input.set_text("Verb", cx);
    });
    act([&](Outline& pane, auto& cx) { pane.note_press(row_id("block-", 3), window(), cx); });
    EXPECT_FALSE(pane().naming());
    EXPECT_EQ(first_text(*pane().row_by_id(row_id("variant-", 10))), "Verb");

    // Dropping the field (Escape's FocusPenloft) names nothing.
    act([&](Outline& pane, auto& cx) { pane.start_naming(choice, window(), cx); });
    pane().naming()->field.update(app(), [](ui::InputState& input, auto& cx) {
        input.set_text("Noun", cx);
    });
    // Unlike the press above, this discards the text: "Noun" is lost and the earlier "Verb" stays.
    act([](Outline& pane, auto& cx) { pane.drop_naming(cx); });
    EXPECT_FALSE(pane().naming());
    EXPECT_EQ(first_text(*pane().row_by_id(row_id("variant-", 10))), "Verb");
}

TEST_F(NamingTest, WhileNamingTheKeysLeaveTheSelectionAndSpaceGoesOn) {
    open(sample_document());
    act([](Outline& pane, auto& cx) { pane.select_row(row_id("block-", 3), cx); });
    act([&](Outline& pane, auto& cx) { pane.start_naming({true, id(10), id(11)}, window(), cx); });
    // Taken after start_naming, since that opens the rows above the field and may change what is
    // shown.
    const auto before = selected();
    const auto open_before = pane().is_open(*pane().row_by_id(row_id("block-", 3)));
    // Starts as true so that the false expected below must come from activate_in_place, which
    // leaves the space for the field to type.
    bool space_taken = true;
    act([&](Outline& pane, auto& cx) {
        pane.select_down(cx);
        pane.select_left(cx);
        pane.activate_selected(window(), cx);
        space_taken = pane.activate_in_place(cx);
    });
    EXPECT_EQ(selected(), before);
    EXPECT_EQ(pane().is_open(*pane().row_by_id(row_id("block-", 3))), open_before);
    EXPECT_FALSE(space_taken);
}

TEST(OutlineRowText, IsCutBetweenCharactersWithAnEllipsis) {
    struct Case {
        std::string text;
        size_t most;
        std::string cut;
    };
    // The limit counts characters, not bytes, and includes the ellipsis: "harbour" at 6 keeps five
    // letters plus "…", and at 7 it fits whole. At 1 only the ellipsis is left, and at 0 not even
    // that.
    const Case cases[] = {
        {"harbour", 7, "harbour"},
        {"harbour", 6, "harbo…"},
        {"été à Nîmes", 4, "été…"},
        {"日本語の文", 3, "日本…"},
        {"ab\xff\xfe" "cd", 4, "ab\xff…"},  // invalid bytes count as a character each
        {"anything", 1, "…"},
        {"anything", 0, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(cut_to(c.text, c.most), c.cut) << c.text << " " << c.most;
}

}  // namespace PENLOFT_FILE_LOCAL
}  // namespace penloft::app::outline::testing
