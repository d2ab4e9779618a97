/*
 * Checks how the updater's small JSON file is read, written and replaced, and how the update
 * server's address is chosen. The state tests pass text through read_state and state_text, then
 * use load_state and save_state on real files in a temporary folder. Text that breaks a rule reads
 * as no state, and load_state answers that with a fresh state that it saves at once. The server
 * test sets an environment variable, which belongs to the whole process, and unsets it before it
 * ends.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "penloft/app/updates/server.h"
#include "penloft/app/updates/state.h"
#include "tests/app/support/temp_folder.h"

namespace penloft::app::updates {
namespace PENLOFT_FILE_LOCAL {

using testing::read_file;
using testing::TempFolder;
using testing::write_file;

constexpr std::string_view kId = "0f8fad5b-d9cb-469f-a165-70867728950e";

// The identifier is accepted in capitals and written in lower case. The two known keys come first
// in the output, although "theme" led the input, and unknown keys follow with their nested values
// intact.
TEST(UpdateStateTest, ReadsTheFileAndWritesItBackWithItsExtraKeys) {
    auto state = read_state(R"({"theme": {"a": [1, 2.5, null]}, "install_id": "0F8FAD5B-D9CB-469F-A165-70867728950E",
                               "last_check": "2026-12-01"})");
    ASSERT_TRUE(state);
    EXPECT_EQ(to_string(state->install_id), kId);
    EXPECT_EQ(state->last_check, "2026-12-01");
    EXPECT_EQ(state_text(*state),
              "{\n"
              "  \"install_id\": \"0f8fad5b-d9cb-469f-a165-70867728950e\",\n"
              "  \"last_check\": \"2026-12-01\",\n"
              "  \"theme\": {\n"
              "    \"a\": [\n"
              "      1,\n"
              "      2.5,\n"
              "      null\n"
              "    ]\n"
              "  }\n"
              "}");
}

TEST(UpdateStateTest, ExtraNumbersKeepTheirKindAcrossASave) {
    auto state = read_state(R"({"install_id": "0f8fad5b-d9cb-469f-a165-70867728950e", "a": 1.0, "b": -0.0,
                               "c": 1e20, "d": -3, "e": 0.1})");
    ASSERT_TRUE(state);
    const std::string text = state_text(*state);
    // A whole number written as 1.0 must not turn into 1, nor -0.0 lose its sign; 1e20 may change
    // its spelling to 1e+20 but stays a floating-point number.
    EXPECT_NE(text.find("\"a\": 1.0,\n  \"b\": -0.0,\n  \"c\": 1e+20,\n  \"d\": -3,\n  \"e\": 0.1\n"), std::string::npos) << text;
    auto again = read_state(text);
    ASSERT_TRUE(again);
    // Writing is stable: after one save, further reads and saves no longer change the text.
    EXPECT_EQ(state_text(*again), text);
}

TEST(UpdateStateTest, NullLastCheckReadsAsAbsentAndIsLeftOut) {
    auto state = read_state(R"({"install_id": "0f8fad5b-d9cb-469f-a165-70867728950e", "last_check": null})");
    ASSERT_TRUE(state);
    EXPECT_FALSE(state->last_check);
    EXPECT_EQ(state_text(*state), "{\n  \"install_id\": \"0f8fad5b-d9cb-469f-a165-70867728950e\"\n}");
}

TEST(UpdateStateTest, RefusesFilesThatBreakAReadingRule) {
    // Covers a root that is no object, a missing, malformed or non-text identifier, repeated keys
    // even with equal values, a date given as a number, text after the object, and empty input.
    const char* cases[] = {
        "[]",
        "{}",
        R"({"install_id": "not a uuid"})",
        R"({"install_id": 7})",
        R"({"install_id": "0f8fad5b-d9cb-469f-a165-70867728950e", "install_id": "0f8fad5b-d9cb-469f-a165-70867728950e"})",
        R"({"install_id": "0f8fad5b-d9cb-469f-a165-70867728950e", "last_check": 20261201})",
        R"({"install_id": "0f8fad5b-d9cb-469f-a165-70867728950e", "last_check": "a", "last_check": "b"})",
        R"({"install_id": "0f8fad5b-d9cb-469f-a165-70867728950e"} x)",
        "",
    };
    for (const char* text : cases) EXPECT_FALSE(read_state(text)) << text;
}

TEST(UpdateStateTest, ADamagedFileIsReplacedByAFreshStateSavedAtOnce) {
    TempFolder folder;
    const auto path = folder / "data" / "updates.json";
    std::filesystem::create_directories(path.parent_path());
    // The identifier is cut short, which makes the whole file unusable: even the well-formed
    // "keep" is dropped, as the empty `extra` shows.
    write_file(path, R"({"install_id": "0f8fad5b", "keep": true})");
    const UpdateState state = load_state(path);
    EXPECT_FALSE(state.last_check);
    EXPECT_TRUE(state.extra.empty());
    EXPECT_EQ(read_file(path), state_text(state));
    // The version is the high half of byte 6. In kId that byte is 0x46, and 0x46 >> 4 is 4.
    EXPECT_EQ(state.install_id.bytes[6] >> 4, 4) << "a version-4 identifier";

    // Read back as it is, and not written again.
    write_file(path, std::string(R"({"install_id": ")") + std::string(kId) + "\"}");
    const UpdateState again = load_state(path);
    EXPECT_EQ(to_string(again.install_id), kId);
    // This text is on one line while state_text indents, so any rewrite would show here.
    EXPECT_EQ(read_file(path), std::string(R"({"install_id": ")") + std::string(kId) + "\"}");
}

TEST(UpdateStateTest, SavingReplacesTheFileWithoutLeavingSiblings) {
    TempFolder folder;
    UpdateState state{folder / "nested" / "updates.json", "2026-12-16", {}, *parse_uuid(kId)};
    // The first save also has to create "nested"; the second replaces an existing file. One entry
    // afterwards means that no helper file stays beside it.
    save_state(state);
    save_state(state);
    EXPECT_EQ(read_file(*state.path), state_text(state));
    size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder / "nested")) ++entries;
    EXPECT_EQ(entries, 1u);
}

TEST(UpdateServerTest, TakesTheVariableOnlyWhenItIsUsableText) {
    // Blank text and bytes that are not UTF-8 fall back to the default. A usable value is taken
    // exactly as it is, with its leading space.
    const std::pair<const char*, std::string> cases[] = {
        {"   \t ", std::string(kDefaultServer)},
        {"\xff\xfe", std::string(kDefaultServer)},
        {" http://127.0.0.1:9/", " http://127.0.0.1:9/"},
        {"https://mirror.example", "https://mirror.example"},
    };
    for (const auto& [value, expected] : cases) {
        ::setenv("PENLOFT_UPDATE_SERVER", value, 1);
        EXPECT_EQ(update_server(), expected) << value;
    }
    ::unsetenv("PENLOFT_UPDATE_SERVER");
    EXPECT_EQ(update_server(), kDefaultServer);
    // All trailing slashes of the base are dropped, so joining leaves exactly one.
    EXPECT_EQ(service_url("http://127.0.0.1:9///", "/api/updates/penloft"), "http://127.0.0.1:9/api/updates/penloft");
}

}  // namespace
}  // namespace penloft::app::updates
