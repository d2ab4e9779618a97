// One Export All job writing its files: their names, their bytes, where the run stops, and that
// nothing it writes lands outside the chosen folder.
#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "../core/doc_builders.h"
#include "penloft/core/history/version_code.h"
#include "penloft/shared/export/summary.h"
#include "penloft/shared/export/write_files.h"

namespace penloft::shared::export_ {
namespace PENLOFT_FILE_LOCAL {

namespace fs = std::filesystem;
using core::Document;
using namespace core::test;
using core::test::document;  // not the namespace penloft::shared::document

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened reads as an empty
// string, so a comparison with expected content also proves that the file exists.
std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The stream is a temporary that closes at the end of the statement, so the bytes are in the file
// when this returns. An existing file is truncated first.
void write_file(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// The extension carries no dot; export_file_name puts it in.
TEST(ExportFormats, LabelsAndExtensions) {
    const struct {
        ExportFormat format;
        const char* label;
        const char* extension;
    } cases[] = {
        {ExportFormat::Markdown, "Markdown", "md"},
        {ExportFormat::PlainText, "Text", "txt"},
        {ExportFormat::Docx, "Word (.docx)", "docx"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(format_label(c.format), c.label);
        EXPECT_EQ(format_extension(c.format), c.extension);
    }
}

// A name is the title, a space, the time as at least 12 hex digits, a dash, the number in hex, and
// the extension: number 49 ends in "-31". Slashes, NUL and control characters in the title each
// become one underscore. For the long title, " 000000000001-0.docx" takes 20 bytes, which leaves
// 255 - 20 = 235 for the title.
TEST(ExportFileName, TitleCodeAndExtension) {
    const struct {
        std::string title;
        uint64_t time;
        const char* number;
        ExportFormat format;
        std::string name;
    } cases[] = {
        {"The Night Ferry", 1, "0", ExportFormat::Docx, "The Night Ferry 000000000001-0.docx"},
        {"Notes", 0x0199c3a4e7f2, "49", ExportFormat::Markdown, "Notes 0199c3a4e7f2-31.md"},
        {"Notes", 0, "340282366920938463463374607431768211456", ExportFormat::PlainText,
         "Notes 000000000000-100000000000000000000000000000000.txt"},
        {"", 1, "0", ExportFormat::Markdown, " 000000000001-0.md"},
        // A title never names another folder, nor ends the name early.
        {"a/b", 1, "0", ExportFormat::Markdown, "a_b 000000000001-0.md"},
        {"../../up", 1, "0", ExportFormat::Markdown, ".._.._up 000000000001-0.md"},
        {"/etc/passwd", 1, "0", ExportFormat::Markdown, "_etc_passwd 000000000001-0.md"},
        {"..", 1, "0", ExportFormat::Markdown, ".. 000000000001-0.md"},
        {std::string("cut\0off", 7), 1, "0", ExportFormat::Markdown, "cut_off 000000000001-0.md"},
        {"line\nbreak\x1b", 1, "0", ExportFormat::Markdown, "line_break_ 000000000001-0.md"},
        // Cut to leave the code its room: 255 bytes in all.
        {std::string(300, 't'), 1, "0", ExportFormat::Docx,
         std::string(235, 't') + " 000000000001-0.docx"},
    };
    for (const auto& c : cases) {
        const mpz_class number(c.number);
        const std::string name = export_file_name(c.title, c.time, number, c.format);
        EXPECT_EQ(name, c.name);
        // The code must parse back to the same time and number whatever the title holds, even when
        // it is empty, cut or made of dots. ASSERT_TRUE stops the test before an empty result is
        // dereferenced.
        const auto code = core::versions::code_in_name(name);
        ASSERT_TRUE(code) << name;
        EXPECT_EQ(*code, (core::versions::Code{c.time, number})) << "the code reads back";
    }
}

// A job over a paragraph with one choice point of two takes, writing into "chosen" beside a
// folder "outside" that no write may touch.
class ExportWriteFiles : public ::testing::Test {
protected:
    // The process id and the test name keep test processes that run side by side out of each
    // other's folders. Clearing first matters because an id can be reused after a run that never
    // reached TearDown.
    void SetUp() override {
        base_ = fs::temp_directory_path() /
                ("penloft-export-all-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(base_);
        fs::create_directories(folder());
        fs::create_directories(outside());
    }
    void TearDown() override { fs::remove_all(base_); }

    fs::path folder() const { return base_ / "chosen"; }
    fs::path outside() const { return base_ / "outside"; }

    // The text is "Night " followed by choice point 4, whose takes are 5 ("ferry") and 6
    // ("train"). The other tests refer to these ids.
    ExportJob job(std::string title = "Ferry",
                  ExportFormat format = ExportFormat::PlainText) const {
        auto doc = std::make_shared<const Document>(document(
            seq(1, {para(2), text(3, "Night "), alt(4, {text(5, "ferry"), text(6, "train")})})));
        // This pointer refers to the root but shares ownership of the whole document, so the root
        // stays valid as long as either pointer lives. It has to be made before doc is moved into
        // the job.
        auto root = std::shared_ptr<const core::DocNode>(doc, &doc->root);
        // The 1 is the time that shows up as 000000000001 in the file names.
        return ExportJob{folder(), 1, std::move(title), std::move(root), std::move(doc), format};
    }

    // Chooses the take at choice point 4; the number becomes the part of the file name after the
    // dash. item(1, 6) therefore gives "Ferry 000000000001-1.txt" with "Night train".
    static ExportItem item(unsigned number, uint64_t take) {
        return ExportItem{mpz_class(number), {{id(4), id(take)}}};
    }

    // Directory iteration has no fixed order, so the names are sorted before they are compared.
    // Every entry is listed, which means a leftover temporary file would fail the tests as well.
    std::vector<std::string> names_in(const fs::path& path) const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(path))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    // Parent of both folders, so listing it also reveals anything written beside them.
    fs::path base_;
};

TEST_F(ExportWriteFiles, WritesOneFilePerVersionInOrder) {
    const auto report = write_files(job(), {item(0, 5), item(1, 6)});
    EXPECT_EQ(report, (ExportReport{std::nullopt, 2}));
    EXPECT_EQ(names_in(folder()),
              (std::vector<std::string>{"Ferry 000000000001-0.txt", "Ferry 000000000001-1.txt"}));
    EXPECT_EQ(read_file(folder() / "Ferry 000000000001-0.txt"), "Night ferry\n");
    EXPECT_EQ(read_file(folder() / "Ferry 000000000001-1.txt"), "Night train\n");
}

TEST_F(ExportWriteFiles, AnEmptyListWritesNothing) {
    EXPECT_EQ(write_files(job(), {}), (ExportReport{std::nullopt, 0}));
    EXPECT_TRUE(names_in(folder()).empty());
}

// The first item is written, the second fails and the third is never tried. The report counts only
// finished files and names the one that failed, and no partial file stays behind for it.
TEST_F(ExportWriteFiles, AConfigurationTheDocumentRefusesEndsTheRun) {
    ExportItem missing = item(1, 5);
    // Replaces the valid take 5 with an id the document does not hold, so the failure comes from
    // the configuration and not from the disk.
    missing.configuration[id(4)] = id(99);
    const auto report = write_files(job(), {item(0, 5), std::move(missing), item(2, 6)});
    EXPECT_EQ(report.written, 1u);
    ASSERT_TRUE(report.failure);
    EXPECT_EQ(report.failure->file_name, "Ferry 000000000001-1.txt");
    EXPECT_EQ(report.failure->message, "Invalid configuration: alt " + id(4).to_string() +
                                           " references missing child " + id(99).to_string());
    EXPECT_EQ(names_in(folder()), (std::vector<std::string>{"Ferry 000000000001-0.txt"}));
}

// The run does not create a missing folder. The system's error text goes from the report through
// Failed into the summary, which checks that the two parts fit together.
TEST_F(ExportWriteFiles, AFailedSingleFileRunWritesNothingAndSaysSo) {
    fs::remove_all(folder());
    const auto report = write_files(job(), {item(0, 5)});
    ASSERT_TRUE(report.failure);
    EXPECT_EQ(report.written, 0u);
    EXPECT_EQ(summary(Failed{report.failure->file_name, report.failure->message, report.written}, 1,
                      "chosen"),
              "Could not write Ferry 000000000001-0.txt: No such file or directory. Stopped "
              "after 0 of 1 files in chosen");
}

TEST_F(ExportWriteFiles, TitlesThatLookLikePathsStayInTheFolder) {
    // The explicit length of 5 keeps the NUL and what follows it; a plain C string would end after
    // the two dots.
    const std::string titles[] = {"../outside/escaped", "/outside", std::string("..\0/x", 5)};
    for (const std::string& title : titles) {
        const auto report = write_files(job(title), {item(0, 5)});
        EXPECT_EQ(report, (ExportReport{std::nullopt, 1})) << title;
    }
    // The underscore sorts before lower-case letters, so "..__x" comes ahead of
    // ".._outside_escaped". In "..__x" the NUL and the slash have each become an underscore.
    EXPECT_EQ(names_in(folder()), (std::vector<std::string>{"..__x 000000000001-0.txt",
                                                            ".._outside_escaped 000000000001-0.txt",
                                                            "_outside 000000000001-0.txt"}));
    EXPECT_TRUE(names_in(outside()).empty());
    EXPECT_EQ(names_in(base_), (std::vector<std::string>{"chosen", "outside"}));
}

// The old content is 10000 bytes and the new only 12, so writing over the start without dropping
// the rest would leave a tail of "o" characters.
TEST_F(ExportWriteFiles, AnExistingFileIsReplacedWhole) {
    const fs::path target = folder() / "Ferry 000000000001-0.txt";
    write_file(target, std::string(10000, 'o'));
    EXPECT_EQ(write_files(job(), {item(0, 5)}), (ExportReport{std::nullopt, 1}));
    EXPECT_EQ(read_file(target), "Night ferry\n");
}

// Opening such a name for writing would reach the file behind it: a symbolic link or a hard link
// would change content in "outside", and a dangling symbolic link would create a new file there.
// Each export must instead take over the directory entry itself.
TEST_F(ExportWriteFiles, LinksInTheFolderAreReplacedNotWrittenThrough) {
    const fs::path target = folder() / "Ferry 000000000001-0.txt";
    write_file(outside() / "linked", "kept");
    fs::create_symlink(outside() / "linked", target);
    write_file(outside() / "hard", "kept too");
    fs::create_hard_link(outside() / "hard", folder() / "Ferry 000000000001-1.txt");
    fs::create_symlink(outside() / "not yet", folder() / "Ferry 000000000001-2.txt");

    EXPECT_EQ(write_files(job(), {item(0, 5), item(1, 6), item(2, 5)}),
              (ExportReport{std::nullopt, 3}));
    EXPECT_EQ(read_file(outside() / "linked"), "kept");
    EXPECT_EQ(read_file(outside() / "hard"), "kept too");
    EXPECT_FALSE(fs::exists(outside() / "not yet"));
    EXPECT_EQ(read_file(target), "Night ferry\n");
    // Reading the target follows links, so the content alone would not show that the link is gone;
    // is_symlink looks at the entry itself.
    EXPECT_FALSE(fs::is_symlink(target));
    EXPECT_EQ(read_file(folder() / "Ferry 000000000001-1.txt"), "Night train\n");
}

// The clash ends the run at the first item, so the second file is not written either. The final
// listing also shows that nothing temporary stays in the folder. The wording of the message is
// left open, as it only has to be non-empty.
TEST_F(ExportWriteFiles, AFolderOfTheFilesNameIsNeverOverwritten) {
    fs::create_directories(folder() / "Ferry 000000000001-0.txt" / "inside");
    const auto report = write_files(job(), {item(0, 5), item(1, 6)});
    EXPECT_EQ(report.written, 0u);
    ASSERT_TRUE(report.failure);
    EXPECT_EQ(report.failure->file_name, "Ferry 000000000001-0.txt");
    EXPECT_FALSE(report.failure->message.empty());
    EXPECT_TRUE(fs::is_directory(folder() / "Ferry 000000000001-0.txt" / "inside"));
    EXPECT_EQ(names_in(folder()), (std::vector<std::string>{"Ferry 000000000001-0.txt"}));
}

TEST_F(ExportWriteFiles, JobsRunAtOnceOverOneDocument) {
    const ExportJob shared_job = job("Ferry", ExportFormat::Docx);
    constexpr unsigned jobs = 4;
    constexpr unsigned per_job = 8;
    // Sized before the threads start, so each one writes its own element and the vector never
    // reallocates under them.
    std::vector<ExportReport> reports(jobs);
    std::vector<std::thread> threads;
    for (unsigned j = 0; j < jobs; ++j) {
        // j is captured by value because the loop changes it while the threads run. The numbers j
        // * 8 + i run from 0 to 31 without repeats, so no two jobs write the same file.
        threads.emplace_back([&, j] {
            std::vector<ExportItem> items;
            for (unsigned i = 0; i < per_job; ++i)
                items.push_back(item(j * per_job + i, i % 2 == 0 ? 5 : 6));
            reports[j] = write_files(shared_job, std::move(items));
        });
    }
    // The reports may be read only after every thread has been joined.
    for (auto& thread : threads)
        thread.join();
    for (const ExportReport& report : reports)
        EXPECT_EQ(report, (ExportReport{std::nullopt, per_job}));
    EXPECT_EQ(names_in(folder()).size(), jobs * per_job);
    // Number 16, written "10" in hex, is the first item of job 2 and uses take 5, so a direct
    // export of that configuration must give the same bytes. This also needs the Docx output to be
    // the same each time.
    const auto first = core::export_::export_(ExportFormat::Docx, *shared_job.root,
                                              item(0, 5).configuration, *shared_job.document);
    ASSERT_TRUE(first);
    EXPECT_EQ(read_file(folder() / "Ferry 000000000001-10.docx"),
              std::string(first->begin(), first->end()));
}

}  // namespace
}  // namespace penloft::shared::export_
