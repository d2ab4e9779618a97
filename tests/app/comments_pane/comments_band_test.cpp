// The comments band places each entry a little above its anchor's line, stacks entries that
// would overlap, and skips entries whose anchor finds no line.
#include "penloft/app/comments_pane/comments_band.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "tests/ui/kit/kit_fixture.h"
#include "ui/element/div.h"
#include "ui/window/frame_record.h"

namespace penloft::app::comments_pane {
namespace PENLOFT_FILE_LOCAL {

class CommentsBandTest : public ui::testing::KitTest {
protected:
    // Draws a band over the whole window with one 20-px entry per anchor, named "entry-<i>",
    // the anchors' lines at `tops`; each drawn entry's top, by name.
    std::map<std::string, float> place(std::vector<uint64_t> anchors,
                                       std::map<uint64_t, float> tops) {
        window().record_frames(true);
        draw([anchors, tops](ui::Window&, ui::App&) {
            std::vector<BandEntry> entries;
            for (size_t i = 0; i < anchors.size(); ++i) {
                entries.push_back({anchors[i], ui::AnyElement(ui::div()
                                                                  .id("entry-" + std::to_string(i))
                                                                  .h(ui::Pixels{20}))});
            }
            LineTop line_top = [tops](uint64_t anchor, const ui::App&) -> std::optional<float> {
                const auto found = tops.find(anchor);
                if (found == tops.end()) return std::nullopt;
                return found->second;
            };
            return ui::AnyElement(
                CommentsBand(std::move(entries), std::move(line_top)).size_full().flex_col());
        });
        std::map<std::string, float> placed;
        for (const auto& element : window().frame_record()->elements()) {
            if (element.id.starts_with("entry-")) placed[element.id] = element.bounds.origin.y;
        }
        return placed;
    }
};

TEST_F(CommentsBandTest, EntriesStandAboveTheirLinesAndStackWithoutAGap) {
    using Placed = std::map<std::string, float>;
    struct Case {
        const char* name;
        std::vector<uint64_t> anchors;
        std::map<uint64_t, float> tops;
        Placed placed;
    };
    const std::vector<Case> cases = {
        {"no entries", {}, {{0, 100}}, {}},
        {"one entry on its line", {40}, {{40, 100}}, {{"entry-0", 94}}},
        {"two on one line", {40, 41}, {{40, 100}, {41, 100}}, {{"entry-0", 94}, {"entry-1", 114}}},
        {"far apart keep their own places",
         {1, 2},
         {{1, 10}, {2, 300}},
         {{"entry-0", 4}, {"entry-1", 294}}},
        // The unplaced entry pushes nothing: the third starts under the first.
        {"an unplaced entry between two",
         {1, 2, 3},
         {{1, 100}, {3, 105}},
         {{"entry-0", 94}, {"entry-2", 114}}},
        // Above the band: placed out of sight, and the next still starts from its bottom.
        {"a line above the band", {1, 2}, {{1, -50}, {2, -40}}, {{"entry-0", -56}, {"entry-1", -36}}},
        {"a view without lines", {1, 2}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(place(c.anchors, c.tops), c.placed);
    }
}

}  // namespace PENLOFT_FILE_LOCAL
}  // namespace penloft::app::comments_pane
