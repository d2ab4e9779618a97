// The export pane's destination: the home folder shown as "~", and a path shortened to the
// pane's room with "…" where folders give way.
#include <gtest/gtest.h>

#include "penloft/shared/export/destination.h"

namespace penloft::shared::export_ {
namespace PENLOFT_FILE_LOCAL {

TEST(ExportHomeRelative, ShowsTheHomeFolderAsATilde) {
    // The home folder is matched by whole folder names: "/home/meadow" starts with the same
    // letters and still stays as it is. A slash at the end of either path makes no difference, and
    // without a home nothing is shortened. Bytes that are not UTF-8 are shown as one replacement
    // character each.
    const std::optional<std::filesystem::path> home = std::filesystem::path("/home/me");
    const struct {
        const char* path;
        std::optional<std::filesystem::path> home;
        const char* shown;
    } cases[] = {
        {"/home/me", home, "~"},
        {"/home/me/", home, "~"},
        {"/home/me/Documents/Exports", home, "~/Documents/Exports"},
        {"/home/me/Documents", std::filesystem::path("/home/me/"), "~/Documents"},
        {"/home/meadow/Exports", home, "/home/meadow/Exports"},
        {"/srv/exports", home, "/srv/exports"},
        {"/home/me/Exports", std::nullopt, "/home/me/Exports"},
        {"exports", home, "exports"},
        {"/tmp/\xff\xfe", home, "/tmp/\uFFFD\uFFFD"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(home_relative(c.path, c.home), c.shown) << c.path;
}

TEST(ExportDisplayDestination, LeadingFoldersGiveWayFirst) {
    // The room counts characters, the ellipsis included. In the first case
    // "~/Documents/…/Exports/Final copies" takes 34 of 38, and keeping "Spring/" as well would
    // make 41. When the first folder does not fit either, it gives way too.
    const struct {
        const char* shown;
        size_t room;
        const char* display;
    } cases[] = {
        {"~/Documents/Notes/Spring/Exports/Final copies", 38,
         "~/Documents/\u2026/Exports/Final copies"},
        {"~/Documents/A very long folder name for exports", 38,
         "\u2026/A very long folder name for exports"},
        {"/Volumes/Archive/Writing/2024/Exports", 30, "/Volumes/\u2026/2024/Exports"},
        {"~/a/b/c", 6, "~/\u2026/c"},
        {"/a/bb/c", 5, "/\u2026/c"},
        // Exactly the room, then one character more.
        {"~/Documents/Exports/Final copies 12345", 38, "~/Documents/Exports/Final copies 12345"},
        {"~/Documents/Exports/Final copies 123456", 38, "~/Documents/\u2026/Final copies 123456"},
        // Characters, not bytes: 38 of them, more than 38 bytes.
        {"~/Dokumente/\u00c9t\u00e9/Entw\u00fcrfe \u2026 final 12345", 38,
         "~/Dokumente/\u00c9t\u00e9/Entw\u00fcrfe \u2026 final 12345"},
        {"~/Exports in a very long folder name", 20, "\u2026/Exports in a very long folder name"},
        {"C:\\Users\\me\\A long folder", 10, "\u2026/C:\\Users\\me\\A long folder"},
        {"", 0, ""},
    };
    // The last folder's name is kept whole even when it is longer than the room. A path with
    // backslashes has no "/" to cut at and counts as one such name.
    for (const auto& c : cases)
        EXPECT_EQ(display_destination(c.shown, c.room), c.display) << c.shown;
}

}  // namespace
}  // namespace penloft::shared::export_
