// The import step: a Markdown file opened as a new document, and a fixture that cannot be written.
#include "penloft/app/tour/steps/import_a_markdown_file.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "step_fixture.h"

namespace penloft::app::testing {
namespace PENLOFT_FILE_LOCAL {

namespace fs = std::filesystem;

TEST(TheImportStep, ListsHeadingLevelsOrSaysNone) {
    EXPECT_EQ(tour::import_a_markdown_file::heading_levels({}), "none");
    EXPECT_EQ(tour::import_a_markdown_file::heading_levels({1, 2, 3}), "1, 2, 3");
    EXPECT_EQ(tour::import_a_markdown_file::kMarkdown.size(), 96u);
}

// The hard line break ends a block of the window's text; writing not yet saved anywhere is
// modified.
TEST_F(StepTest, AMarkdownFileBecomesANewDocumentWithoutAFileAndIsRemoved) {
    EXPECT_EQ(report_of(tour::import_a_markdown_file::run(*run_)),
              "drive: importing " + (folder_ / "penloft-drive-4242-import.md").string() +
                  "\ndrive: import titled penloft-drive-4242-import — Penloft · 7 blocks · "
                  "headings 1, 2, 3 · path None · modified true\n");
    EXPECT_FALSE(fs::exists(folder_ / "penloft-drive-4242-import.md"));

    run_->folder = folder_ / "missing";
    EXPECT_EQ(report_of(tour::import_a_markdown_file::run(*run_)),
              "drive: import could not write its fixture: No such file or directory\n");
}

}  // namespace PENLOFT_FILE_LOCAL
}  // namespace penloft::app::testing
