// The Export All list: its rows of headings, choice points and takes, and the takes the writer
// checks and unchecks there.
#include "penloft/shared/outline/outline_model.h"

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../core/doc_builders.h"

namespace penloft::shared::outline {
// Rows as a reader of a failing test wants them: kind, depth, enclosing takes, node and label.
void PrintTo(const ExportRow& row, std::ostream* out) {
    // The function stands in the namespace of ExportRow, outside the file-local one, so that
    // GoogleTest finds it by argument-dependent lookup. Ids are printed by their low part alone,
    // each with a space before it, which is why "in" is written without one.
    const auto numbers = [](const std::vector<core::Ulid>& ids) {
        std::string text;
        for (const core::Ulid& id : ids)
            text += " " + std::to_string(id.lo);
        return text;
    };
    if (const auto* heading = row.get<ExportRow::Heading>()) {
        *out << "heading " << heading->id.view() << " '" << heading->label.view() << "'";
    } else if (const auto* alternative = row.get<ExportRow::Alternative>()) {
        *out << "choice point " << alternative->node.lo << (alternative->named ? " named" : "")
             << " depth " << alternative->depth << " in" << numbers(alternative->enclosing) << " '"
             << alternative->label.view() << "'";
    } else if (const auto* take = row.get<ExportRow::Take>()) {
        *out << "take " << take->node.lo << " of " << take->alternative.lo << " depth "
             << take->depth << " in" << numbers(take->enclosing) << " '" << take->label.view()
             << "'";
    }
}

namespace PENLOFT_FILE_LOCAL {

using core::AltNode;
using core::DocNode;
using core::Document;
using core::Ulid;
using namespace core::test;
using core::test::document;  // not the namespace penloft::shared::document

SharedText shared(std::string text) {
    return SharedText(text);
}

// The two prefixes are easily mixed up: "variant-" belongs to choice points, whose rows are
// ExportRow::Alternative, and "alternative-" belongs to takes.
SharedText variant_id(uint64_t n) {
    return shared("variant-" + id(n).to_string());
}

SharedText take_id(uint64_t n) {
    return shared("alternative-" + id(n).to_string());
}

// A heading, a paragraph with a choice point whose second take holds another, a named choice
// point of two takes and an empty heading.
Document sample(std::vector<DocNode> arrival_takes = {text(13, "overnight"), text(14, "at dawn")}) {
    // The takes of choice point 12 can be swapped by the caller, so that two samples differ only
    // in them. The rest keeps its ids, which lets a check on take 6 or 11 be followed from one
    // document to the next.
    return document(seq(
        1,
        {section(2, 1), text(3, "Spring"), para(4), text(40, "By morning the beds were silvered "),
         AltNode{id(5),
                 {text(6, "with frost and more words here"),
                  seq(7, {text(8, "under "), alt(9, {text(10, "a"), text(11, "b")})})},
                 {"Frost"},
                 std::nullopt},
         para(15), AltNode{id(12), std::move(arrival_takes), {}, "Arrival"}, section(16, 1),
         text(17, "")}));
}

TEST(OutlineExportRows, ListHeadingsChoicePointsAndTakes) {
    const OutlineModel model(sample());
    // Paragraphs get no row, but an unnamed choice point borrows the opening words of its
    // paragraph, even choice point 9 inside a take. Take 6 has the label "Frost", yet its row
    // shows its text. Depth grows by one from choice point to take and again to a choice point
    // inside it; the enclosing takes leave out the row's own take.
    const std::vector<ExportRow> expected = {
        ExportRow::Heading{shared("block-" + id(3).to_string()), shared("Spring")},
        ExportRow::Alternative{
            false, 0, {}, id(5), variant_id(5), shared("By morning the beds\u2026")},
        ExportRow::Take{1, {}, id(6), id(5), take_id(6), shared("with frost and more words\u2026")},
        ExportRow::Take{1, {}, id(7), id(5), take_id(7), shared("under a")},
        ExportRow::Alternative{
            false, 2, {id(7)}, id(9), variant_id(9), shared("By morning the beds\u2026")},
        ExportRow::Take{3, {id(7)}, id(10), id(9), take_id(10), shared("a")},
        ExportRow::Take{3, {id(7)}, id(11), id(9), take_id(11), shared("b")},
        ExportRow::Alternative{true, 0, {}, id(12), variant_id(12), shared("Arrival")},
        ExportRow::Take{1, {}, id(13), id(12), take_id(13), shared("overnight")},
        ExportRow::Take{1, {}, id(14), id(12), take_id(14), shared("at dawn")},
        ExportRow::Heading{shared("block-" + id(17).to_string()), shared("empty")},
    };
    EXPECT_EQ(model.rows(), expected);
    // The 13 entries are the 11 rows and the two paragraphs.
    EXPECT_EQ(model.entries().size(), 13u);
    // The index counts entries, not rows: choice point 12 is entry 9 but row 7.
    EXPECT_EQ(model.by_id().find(model.entries(), variant_id(12).view()), 9u);
}

TEST(OutlineExportRows, ATakeWithoutTextHasAnEmptyLabel) {
    const OutlineModel model(document(seq(1, {para(2), alt(3, {text(4, " "), text(5, "x")})})));
    ASSERT_EQ(model.rows().size(), 3u);
    // A blank take keeps an empty label, whereas a blank heading gets the label "empty".
    EXPECT_EQ(model.rows()[1].get<ExportRow::Take>()->label, "");
}

TEST(OutlineModelChecks, ToggleRefusesTheLastCheckedTakeAndTakesInsideUncheckedOnes) {
    OutlineModel model(sample());
    EXPECT_EQ(model.checked_take_count(id(12)), 2u);
    // The result says whether the toggle was carried out. Take 14 is still checked, so 13 may be
    // unchecked; after that 14 is the last one and is refused.
    EXPECT_TRUE(model.toggle_take(id(13)));
    EXPECT_EQ(model.checked_take_count(id(12)), 1u);
    EXPECT_FALSE(model.toggle_take(id(14))) << "the last checked take stays checked";
    EXPECT_EQ(model.unchecked(), (core::UlidSet{id(13)}));

    // Take 6 keeps choice point 5 from being left with none, so 7 can go. That blocks changes to
    // takes 10 and 11 inside it.
    EXPECT_TRUE(model.toggle_take(id(7)));
    EXPECT_FALSE(model.toggle_take(id(10))) << "inside an unchecked take";
    EXPECT_FALSE(model.toggle_take(id(99))) << "no such row";
    EXPECT_FALSE(model.toggle_take(id(12))) << "a choice point is no take";
    // The refused toggles left the set as it was.
    EXPECT_EQ(model.unchecked(), (core::UlidSet{id(13), id(7)}));

    EXPECT_TRUE(model.toggle_take(id(13))) << "checking again";
    EXPECT_TRUE(model.toggle_take(id(7)));
    // With take 7 checked again, the same toggle that was refused above succeeds, leaving 11 as
    // the one checked take of choice point 9.
    EXPECT_TRUE(model.toggle_take(id(10)));
    EXPECT_EQ(model.unchecked(), (core::UlidSet{id(10)}));
    EXPECT_EQ(model.checked_take_count(id(9)), 1u);
}

TEST(OutlineModelChecks, RefreshForgetsDeletedTakesAndChecksAChoicePointLeftWithNone) {
    // The third take, 18, is needed so that both 13 and 14 can be unchecked without either being
    // the last.
    OutlineModel model(sample({text(13, "overnight"), text(14, "at dawn"), text(18, "late")}));
    ASSERT_TRUE(model.toggle_take(id(13)));
    ASSERT_TRUE(model.toggle_take(id(14)));
    ASSERT_TRUE(model.toggle_take(id(11)));

    const Document without_late = sample({text(13, "overnight"), text(14, "at dawn")});
    // With 18 deleted, choice point 12 has no checked take left. Rebuilding leaves it in that
    // state; the refresh below resolves it.
    model.rebuild(without_late);
    EXPECT_EQ(model.unchecked(), (core::UlidSet{id(13), id(14), id(11)}))
        << "a rebuild keeps every unchecked take";

    model.refresh(without_late);
    // Take 11 stays unchecked because its sibling 10 is still checked.
    EXPECT_EQ(model.unchecked(), (core::UlidSet{id(11)}))
        << "both takes left of Arrival were unchecked, so both are checked again";

    model.refresh(document(seq(1, {para(2), text(3, "no choice points")})));
    // Take 11 no longer has a row, so its unchecked state is dropped with it.
    EXPECT_TRUE(model.unchecked().empty());
    ASSERT_EQ(model.rows().size(), 0u);
}

TEST(OutlineModelChecks, RefreshKeepsUncheckedTakesThatStillHaveRows) {
    OutlineModel model(sample());
    ASSERT_TRUE(model.toggle_take(id(6)));
    // Take 13 is gone, 14 stays and 19 is new.
    const Document deleted_13 = sample({text(14, "at dawn"), text(19, "noon")});
    ASSERT_TRUE(model.toggle_take(id(13)));
    model.refresh(deleted_13);
    // Take 13 is forgotten, while 6 still has a row and its sibling 7 is checked, so it stays
    // unchecked.
    EXPECT_EQ(model.unchecked(), (core::UlidSet{id(6)}));
}

}  // namespace
}  // namespace penloft::shared::outline
