#include <filesystem>
#include <fstream>
#include <unistd.h>

#include <gtest/gtest.h>

#include "penloft/app/tour/steps/rename_from_the_title_bar.h"

namespace penloft::app::tour::rename_from_the_title_bar {
namespace PENLOFT_FILE_LOCAL {

namespace fs = std::filesystem;

TEST(RenameFolderTest, ListsNamesInByteOrderQuotedAndNothingForAFolderThatIsNot) {
    const fs::path folder =
        fs::temp_directory_path() / ("rename-folder-test-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    EXPECT_EQ(listing(folder_names(folder)), "[]");
    // Upper case sorts before lower case by bytes; a quote in a name is escaped.
    for (const char* name : {"b.penloft", "a\"b", "Second draft.penloft"})
        std::ofstream(folder / name) << "x";
    EXPECT_EQ(listing(folder_names(folder)), R"(["Second draft.penloft", "a\"b", "b.penloft"])");
    fs::remove_all(folder);
    EXPECT_EQ(listing(folder_names(folder)), "[]");
}

}  // namespace PENLOFT_FILE_LOCAL
}  // namespace penloft::app::tour::rename_from_the_title_bar
