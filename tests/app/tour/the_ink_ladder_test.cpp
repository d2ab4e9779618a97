// How the ink ladder step cuts blocks into plain, variant and ghost runs.
#include "penloft/app/tour/steps/the_ink_ladder.h"

#include <tuple>
#include <utility>

#include <gtest/gtest.h>

namespace PENLOFT_FILE_LOCAL {

using namespace penloft::app::tour;

// The id passed to block_runs selects the variant that becomes a ghost; other regions with text
// become variants.
TEST(InkLadderStep, CutsEachBlockIntoPlainVariantAndGhostRuns) {
    using the_ink_ladder::RunKind;
    const penloft::core::Ulid first{1, 1};
    const penloft::core::Ulid second{2, 2};
    const penloft::core::Ulid empty{3, 3};
    penloft::shared::DocumentText text;
    text.text = "The first frost\nThe frost came overnight.";
    // Ends are exclusive and the newline at 15 belongs to neither block.
    for (const auto& [start, end] : {std::pair{0, 15}, std::pair{16, 41}}) {
        penloft::shared::TextBlock block;
        block.start = start;
        block.end = end;
        text.blocks.push_back(block);
    }
    // The region at 16 to 16 has no length and must add no run. The one at 31 to 40 starts 15 into
    // the second block, which gives 15 plain, 9 ghost and the final full stop as 1 plain.
    for (const auto& [variant, start, end] :
         {std::tuple{first, 10, 15}, std::tuple{empty, 16, 16}, std::tuple{second, 31, 40}}) {
        penloft::shared::AlternativeRegion region;
        region.alt = variant;
        region.start = start;
        region.end = end;
        text.regions.push_back(region);
    }
    const auto runs = the_ink_ladder::block_runs(text, second);
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(the_ink_ladder::runs_text(runs[0]), "[(10, Plain), (5, Variant)]");
    EXPECT_EQ(the_ink_ladder::runs_text(runs[1]), "[(15, Plain), (9, Ghost), (1, Plain)]");
}

}  // namespace PENLOFT_FILE_LOCAL
