// Titles made names of folder entries: nothing in a title may name another folder, hide a
// control character in a name or push the name past what the file system takes.
#include <gtest/gtest.h>

#include "penloft/core/export/entry_name.h"

namespace penloft::core::export_ {
namespace PENLOFT_FILE_LOCAL {

TEST(ExportEntryName, ControlCharactersAndSlashesBecomeUnderscores) {
    const struct {
        std::string title;
        std::string name;
    } cases[] = {
        {"The Night Ferry", "The Night Ferry"},
        {"a/b", "a_b"},
        {std::string("nul\0here", 8), "nul_here"},
        {"tab\there\nand\rthere", "tab_here_and_there"},
        {"bell\x07" "del\x7f", "bell_del_"},
        // U+0085 (next line) is a C1 control: one "_" for its two bytes.
        {"next\xc2\x85line", "next_line"},
        // U+00A0 is no control and stays.
        {"no\xc2\xa0" "break", "no\xc2\xa0" "break"},
        {"caf\xc3\xa9", "caf\xc3\xa9"},
    };
    for (const auto& c : cases) EXPECT_EQ(entry_name(c.title, 0), c.name);
}

TEST(ExportEntryName, ALongTitleIsCutAtACharacterBoundaryToLeaveRoom) {
    std::string title = "x";
    for (int i = 0; i < 200; ++i) title += "\xe2\x80\x94";  // three bytes each
    const struct {
        size_t room_after;
        size_t length;
    } cases[] = {
        {0, 253},   // 255 would split a dash: 1 + 84 × 3
        {22, 232},  // 233 would: 1 + 77 × 3
        {2, 253},
        {255, 0},
        {300, 0},
    };
    for (const auto& c : cases) {
        const std::string name = entry_name(title, c.room_after);
        EXPECT_EQ(name.size(), c.length) << c.room_after;
        EXPECT_TRUE(title.starts_with(name));
    }
    EXPECT_EQ(entry_name("short", 250), "short");
}

}  // namespace PENLOFT_FILE_LOCAL
}  // namespace penloft::core::export_
