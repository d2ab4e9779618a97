/*
 * Checks path_file_name on a table of paths: it gives the text after the last slash, returns
 * "folder/" and "/" as they are, and shows a byte that is not UTF-8 as U+FFFD.
 */
#include "penloft/core/storage/file_name.h"

#include <gtest/gtest.h>

namespace penloft::core::storage {
namespace PENLOFT_FILE_LOCAL {

TEST(PathFileName, ShowsTheLastComponentAsText) {
    const struct {
        std::string path;
        std::string name;
    } cases[] = {
        {"/home/ann/Chapter.penloft", "Chapter.penloft"},
        {"notes.md", "notes.md"},
        {"folder/", "folder/"},
        {"/", "/"},
        {"", ""},
        {"drafts/bad\xff.penloft", "bad\xEF\xBF\xBD.penloft"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(path_file_name(c.path), c.name) << c.path;
}

}  // namespace
}  // namespace penloft::core::storage
