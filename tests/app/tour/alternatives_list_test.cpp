// How the alternatives list step writes the list's rows, and the text at a fork's spans; the
// step itself on the orchard in a window.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "penloft/app/tour/files.h"
#include "penloft/app/tour/letter.h"
#include "penloft/app/tour/steps/alternatives_list.h"
#include "penloft/shared/fixture/samples.h"
#include "step_fixture.h"

namespace penloft::app::tour {
namespace PENLOFT_FILE_LOCAL {

using shared::alternatives::AlternativeEntry;

AlternativeEntry entry(std::string text, const char* label = nullptr) {
    AlternativeEntry row;
    row.text = std::make_shared<const std::string>(std::move(text));
    if (label) row.label = std::make_shared<const std::string>(label);
    return row;
}

TEST(AlternativesListStep, WritesNamedRowsWithTheirNameFirst) {
    const struct {
        const char* name;
        std::vector<AlternativeEntry> rows;
        const char* text;
    } cases[] = {
        {"no list", {}, ""},
        {"unnamed rows", {entry("give or take"), entry("more take than give")},
         "give or take, more take than give"},
        {"a named row", {entry("give or take"), entry("more take than give", "the cold one")},
         "give or take, the cold one / more take than give"},
        {"an empty name is no name", {entry("give or take", "")}, "give or take"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(alternatives_list::rows_text(c.rows), c.text) << c.name;
}

TEST(Letter, JoinsTheTextAtAForksRanges) {
    const std::string text = "one · two three";
    EXPECT_EQ(letter::text_at_ranges(text, {}), "");
    const letter::ByteRange ranges[] = {{0, 3}, {7, 10}, {11, 16}};
    EXPECT_EQ(letter::text_at_ranges(text, ranges), "one / two / three");
}

using AlternativesListStepTest = app::testing::StepTest;

ui::Task<void> open_the_orchard(Run run) {
    (void)co_await files::open_fixture(shared::fixture::sample_document(), "orchard", run);
}

// On a platform that gives the completion key no chord, escape is still judged on an open list.
TEST_F(AlternativesListStepTest, EscapeClosesAListThatGhostedATake) {
    (void)report_of(open_the_orchard(*run_));
    const std::string said = report_of(alternatives_list::run(*run_));
    EXPECT_NE(said.find("drive: esc    the ghost differed from the document: true \u00b7 the list is "
                        "away: true \u00b7 the document is byte-identical: true \u00b7 the canvas "
                        "draws it again: true\n"),
              std::string::npos)
        << said;
}

}  // namespace PENLOFT_FILE_LOCAL
}  // namespace penloft::app::tour
