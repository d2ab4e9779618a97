// Renaming a window's document: what is refused, how the file moves within its folder (a change
// of letter case included), and how other windows follow.
#include <gtest/gtest.h>

#include "penloft/core/format/json_file_writer.h"
#include "penloft/core/storage/document_lock.h"
#include "penloft/shared/document/open_document.h"
#include "penloft/shared/document/rename_file.h"
#include "penloft/shared/fixture/nodes.h"
#include "temp_folder.h"

namespace penloft::shared::document {
namespace PENLOFT_FILE_LOCAL {

namespace fs = std::filesystem;

// Renames documents in a temporary folder and checks the result together with the document's path
// and title, the names in the folder and often the files' contents. A rename gives either an
// outcome (unchanged, moved from one path to another, or named without a file) or an error that
// leaves document and folder as they were. Other windows are handed the outcome through
// apply_rename and take from it what concerns their own document. The last test works below the
// document, on the move through a hidden name. These bytes are what the opened documents hold, so
// a moved file can be compared with them.
const std::string chapter_bytes =
    core::file::write_json(core::file::Loaded{fixture::text_node("Chapter text."), {}, {}, {}});

class Rename : public test::TempFolder {
protected:
    OpenDocument open_file(const std::string& name) {
        return OpenDocument::open(write(name, chapter_bytes)).value();
    }
    // The folder's files, leaving out the lock an open document holds beside itself.
    std::vector<std::string> listing() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder_)) {
            const std::string name = entry.path().filename().string();
            // Both ends have to match: "..hidden.penloft" begins with a dot but is still listed,
            // as it does not end in ".lock".
            if (!(name.starts_with('.') && name.ends_with(".lock"))) names.push_back(name);
        }
        // A directory iterator gives the names in no set order, so they are sorted before they are
        // compared.
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(Rename, RefusedNamesChangeNothing) {
    // Names are judged after trimming, which also takes off the em space U+2003: blanks alone
    // count as no name, and " .. " as "..". The first forbidden character is the one reported, so
    // "a:b/c" complains of the colon. The name with a zero byte needs its length, 3, or the string
    // would end after "a".
    const struct {
        std::string wanted;
        std::string message;
    } cases[] = {
        {"", "a penloft needs a name"},
        {"   ", "a penloft needs a name"},
        {"\u2003\t", "a penloft needs a name"},
        {"a/b", "a penloft's name cannot contain /"},
        {"../elsewhere", "a penloft's name cannot contain /"},
        {"a:b/c", "a penloft's name cannot contain :"},
        {std::string("a\0b", 3), "a penloft's name cannot contain U+0000"},
        {".", ". cannot name a penloft"},
        {" .. ", ".. cannot name a penloft"},
    };
    for (const std::string file : {"Chapter.penloft.json", "Notes"}) {
        OpenDocument opened = open_file(file);
        OpenDocument untitled = OpenDocument::new_untitled(1);
        for (const auto& c : cases) {
            // A document with a file and one without refuse the same names with the same words.
            for (OpenDocument* document : {&opened, &untitled}) {
                const auto renamed = document->rename(c.wanted);
                ASSERT_FALSE(renamed.has_value()) << c.wanted;
                EXPECT_EQ(renamed.error().message(), c.message) << c.wanted;
            }
        }
        // Checked once after all the names, since a refused one that did change something would
        // still show here.
        EXPECT_EQ(opened.path(), folder_ / file);
        EXPECT_EQ(untitled.title(), "Untitled");
        EXPECT_EQ(listing(), std::vector<std::string>{file});
        // Removed so that the next round lists its own file alone.
        fs::remove(folder_ / file);
    }
}

TEST_F(Rename, AFileMovesInItsFolderKeepingWhatFollowedTheTitle) {
    // The title is trimmed, and what followed it in the file name stays as spelled: "Story" for
    // Chapter.penloft.json gives Story.penloft.json, and .PENLOFT keeps its capitals. Leading dots
    // are allowed as long as the name is not "." or ".." itself.
    const struct {
        std::string file;
        std::string wanted;
        std::string moved_to;
    } cases[] = {
        {"Chapter.penloft", "  Second take ", "Second take.penloft"},
        {"Chapter.penloft.json", "Story", "Story.penloft.json"},
        {"Chapter.PENLOFT", "Story", "Story.PENLOFT"},
        {"Chapter.bak", "Story", "Story.bak"},
        {"Notes", "Story", "Story"},
        {"Chapter.penloft", "chapter", "chapter.penloft"},
        {"Chapter.penloft", "CHAPTER", "CHAPTER.penloft"},
        {"Chapter.penloft", "..hidden", "..hidden.penloft"},
    };
    for (const auto& c : cases) {
        OpenDocument opened = open_file(c.file);
        const auto renamed = opened.rename(c.wanted);
        ASSERT_TRUE(renamed.has_value()) << c.wanted << ": " << renamed.error().message();
        const fs::path to = folder_ / c.moved_to;
        EXPECT_EQ(*renamed, (RenameOutcome{RenameOutcome::Moved{folder_ / c.file, to}}));
        EXPECT_EQ(opened.path(), to);
        // Names are compared with their letter case, so a change of case that left the old
        // spelling on disk would fail.
        EXPECT_EQ(listing(), std::vector<std::string>{c.moved_to}) << c.file;
        // The lock goes with the file.
        EXPECT_TRUE(fs::exists(core::storage::lock_file_of(to))) << c.file;
        EXPECT_FALSE(fs::exists(core::storage::lock_file_of(folder_ / c.file))) << c.file;
        EXPECT_EQ(read(to), chapter_bytes);
        fs::remove(to);
    }
}

TEST_F(Rename, TheCurrentTitleTouchesNothing) {
    OpenDocument opened = open_file("Chapter.penloft");
    // Trimmed, this is the title the document already has, so nothing is moved and the file cannot
    // clash with itself.
    EXPECT_EQ(opened.rename(" Chapter "), RenameOutcome{RenameOutcome::Unchanged{}});
    EXPECT_EQ(opened.path(), folder_ / "Chapter.penloft");
    EXPECT_EQ(listing(), std::vector<std::string>{"Chapter.penloft"});
}

TEST_F(Rename, ANameAnotherFileHoldsIsRefusedAndBothFilesStay) {
    const struct {
        std::string other;
        std::string wanted;
        std::string message;
    } cases[] = {
        {"Other.penloft", "Other", "Other.penloft is already in this folder"},
        // On a file system that tells case apart, a change of case can clash too.
        {"chapter.penloft", "chapter", "chapter.penloft is already in this folder"},
    };
    for (const auto& c : cases) {
        OpenDocument opened = open_file("Chapter.penloft");
        write(c.other, "other");
        const auto renamed = opened.rename(c.wanted);
        ASSERT_FALSE(renamed.has_value());
        EXPECT_EQ(renamed.error().message(), c.message);
        EXPECT_EQ(opened.path(), folder_ / "Chapter.penloft");
        // Reading both files shows that neither was replaced by the other.
        EXPECT_EQ(read(folder_ / "Chapter.penloft"), chapter_bytes);
        EXPECT_EQ(read(folder_ / c.other), "other");
        fs::remove(folder_ / c.other);
    }
}

TEST_F(Rename, AFileThatIsGoneFailsWithTheSystemsText) {
    OpenDocument opened = open_file("Chapter.penloft");
    // The file goes while the document is open, so the name passes every check and the move itself
    // fails.
    fs::remove(folder_ / "Chapter.penloft");
    const auto renamed = opened.rename("Story");
    ASSERT_FALSE(renamed.has_value());
    // The system's words are taken from the error code, as they differ from one platform to
    // another.
    EXPECT_EQ(renamed.error().message(),
              "could not rename to Story.penloft: " +
                  std::make_error_code(std::errc::no_such_file_or_directory).message());
    EXPECT_EQ(opened.path(), folder_ / "Chapter.penloft");
}

TEST_F(Rename, ADocumentWithoutAFileTakesTheNameAlone) {
    OpenDocument untitled = OpenDocument::new_untitled(2);
    // The outcome carries the trimmed name, and no file is made for it.
    EXPECT_EQ(untitled.rename(" Draft "), RenameOutcome{RenameOutcome::Named{"Draft"}});
    EXPECT_EQ(untitled.title(), "Draft");
    EXPECT_EQ(untitled.window_title(), "Draft — Penloft");
    EXPECT_EQ(untitled.suggested_file_name(), "Draft.penloft");
    EXPECT_FALSE(untitled.path());
    EXPECT_TRUE(listing().empty());

    // An opened Markdown file is an import: the new name goes to the document, and notes.md keeps
    // its own.
    auto imported = OpenDocument::open(write("notes.md", "Words.\n")).value();
    EXPECT_EQ(imported.rename("Essay"), RenameOutcome{RenameOutcome::Named{"Essay"}});
    EXPECT_EQ(imported.title(), "Essay");
    EXPECT_EQ(listing(), std::vector<std::string>{"notes.md"});
}

TEST_F(Rename, OtherWindowsFollowOnlyWhatConcernsThem) {
    const fs::path path = folder_ / "Chapter.penloft";
    // A move is followed when its old path is the document's path as spelled: the one written with
    // a "." in it is not. A new name without a file means nothing to a document that has one.
    const struct {
        RenameOutcome outcome;
        std::optional<fs::path> path;
        std::string title;
    } cases[] = {
        {{RenameOutcome::Unchanged{}}, path, "Chapter"},
        {{RenameOutcome::Moved{folder_ / "." / "Chapter.penloft", folder_ / "New.penloft"}},
         path,
         "Chapter"},
        {{RenameOutcome::Moved{folder_ / "Other.penloft", folder_ / "New.penloft"}},
         path,
         "Chapter"},
        {{RenameOutcome::Moved{path, folder_ / "New.penloft"}}, folder_ / "New.penloft", "New"},
        {{RenameOutcome::Named{"Kept aside"}}, path, "Chapter"},
    };
    for (const auto& c : cases) {
        OpenDocument opened = open_file("Chapter.penloft");
        // Nothing moves on disk here: the window takes over the new path, and Chapter.penloft is
        // written again for the next case.
        opened.apply_rename(c.outcome);
        EXPECT_EQ(opened.path(), c.path);
        EXPECT_EQ(opened.title(), c.title);
    }
    OpenDocument untitled = OpenDocument::new_untitled(1);
    untitled.apply_rename(RenameOutcome{RenameOutcome::Named{"Kept aside"}});
    EXPECT_EQ(untitled.title(), "Kept aside");
}

TEST_F(Rename, TheHiddenNameRouteNeverLosesTheFile) {
    const fs::path from = write("Chapter.penloft", "mine");
    // Going through a hidden name lets a change of case work where the file system takes both
    // spellings for one file.
    ASSERT_TRUE(rename_through_hidden_name(from, folder_ / "chapter.penloft"));
    EXPECT_EQ(listing(), std::vector<std::string>{"chapter.penloft"});
    EXPECT_EQ(read(folder_ / "chapter.penloft"), "mine");

    // The second step finds its name taken: the file goes back and nothing is replaced.
    write("Taken.penloft", "theirs");
    const auto refused =
        rename_through_hidden_name(folder_ / "chapter.penloft", folder_ / "Taken.penloft");
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), std::errc::file_exists);
    // No hidden name is left behind either: the listing would show it unless it ended in ".lock".
    // Capitals sort before small letters, so "Taken" comes first.
    EXPECT_EQ(listing(), (std::vector<std::string>{"Taken.penloft", "chapter.penloft"}));
    EXPECT_EQ(read(folder_ / "chapter.penloft"), "mine");
    EXPECT_EQ(read(folder_ / "Taken.penloft"), "theirs");
}

}  // namespace
}  // namespace penloft::shared::document
