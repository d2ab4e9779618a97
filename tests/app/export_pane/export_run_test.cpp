// Export All runs: the folder and file names, the waves, the summary, cancelling, failures in
// job order, refusals before anything is written, and the delayed progress.
#include <gtest/gtest.h>

#include "penloft/core/storage/file_name.h"
#include "tests/app/export_pane/export_pane_fixture.h"

namespace penloft::app::testing {
namespace PENLOFT_FILE_LOCAL {

namespace fs = std::filesystem;

// `Ferry` exists before the run, so the next free name is `Ferry 2`. Once the run has made that
// folder, the destination moves on to `Ferry 3`.
TEST_F(ExportPaneTest, TwoAndThreeTakesGiveSixFilesInTheNextFreeFolder) {
    fs::create_directory(folder / "Ferry");
    open(choice_points({2, 3}));
    EXPECT_EQ(pane().destination(), folder / "Ferry 2");
    start();
    finish();
    EXPECT_EQ(notices(), std::vector<std::string>{"Exported 6 files to Ferry 2"});
    std::vector<std::string> expected;
    // A file name is the export name, the millisecond of step() in hexadecimal, a dash and the
    // version number, counted from 0.
    for (int n = 0; n < 6; ++n) expected.push_back("Ferry 0199c3a4e7f2-" + std::to_string(n) + ".md");
    EXPECT_EQ(names_in(folder / "Ferry 2"), expected);
    EXPECT_EQ(pane().destination(), folder / "Ferry 3") << "the folder just made counts as taken";
    EXPECT_EQ(pane().run_number(), 1u);
}

// The first choice point varies fastest, so a version number is the first take's index plus 2
// times the second's. Unchecking index 1 of the second removes 0 + 2 and 1 + 2. The other files
// keep their numbers instead of closing the gap.
TEST_F(ExportPaneTest, UncheckedTakesKeepTheirNumbersOutOfTheRun) {
    open(choice_points({2, 3}));
    // Take 15 is the second of the second choice point: versions 2 and 3 use it.
    act([](ExportPane& pane, auto& cx) { pane.check_take(core::test::id(15), false, cx); });
    ASSERT_EQ(pane().file_count(), mpz_class(4));
    start();
    finish();
    EXPECT_EQ(notices(), std::vector<std::string>{"Exported 4 files to Ferry"});
    EXPECT_EQ(names_in(folder / "Ferry"),
              (std::vector<std::string>{"Ferry 0199c3a4e7f2-0.md", "Ferry 0199c3a4e7f2-1.md",
                                        "Ferry 0199c3a4e7f2-4.md", "Ferry 0199c3a4e7f2-5.md"}));
}

// The product 2 x 2 x 2 x 5 x 5 is 200. A job holds 32 files, so four workers take 4 x 32 = 128 in
// the first wave and the remaining 72 in the second.
TEST_F(ExportPaneTest, FourWorkersWriteTwoHundredFilesInWavesOf128And72) {
    open(choice_points({2, 2, 2, 5, 5}), 4);
    ASSERT_EQ(pane().file_count(), mpz_class(200));
    start();
    finish();
    // The leading 0 comes from the notification at the start of the run. The later values show
    // that the count moves once per wave and not per file.
    EXPECT_EQ(done_seen, (std::vector<uint64_t>{0, 128, 200}));
    EXPECT_EQ(notices(), std::vector<std::string>{"Exported 200 files to Ferry"});
    EXPECT_EQ(names_in(folder / "Ferry").size(), 200u);
}

// With nothing to choose the product is empty and counts as 1, so the only version is 0 and the
// notice uses the singular.
TEST_F(ExportPaneTest, ADocumentWithoutChoicePointsIsOneFile) {
    open(choice_points({}));
    start();
    finish();
    EXPECT_EQ(notices(), std::vector<std::string>{"Exported 1 file to Ferry"});
    EXPECT_EQ(names_in(folder / "Ferry"), std::vector<std::string>{"Ferry 0199c3a4e7f2-0.md"});
}

TEST_F(ExportPaneTest, ACancelBeforeTheFirstWaveWritesNothing) {
    open(choice_points({2, 3}));
    start();
    // The cancel comes before the loop has run, so no wave has been handed out. The run folder was
    // already made by start(), which is why it remains, with nothing in it.
    act([](ExportPane& pane, auto& cx) { pane.cancel_clicked(cx); });
    ASSERT_TRUE(pane().running()->cancel_requested);
    finish();
    EXPECT_EQ(notices(), std::vector<std::string>{"Stopped after 0 of 6 files in Ferry"});
    EXPECT_TRUE(names_in(folder / "Ferry").empty()) << "the empty folder stays";
}

TEST_F(ExportPaneTest, OfTwoFailingJobsTheFirstMadeIsNamedAndEveryFileCounts) {
    open(choice_points({2, 2, 2, 2, 2, 2}));
    start();
    // Folders in the place of version 5 (first job) and 0x28 (second job) refuse their files.
    const fs::path run = pane().running()->folder;
    // Both folders have to be made after start(), which creates the run folder, and before
    // finish(), which lets the jobs write. 0x28 is 40, so it falls in the second job, versions 32
    // to 63.
    fs::create_directory(run / "Ferry 0199c3a4e7f2-28.md");
    fs::create_directory(run / "Ferry 0199c3a4e7f2-5.md");
    finish();
    // Two jobs fail but one notice is sent, naming the failure of the earlier job whichever job
    // finishes first. Its count adds versions 0 to 4 and 32 to 39, so 5 + 8 = 13.
    ASSERT_EQ(notices().size(), 1u);
    const std::string notice = notices().front();
    EXPECT_TRUE(notice.starts_with("Could not write Ferry 0199c3a4e7f2-5.md: ")) << notice;
    // 5 before the first failure and 8 of the second job; the wave held only two jobs.
    EXPECT_TRUE(notice.ends_with(". Stopped after 13 of 64 files in Ferry")) << notice;
}

TEST_F(ExportPaneTest, RefusalsBeforeAnythingIsWritten) {
    // A choice point without takes cannot be counted.
    open(core::test::document(core::test::seq(2, {core::test::para(1), core::test::alt(10, {})})));
    EXPECT_FALSE(pane().file_count());
    // The refusal comes before the run folder is made, so the base folder is still empty at the
    // end.
    start();
    EXPECT_FALSE(pane().is_running());
    ASSERT_EQ(notices().size(), 1u);
    EXPECT_TRUE(notices()[0].starts_with("Could not export: choice point ")) << notices()[0];
    EXPECT_TRUE(notices()[0].ends_with(" has no takes")) << notices()[0];
    EXPECT_TRUE(names_in(folder.path()).empty());
}

TEST_F(ExportPaneTest, AMissingBaseFolderIsNeverCreated) {
    open(choice_points({2}));
    // set_base_folder() accepts a path that does not exist; the failure appears only when start()
    // tries to make the run folder in it.
    act([&](ExportPane& pane, auto& cx) { pane.set_base_folder(folder / "missing", cx); });
    start();
    EXPECT_FALSE(pane().is_running());
    // A run that could not make its folder does not use up a run number.
    EXPECT_EQ(pane().run_number(), 0u);
    EXPECT_EQ(notices(), std::vector<std::string>{"Could not make " + (folder / "missing" / "Ferry").string() +
                                                  ": No such file or directory"});
    EXPECT_FALSE(fs::exists(folder / "missing"));
}

TEST_F(ExportPaneTest, ASecondRequestWhileRunningIsIgnored) {
    open(choice_points({2}));
    start();
    start();
    finish();
    EXPECT_EQ(pane().run_number(), 1u);
    // A second run would have made `Ferry 2` next to the first folder.
    EXPECT_EQ(names_in(folder.path()), std::vector<std::string>{"Ferry"});
}

TEST_F(ExportPaneTest, ThePaneGoneMidRunShowsNothingYetTheWaveIsWritten) {
    open(choice_points({2, 3}));
    start();
    const fs::path run = pane().running()->folder;
    loop().run_until_idle();  // the first wave is handed out
    subscriptions_.clear();
    pane_.reset();
    // finish() cannot be used here because it reads the pane, which is gone. The folder is polled
    // instead, with a bound so that a lost wave fails the test and does not hang it.
    for (int i = 0; i < 200 && names_in(run).size() < 6; ++i)
        loop().wait_and_run(std::chrono::milliseconds(5));
    EXPECT_EQ(names_in(run).size(), 6u);
    EXPECT_TRUE(events.empty());
}

TEST_F(ExportPaneTest, ProgressShowsOnlyForTheRunStillGoingAfterHalfASecond) {
    // Eight waves of one job: the loop is stepped too few times below for the run to end.
    open(choice_points({2, 2, 2, 2, 2, 2, 2, 2}), 1);
    start();
    finish();
    // This takes the clock past the half second of run 1 while no run is going, so its own reveal
    // is out of the way before run 2 starts.
    loop().advance_clock(std::chrono::milliseconds(600));
    EXPECT_FALSE(pane().is_running());
    // The reveal of run 1 falls due during run 2, which it must not mark.
    start();
    // The call carries run number 1 while run 2 is going, so the pane has to compare the numbers
    // and ignore it.
    act([](ExportPane& pane, auto& cx) { pane.show_progress(1, cx); });
    EXPECT_FALSE(pane().running()->progress_shown);
    // At 499 ms nothing shows, and one more millisecond makes exactly 500, which is enough.
    loop().advance_clock(std::chrono::milliseconds(499));
    EXPECT_FALSE(pane().running()->progress_shown);
    loop().advance_clock(std::chrono::milliseconds(1));
    EXPECT_TRUE(pane().running()->progress_shown);
    finish();
}

TEST(ExportPaneTexts, ButtonLabelsAndProgress) {
    using export_pane::export_button_label;
    // Without a count, as when the files cannot be counted, the label leaves the number out.
    EXPECT_EQ(export_button_label(std::nullopt), "Export");
    EXPECT_EQ(export_button_label(mpz_class(1)), "Export 1 File");
    EXPECT_EQ(export_button_label(mpz_class(0)), "Export 0 Files");
    EXPECT_EQ(export_button_label(mpz_class(1234567)), "Export 1,234,567 Files");
    using export_pane::progress_percent;
    // A total of 0 gives 0 percent and is not divided by, and 9 of 4 is held at 100.
    EXPECT_EQ(progress_percent(5, mpz_class(0)), 0.0F);
    EXPECT_EQ(progress_percent(3, mpz_class(4)), 75.0F);
    EXPECT_EQ(progress_percent(9, mpz_class(4)), 100.0F);
    // The total is far beyond 64 bits. The comparison would also fail for a result that is not a
    // number.
    EXPECT_GT(progress_percent(1, mpz_class("100000000000000000000000")), -1.0F);
    using export_pane::format_of_label;
    const std::string text = "Text", word = "Word (.docx)", other = "Other";
    EXPECT_EQ(format_of_label(&text), export_pane::ExportFormat::PlainText);
    EXPECT_EQ(format_of_label(&word), export_pane::ExportFormat::Docx);
    // An unknown label and a null pointer both fall back to Markdown.
    EXPECT_EQ(format_of_label(&other), export_pane::ExportFormat::Markdown);
    EXPECT_EQ(format_of_label(nullptr), export_pane::ExportFormat::Markdown);
}

}  // namespace PENLOFT_FILE_LOCAL
}  // namespace penloft::app::testing
