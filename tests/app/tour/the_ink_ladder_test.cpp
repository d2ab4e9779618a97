// How the ink ladder step cuts blocks into plain, variant and ghost runs.
#include "penloft/app/tour/steps/the_ink_ladder.h"

#include <gtest/gtest.h>

namespace PENLOFT_FILE_LOCAL {

using namespace penloft::app::tour;

TEST(InkLadderStep, CutsEachBlockIntoPlainVariantAndGhostRuns) {
    using the_ink_ladder::RunKind;
    const penloft::core::Ulid first{1, 1};
    const penloft::core::Ulid second{2, 2};
    const penloft::core::Ulid empty{3, 3};
    penloft::shared::DocumentText text;
    text.text = "The first frost\nThe frost came overnight.";
    text.blocks = {{.start = 0, .end = 15}, {.start = 16, .end = 41}};
    text.regions = {{.alt = first, .start = 10, .end = 15},
                    {.alt = empty, .start = 16, .end = 16},
                    {.alt = second, .start = 31, .end = 40}};
    const auto runs = the_ink_ladder::block_runs(text, second);
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(the_ink_ladder::runs_text(runs[0]), "[(10, Plain), (5, Variant)]");
    EXPECT_EQ(the_ink_ladder::runs_text(runs[1]), "[(15, Plain), (9, Ghost), (1, Plain)]");
}

}  // namespace PENLOFT_FILE_LOCAL
