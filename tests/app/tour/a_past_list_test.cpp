// How the past-list step decides that a word is italic from a block's runs: every run over the
// word must be italic, a run that only touches the word does not count, and no run over it
// means no.
#include "penloft/app/tour/steps/a_past_list.h"

#include <vector>

#include <gtest/gtest.h>

namespace PENLOFT_FILE_LOCAL {

using penloft::app::tour::a_past_list::italic_over;

ui::TextRun run_of(size_t len, bool italic) {
    ui::TextRun run;
    run.len = len;
    if (italic) run.font.style = ui::FontStyle::Italic;
    return run;
}

TEST(APastListStep, CallsAWordItalicOnlyWhenEveryRunOverItIs) {
    struct Case {
        const char* name;
        std::vector<ui::TextRun> runs;
        bool italic;
    };
    // The word is bytes [10, 14).
    const Case cases[] = {
        {"the word in a run of its own", {run_of(10, false), run_of(4, true), run_of(6, false)},
         true},
        {"the word inside a longer italic run", {run_of(5, false), run_of(12, true)}, true},
        {"italic runs that only touch it", {run_of(10, true), run_of(4, false), run_of(3, true)},
         false},
        {"half of it italic", {run_of(12, false), run_of(8, true)}, false},
        {"an italic run after a plain one over it", {run_of(11, false), run_of(3, true)}, false},
        {"no run reaches it", {run_of(8, true)}, false},
        {"no runs", {}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(italic_over(c.runs, 10, 14), c.italic) << c.name;
}

}  // namespace PENLOFT_FILE_LOCAL
