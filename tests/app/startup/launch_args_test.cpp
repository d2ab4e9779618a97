/*
 * Feeds word lists to read_launch_args and compares the parsed fields, then passes some results on
 * to refused_sharing_options and checks the line that sharing_refusal_line prints. Two tables
 * carry most of the rules, and a failing row prints its own words.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "penloft/app/startup/launch_args.h"

namespace penloft::app::startup {
namespace PENLOFT_FILE_LOCAL {

LaunchArgs read(std::vector<std::string_view> args) { return read_launch_args(args); }

TEST(LaunchArgsTest, PicksThePathAsTheTableSays) {
    struct Case {
        std::vector<std::string_view> args;
        std::optional<std::string> path;
    };
    // The word after --file is its value whatever it looks like, so "--file --drive" names a file
    // called "--drive". --file wins over a bare path on either side of it, and with nothing after
    // it the path already read is dropped. --server takes "notes.penloft" as its value, which
    // leaves no path.
    const Case cases[] = {
        {{}, std::nullopt},
        {{"a.penloft", "b.penloft"}, "a.penloft"},
        {{"a.penloft", "--file", "b.penloft"}, "b.penloft"},
        {{"--file", "b.penloft", "a.penloft"}, "b.penloft"},
        {{"a.penloft", "--file"}, std::nullopt},
        {{"--file", "--drive"}, "--drive"},
        {{""}, ""},
        {{"--help", "-v", "--drive=1", "--Drive", "x"}, "x"},
        {{"--server", "notes.penloft"}, std::nullopt},
    };
    for (const auto& c : cases) {
        const LaunchArgs args = read(c.args);
        EXPECT_EQ(args.path, c.path) << ::testing::PrintToString(c.args);
    }
}

TEST(LaunchArgsTest, ReadsFlagsAndValues) {
    const LaunchArgs args = read({"--shots", "--server", "ws://h/s", "--drive", "--share"});
    EXPECT_TRUE(args.drive && args.shots && args.share);
    EXPECT_TRUE(args.scripted());
    EXPECT_EQ(args.server, "ws://h/s");
    EXPECT_FALSE(read({"--file", "--drive"}).scripted());
    EXPECT_FALSE(read({"--drive=1", "--Drive"}).scripted());
}

TEST(LaunchArgsTest, ReadsRolesAndForgetsAnUnknownOne) {
    EXPECT_EQ(read({"--as", "first"}).role, LaunchRole::First);
    EXPECT_EQ(read({"--as", "second"}).role, LaunchRole::Second);
    EXPECT_EQ(read({"--as", "late"}).role, LaunchRole::Late);
    // The last --as decides: "late" is read first, then "latest", which is no role, empties it.
    EXPECT_EQ(read({"--as", "late", "--as", "latest"}).role, std::nullopt);
    EXPECT_EQ(read({"--as"}).role, std::nullopt);
}

TEST(LaunchArgsTest, RefusesTheSharingOptionsInAFixedOrder) {
    struct Case {
        std::vector<std::string_view> args;
        std::optional<std::string> refused;
    };
    // The refusal lists options in its own order, not the order typed, and passes over an --as or
    // --join that ended up without a usable value.
    const Case cases[] = {
        {{"--as", "second"}, "--as"},
        {{"--as", "latest"}, std::nullopt},
        {{"--join"}, std::nullopt},
        {{"--server", "ws://localhost:9/x"}, std::nullopt},
        {{"--as", "late", "--join", "01J0000000000000000000000A", "--share"}, "--share, --join, --as"},
        {{"--join", "x", "--share"}, "--share, --join"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(refused_sharing_options(read(c.args)), c.refused) << ::testing::PrintToString(c.args);
    }
    EXPECT_EQ(sharing_refusal_line("--share, --join, --as"),
              "penloft: --share, --join, --as not available: sharing is in development builds only\n");
}

}  // namespace PENLOFT_FILE_LOCAL
}  // namespace penloft::app::startup
