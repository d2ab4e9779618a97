/*
 * Drives reload, the setters and open_settings_file over a real file in a temporary folder, then
 * checks the values in force, the problem text and what the file holds. These functions take the
 * app and work on the Store that SetUp puts there as a global; a test that needs another path
 * replaces that global. Tests call reload themselves after changing the file. Counting printed
 * lines tells a change that was applied from one that was passed over, which the values alone
 * cannot show.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "penloft/app/settings/settings.h"
#include "penloft/app/settings/startup.h"
#include "penloft/app/settings/store.h"
#include "tests/app/support/temp_folder.h"
#include "ui/core/app.h"
#include "ui/core/manual_dispatcher.h"
#include "ui/kit/init.h"
#include "ui/kit/theme.h"

namespace penloft::app::settings {
namespace PENLOFT_FILE_LOCAL {

using testing::read_file;
using testing::TempFolder;
using testing::write_file;

constexpr std::string_view kInForce = "settings: in force";

// An empty `file` stands for a program without a settings folder. Reporting starts off, so that
// steps outside reports() do not print.
Store store_at(std::optional<std::filesystem::path> file, bool report = false) {
    Store store;
    store.settings_file = std::move(file);
    store.report = report;
    return store;
}

// A store over a settings file in a fresh folder; a test counts the in-force lines a step
// prints to see which changes were applied.
struct SettingsStoreTest : ::testing::Test {
    void SetUp() override {
        ui::init(app);
        app.set_global(store_at(file));
    }

    // Runs `step` and answers how many in-force lines it printed.
    template <class Step>
    size_t reports(Step step) {
        // Reporting is on for this step alone, so set-up steps add nothing to the count. The flag
        // is set on the global Store as it stands now, so a test that swaps the store must do so
        // before calling reports().
        app.global<Store>().report = true;
        ::testing::internal::CaptureStderr();
        step();
        app.global<Store>().report = false;
        const std::string said = ::testing::internal::GetCapturedStderr();
        size_t count = 0;
        for (size_t at = said.find(kInForce); at != std::string::npos; at = said.find(kInForce, at + 1)) ++count;
        return count;
    }

    // The order matters: the app is built on the dispatcher, and `file` is made from `folder`, so
    // each must be declared after what it uses.
    ui::ManualDispatcher dispatcher;
    ui::App app{dispatcher, 1};
    TempFolder folder;
    std::filesystem::path file = folder / "settings.json";
};

std::string has_error(std::string_view message) {
    return "settings.json has an error (" + std::string(message) + "). Penloft is using your last settings.";
}

TEST_F(SettingsStoreTest, ABrokenFileKeepsTheLastGoodSettingsUntilItIsMended) {
    write_file(file, R"({"appearance": "dark", "telemetry": false})");
    EXPECT_EQ(reports([&] { reload(app); }), 1u);
    EXPECT_EQ(current(app).appearance, Appearance::dark);
    EXPECT_TRUE(ui::theme(app).is_dark());

    // The file is taken whole or not at all: "light" is a good value here, but the bad "telemetry"
    // beside it keeps dark in force. The new problem still prints one line.
    write_file(file, R"({"appearance": "light", "telemetry": "no"})");
    EXPECT_EQ(reports([&] { reload(app); }), 1u);
    EXPECT_EQ(current(app).appearance, Appearance::dark);
    EXPECT_EQ(current(app).telemetry, false);
    EXPECT_TRUE(ui::theme(app).is_dark());
    EXPECT_EQ(problem(app), has_error(R"("telemetry" is "no"; it can be true or false)"));
    // The same broken text again changes nothing and says nothing.
    EXPECT_EQ(reports([&] { reload(app); }), 0u);

    // A mended file replaces the settings rather than adding to them. It does not name telemetry,
    // so the earlier false goes back to unset.
    write_file(file, R"({"appearance": "light"})");
    EXPECT_EQ(reports([&] { reload(app); }), 1u);
    EXPECT_EQ(current(app).appearance, Appearance::light);
    EXPECT_EQ(current(app).telemetry, std::nullopt);
    EXPECT_EQ(problem(app), std::nullopt);
    EXPECT_FALSE(ui::theme(app).is_dark());
}

TEST_F(SettingsStoreTest, TheSameTextTwiceIsAppliedOnce) {
    write_file(file, "// mine\n{\"show_welcome\": false}\n");
    EXPECT_EQ(reports([&] { reload(app); }), 1u);
    EXPECT_EQ(reports([&] { reload(app); }), 0u);
    EXPECT_EQ(current(app).show_welcome, false);
}

TEST_F(SettingsStoreTest, DeletingTheFileRestoresTheDefaultsOnlyWhenSomethingWasRead) {
    // A file that was never there is no change, so nothing is printed.
    EXPECT_EQ(reports([&] { reload(app); }), 0u);

    write_file(file, R"({"appearance": "dark", "show_context_bar": false})");
    reload(app);
    std::filesystem::remove(file);
    EXPECT_EQ(reports([&] { reload(app); }), 1u);
    EXPECT_EQ(current(app), Settings{});
    EXPECT_FALSE(ui::theme(app).is_dark());

    // This is well-formed JSON, but its top level is an array. Deleting the file afterwards must
    // clear the problem, although no settings were taken from this text.
    write_file(file, "[1]");
    reload(app);
    EXPECT_EQ(problem(app), has_error("the settings are not an object between { and }"));
    std::filesystem::remove(file);
    reload(app);
    EXPECT_EQ(problem(app), std::nullopt);
}

TEST_F(SettingsStoreTest, AFileThatCannotBeReadIsAProblemAndChangesNothing) {
    write_file(file, R"({"appearance": "dark"})");
    reload(app);
    // The byte FF can never occur in UTF-8, so this fails as unreadable text, with another message
    // than a wrong value gets.
    write_file(file, "{\"composer_font_family\": \"\xFF\"}");
    reload(app);
    EXPECT_EQ(problem(app), "settings.json could not be read: the text is not UTF-8");
    std::filesystem::remove(file);
    // A directory under the file's name makes the read itself fail, and the system's own words end
    // the message. The dark read at the start must outlast both failures.
    std::filesystem::create_directory(file);
    reload(app);
    EXPECT_EQ(problem(app), "settings.json could not be read: Is a directory");
    EXPECT_EQ(current(app).appearance, Appearance::dark);
}

TEST_F(SettingsStoreTest, ASetterOnABrokenFileKeepsTheValueButNeverTouchesTheFile) {
    const std::string broken = "{\"appearance\": \"Dark\", // capital\n}";
    write_file(file, broken);
    reload(app);
    // Writing into text that does not parse could lose the user's work, so the value lives in
    // memory only. The file must stay the same byte for byte, and the problem must still be shown.
    set_show_welcome(app, false);
    EXPECT_EQ(current(app).show_welcome, false);
    EXPECT_EQ(read_file(file), broken);
    EXPECT_EQ(problem(app), has_error(R"("appearance" is "Dark"; it can be "system", "light" or "dark")"));
}

TEST_F(SettingsStoreTest, ASetterMakesTheFileAndItsFoldersAndItsOwnWriteIsNotReloaded) {
    file = folder / "made" / "here" / "settings.json";
    app.set_global(store_at(file));
    // In force at once (one line), then written (another).
    EXPECT_EQ(reports([&] { set_appearance(app, Appearance::dark); }), 2u);
    EXPECT_TRUE(ui::theme(app).is_dark());
    EXPECT_EQ(read_file(file), "{\n  \"appearance\": \"dark\"\n}\n");
    // The store knows the text it wrote itself, so reading it back counts as no change.
    EXPECT_EQ(reports([&] { reload(app); }), 0u);

    set_composer_font_family(app, std::nullopt);
    set_composer_font_family(app, " Odd Mono ");
    set_show_context_bar(app, false);
    set_telemetry(app, true);
    // The spaces around the family name must survive both in the file and in memory. The
    // initialiser goes by position, so a field added to Settings or moved within it must be
    // matched here.
    EXPECT_EQ(parse(read_file(file)),
              (Settings{" Odd Mono ", true, std::nullopt, false, Appearance::dark, std::nullopt}));
    EXPECT_EQ(current(app), (Settings{" Odd Mono ", true, std::nullopt, false, Appearance::dark, std::nullopt}));
}

TEST_F(SettingsStoreTest, AWriteThatFailsIsAProblemButTheValueStaysInForce) {
    // A regular file where a folder is needed makes the write fail for any user, even one whom
    // file permissions would not stop.
    write_file(folder / "blocker", "a file where the folder should be");
    app.set_global(store_at(folder / "blocker" / "settings.json"));
    set_show_welcome(app, false);
    EXPECT_EQ(current(app).show_welcome, false);
    ASSERT_TRUE(problem(app).has_value());
    EXPECT_TRUE(problem(app)->starts_with("settings.json could not be written: ")) << *problem(app);
}

TEST_F(SettingsStoreTest, ALinkedSettingsFileIsWrittenThroughAndStaysALink) {
    std::filesystem::create_directory(folder / "dotfiles");
    write_file(folder / "dotfiles" / "penloft.json", "{\n  // kept\n  \"telemetry\": true\n}\n");
    // The link's target is relative to the link's own folder. Replacing the path with a new file
    // would turn the link into a plain file, so the test checks the link as well as the text
    // behind it.
    std::filesystem::create_symlink("dotfiles/penloft.json", file);
    reload(app);
    set_telemetry(app, false);
    EXPECT_TRUE(std::filesystem::is_symlink(file));
    EXPECT_EQ(read_file(folder / "dotfiles" / "penloft.json"), "{\n  // kept\n  \"telemetry\": false\n}\n");
}

TEST_F(SettingsStoreTest, OpeningTheFileMakesItWithItsCommentBlockOnce) {
    open_settings_file(app);
    EXPECT_EQ(read_file(file), kNewFileText);
    // Text that differs from the comment block shows that a second opening leaves an existing file
    // alone.
    write_file(file, "{\"appearance\": \"dark\"}");
    open_settings_file(app);
    EXPECT_EQ(read_file(file), "{\"appearance\": \"dark\"}");

    write_file(folder / "blocker", "");
    app.set_global(store_at(folder / "blocker" / "settings.json"));
    open_settings_file(app);
    ASSERT_TRUE(problem(app).has_value());
    EXPECT_TRUE(problem(app)->starts_with("settings.json could not be made: ")) << *problem(app);
}

TEST_F(SettingsStoreTest, WithoutASettingsFolderNothingIsReadOrWritten) {
    app.set_global(store_at(std::nullopt));
    // The setter still works in memory, with no problem raised for having nowhere to write.
    set_show_welcome(app, false);
    reload(app);
    open_settings_file(app);
    EXPECT_EQ(current(app).show_welcome, false);
    EXPECT_EQ(problem(app), std::nullopt);
    EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
}

}  // namespace PENLOFT_FILE_LOCAL
}  // namespace penloft::app::settings
