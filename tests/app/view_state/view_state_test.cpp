/*
 * Tests the saved pane heights at two levels. The text tests turn JSON into entries and back with
 * read_entries and write_entries. The store tests go through load, get and save, which share a
 * Store kept as a global of the App, and compare the file on disk with what get returns. load has
 * to come first, as it decides whether there is a Store at all.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "penloft/app/view_state/store.h"
#include "tests/app/support/temp_folder.h"
#include "ui/core/app.h"
#include "ui/core/manual_dispatcher.h"

namespace penloft::app::view_state {
namespace PENLOFT_FILE_LOCAL {

using testing::read_file;
using testing::TempFolder;
using testing::write_file;

TEST(ViewStateTextTest, RefusesTextThatIsNoTableOfEntries) {
    // Besides broken JSON, a height of the wrong type, a repeated member within an entry, text
    // after the table and a byte that isn't UTF-8 each make the whole text unreadable.
    const char* damaged[] = {
        "[]",
        "12",
        "",
        "{",
        R"({"k": []})",
        R"({"k": {"pane_height": "300"}})",
        R"({"k": {"pane_height": true}})",
        R"({"k": {"pane_height": null, "pane_height": 300}})",
        R"({"k": {}} x)",
        "{\"k\xff\": {}}",
    };
    for (const char* text : damaged) EXPECT_FALSE(read_entries(text)) << text;
}

TEST(ViewStateTextTest, ReadsHeightsAndKeepsUnknownMembers) {
    // Four members give three entries: a repeated entry name is allowed and its last value wins,
    // so "c" is 240.5. A null height reads as no height, which leaves "b" empty.
    auto entries = read_entries(R"( {"a": {"pane_height": 300, "fold": {"x": [1, "y"]}},
                                      "b": {"pane_height": null},
                                      "c": {"pane_height": 1},
                                      "c": {"pane_height": 240.5}} )");
    ASSERT_TRUE(entries);
    ASSERT_EQ(entries->size(), 3u);
    EXPECT_EQ(entries->at("a").pane_height, 300.0f);
    ASSERT_EQ(entries->at("a").kept.size(), 1u);
    EXPECT_EQ(entries->at("a").kept[0].first, "fold");
    EXPECT_TRUE(entries->at("b").empty());
    EXPECT_EQ(entries->at("c").pane_height, 240.5f);
}

TEST(ViewStateTextTest, WritesHeightFirstAsAFractionAndReadsItBack) {
    auto entries = read_entries(R"({"a": {"fold": true, "pane_height": 300}, "b": {}})");
    ASSERT_TRUE(entries);
    // The height comes out first although "fold" stood before it in the input, and 300 is written
    // as 300.0.
    const std::string text = write_entries(*entries);
    EXPECT_EQ(text,
              "{\n"
              "  \"a\": {\n"
              "    \"pane_height\": 300.0,\n"
              "    \"fold\": true\n"
              "  },\n"
              "  \"b\": {}\n"
              "}");
    EXPECT_EQ(read_entries(text), entries);
    EXPECT_EQ(write_entries({}), "{}");

    Entries odd;
    odd["x"].pane_height = 0.1f;
    // JSON has no infinity, so this height is lost on the way back while the entry "y" itself
    // stays; at() would throw if it were gone. 0.1f has to return as exactly the same float.
    odd["y"].pane_height = std::numeric_limits<float>::infinity();
    auto back = read_entries(write_entries(odd));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->at("x").pane_height, 0.1f);
    EXPECT_EQ(back->at("y").pane_height, std::nullopt);
}

struct ViewStateStoreTest : ::testing::Test {
    ui::ManualDispatcher dispatcher;
    // Built from dispatcher, so it has to be declared after it; it is then also destroyed first.
    ui::App app{dispatcher, 1};
    TempFolder folder;
    std::filesystem::path file() const { return folder / "data" / "view-state.json"; }
};

TEST_F(ViewStateStoreTest, WithoutADataFolderThereIsNoStore) {
    load(app, std::nullopt);
    EXPECT_FALSE(app.has_global<Store>());
    // Without a Store a save is dropped quietly, and get answers with an empty record.
    save("k", Record{300.0f, {}}, app);
    EXPECT_TRUE(get("k", app).empty());
}

TEST_F(ViewStateStoreTest, TheFirstSaveMakesTheFolderAndTheFile) {
    load(app, folder / "data");
    ASSERT_TRUE(app.has_global<Store>());
    EXPECT_TRUE(get("k", app).empty());
    save("k", Record{240.0f, {}}, app);
    EXPECT_EQ(read_file(file()), "{\n  \"k\": {\n    \"pane_height\": 240.0\n  }\n}");
    EXPECT_EQ(get("k", app).pane_height, 240.0f);
}

TEST_F(ViewStateStoreTest, AResizeKeepsUnknownMembersAndAnUnchangedHeightWritesNothing) {
    std::filesystem::create_directories(folder / "data");
    write_file(file(), R"({"k": {"pane_height": 300, "later": {"n": 1}}})");
    load(app, folder / "data");
    int told = 0;
    auto observing = app.observe_global<Store>([&](ui::App&) { ++told; });

    Record record = get("k", app);
    EXPECT_EQ(record.pane_height, 300.0f);
    save("k", record, app);
    // The text is still in its compact form, where a save by the store would have indented it, so
    // nothing was written. The observer has been told once by now all the same.
    EXPECT_EQ(read_file(file()), R"({"k": {"pane_height": 300, "later": {"n": 1}}})");
    EXPECT_EQ(told, 1);

    // The record is the one get returned, so it still carries "later" when only its height
    // changes.
    record.pane_height = 180.0f;
    save("k", record, app);
    EXPECT_EQ(read_file(file()),
              "{\n  \"k\": {\n    \"pane_height\": 180.0,\n    \"later\": {\n      \"n\": 1\n    }\n  }\n}");
    EXPECT_EQ(told, 2);
}

TEST_F(ViewStateStoreTest, ADamagedFileIsSetAsideNotOverwritten) {
    std::filesystem::create_directories(folder / "data");
    // The repeated "pane_height" is what makes this text unreadable.
    write_file(file(), R"({"k": {"pane_height": 300, "pane_height": 1}})");
    ::testing::internal::CaptureStderr();
    load(app, folder / "data");
    const std::string said = ::testing::internal::GetCapturedStderr();
    // One line break means the damage is reported in a single line.
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_NE(said.find("set aside"), std::string::npos) << said;
    EXPECT_TRUE(get("k", app).empty());
    EXPECT_EQ(read_file(folder / "data" / "view-state.damaged.json"),
              R"({"k": {"pane_height": 300, "pane_height": 1}})");

    save("other", Record{90.0f, {}}, app);
    // The new file holds just the entry saved now; nothing of the damaged text is mixed in.
    EXPECT_EQ(read_entries(read_file(file()))->size(), 1u);
}

TEST_F(ViewStateStoreTest, AnUnwritableFolderKeepsTheTableInMemory) {
    std::filesystem::create_directories(folder / "data");
    load(app, folder / "data");
    ::chmod((folder / "data").c_str(), 0500);
    // The folder is read-only just for this save. Its rights are given back before the checks, so
    // that the temporary folder can be removed even if one fails.
    save("k", Record{10.0f, {}}, app);
    ::chmod((folder / "data").c_str(), 0700);
    EXPECT_EQ(get("k", app).pane_height, 10.0f);
    // Root may write in spite of the folder's mode, so the missing file is only expected for other
    // users.
    if (::geteuid() != 0) {
        EXPECT_FALSE(std::filesystem::exists(file()));
    }
}

}  // namespace PENLOFT_FILE_LOCAL
}  // namespace penloft::app::view_state
