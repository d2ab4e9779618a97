/*
 * Runs the choice of settings, data and recovery folders against an invented environment inside a
 * temporary folder, so the user's real folders play no part. The fixture supplies a program, a
 * home and a temporary folder, and a test changes its own copy of that environment before
 * choosing. A scripted run is decided by the flag, even for an installed program; otherwise the
 * program's place on disk tells an installed run from a development one. The tests also read modes
 * from the disk, because folders made in the shared temporary folder must be closed to other
 * users.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "penloft/app/startup/folders.h"
#include "penloft/app/startup/private_paths.h"
#include "tests/app/support/temp_folder.h"

namespace penloft::app::startup {
namespace PENLOFT_FILE_LOCAL {

namespace fs = std::filesystem;
using testing::TempFolder;
using testing::write_file;

// Reads the entry itself and does not follow a link. The mask keeps the set-id and sticky bits
// beside the permissions, so a comparison with 0700 is exact. If the entry is missing, the zeroed
// struct gives 0, which matches no mode expected here.
mode_t mode_of(const fs::path& path) {
    struct stat info {};
    ::lstat(path.c_str(), &info);
    return info.st_mode & 07777;
}

struct FoldersTest : ::testing::Test {
    TempFolder root;
    // The home is only named, not created. The process number is fixed so that the name of a
    // scripted run's folder can be foretold.
    FolderEnvironment environment() const {
        FolderEnvironment env;
        env.program = root / "build" / "penloft";
        env.home = (root / "home").string();
        env.tmpdir = (root / "tmp").string();
        env.pid = 4242;
        return env;
    }
    void SetUp() override {
        fs::create_directories(root / "tmp");
        fs::create_directories(root / "build");
        write_file(root / "build" / "penloft", "");
    }
    // Lays out an installed program: the binary in bin, with share/penloft beside bin. An empty
    // file will do, as the program is looked at and not run. Returns the binary's path.
    fs::path install(const fs::path& prefix) {
        fs::create_directories(prefix / "bin");
        fs::create_directories(prefix / "share" / "penloft");
        write_file(prefix / "bin" / "penloft", "");
        return prefix / "bin" / "penloft";
    }
};

TEST_F(FoldersTest, TellsAnInstalledProgramByItsPlace) {
    const fs::path installed = install(root / "prefix");
    // Two near misses: this program sits one folder too deep below bin, and the bare one further
    // down has no share/penloft beside its bin.
    fs::create_directories(root / "prefix" / "bin" / "deeper");
    write_file(root / "prefix" / "bin" / "deeper" / "penloft", "");
    fs::create_directories(root / "bare" / "bin");
    write_file(root / "bare" / "bin" / "penloft", "");
    fs::create_directories(root / "links");
    fs::create_symlink(installed, root / "links" / "penloft");

    // The answer is compared in canonical form, because links and ".." are resolved before the
    // place is judged.
    EXPECT_EQ(installed_program(installed), fs::canonical(installed));
    EXPECT_EQ(installed_program(root / "links" / "penloft"), fs::canonical(installed));
    EXPECT_EQ(installed_program(root / "prefix" / "bin" / ".." / "bin" / "penloft"), fs::canonical(installed));
    EXPECT_EQ(installed_program(root / "prefix" / "bin" / "deeper" / "penloft"), std::nullopt);
    EXPECT_EQ(installed_program(root / "bare" / "bin" / "penloft"), std::nullopt);
    EXPECT_EQ(installed_program(root / "build" / "penloft"), std::nullopt);
    EXPECT_EQ(installed_program(std::nullopt), std::nullopt);
}

TEST_F(FoldersTest, AnInstalledRunUsesTheUsersFolders) {
    FolderEnvironment env = environment();
    env.program = install(root / "prefix");
    Folders folders = choose_folders(false, env);
    EXPECT_EQ(folders.mode, RunMode::Installed);
    EXPECT_EQ(folders.config, root / "home" / ".config" / "penloft");
    EXPECT_EQ(folders.data, root / "home" / ".local/share" / "penloft");

    env.xdg_config_home = (root / "cfg").string();
    // The XDG rules call for absolute paths, so this relative one is ignored and the data folder
    // falls back to the one under home.
    env.xdg_data_home = "relative/data";
    folders = choose_folders(false, env);
    EXPECT_EQ(folders.config, root / "cfg" / "penloft");
    EXPECT_EQ(folders.data, root / "home" / ".local/share" / "penloft");
    // Choosing the folders for an installed run does not create them.
    EXPECT_FALSE(fs::exists(root / "cfg"));

    env.home.reset();
    env.xdg_config_home.reset();
    env.xdg_data_home.reset();
    folders = choose_folders(false, env);
    // With neither a home nor XDG folders there is no folder at all, instead of some substitute.
    EXPECT_EQ(folders.config, std::nullopt);
    EXPECT_EQ(folders.data, std::nullopt);
}

TEST_F(FoldersTest, EachDevelopmentRunMakesAPrivateFolderOfItsOwn) {
    const Folders first = choose_folders(false, environment());
    const Folders second = choose_folders(false, environment());
    ASSERT_EQ(first.mode, RunMode::Development);
    ASSERT_TRUE(first.config && first.data && second.config);
    const fs::path folder = first.config->parent_path();
    EXPECT_EQ(folder.parent_path(), root / "tmp");
    EXPECT_TRUE(folder.filename().string().starts_with("penloft-development-"));
    // The fixed prefix has 20 characters and the part that differs between runs 26, so the whole
    // name has 46.
    EXPECT_EQ(folder.filename().string().size(), std::string("penloft-development-").size() + 26);
    EXPECT_EQ(first.config, folder / "settings");
    EXPECT_EQ(first.data, folder / "data");
    // Both runs were given the same environment, process number included, so the name cannot rest
    // on that alone.
    EXPECT_NE(second.config->parent_path(), folder);
    for (const fs::path& made : {folder, *first.config, *first.data}) {
        EXPECT_EQ(mode_of(made), 0700u) << made;
    }
}

TEST_F(FoldersTest, RunsOfOneProgramShareTheirRecoveryFolder) {
    // Differs from the first environment only in the program's path, so a different recovery
    // folder can come from nothing else.
    FolderEnvironment other_build = environment();
    fs::create_directories(root / "other");
    write_file(root / "other" / "penloft", "");
    other_build.program = root / "other" / "penloft";
    FolderEnvironment installed = environment();
    installed.program = install(root / "prefix");

    // Each development run has settings and data of its own, but finds what an earlier run of
    // the same build left to recover; another build does not.
    const Folders first = choose_folders(false, environment());
    const Folders second = choose_folders(false, environment());
    ASSERT_TRUE(first.recovery && second.recovery);
    EXPECT_NE(first.data, second.data);
    EXPECT_EQ(first.recovery, second.recovery);
    // The recovery folder lies directly in the temporary folder, outside the private folder of
    // either run, which is how both can reach it.
    EXPECT_EQ(first.recovery->parent_path(), root / "tmp");
    EXPECT_TRUE(first.recovery->filename().string().starts_with("penloft-development-recovery-"));
    EXPECT_EQ(mode_of(*first.recovery), 0700u);
    EXPECT_NE(choose_folders(false, other_build).recovery, first.recovery);
    // Installed and scripted runs keep them in their data folder.
    EXPECT_EQ(choose_folders(false, installed).recovery,
              root / "home" / ".local/share" / "penloft" / "recovery");
    const Folders scripted = choose_folders(true, environment());
    EXPECT_EQ(scripted.recovery, *scripted.data / "recovery");
}

TEST_F(FoldersTest, AScriptedRunUsesOneFolderNamedAfterTheProcess) {
    FolderEnvironment env = environment();
    env.program = install(root / "prefix");
    const Folders folders = choose_folders(true, env);
    // The program is an installed one here, yet the scripted flag decides.
    EXPECT_EQ(folders.mode, RunMode::Scripted);
    EXPECT_EQ(folders.config, root / "tmp" / "penloft-drive-4242");
    EXPECT_EQ(folders.data, folders.config);
    EXPECT_EQ(mode_of(root / "tmp" / "penloft-drive-4242"), 0700u);
    // A later run with the same process number finds its own folder and uses it.
    EXPECT_EQ(choose_folders(true, env).data, folders.data);
}

TEST_F(FoldersTest, AScriptedRunRefusesAFolderThatIsNotOurs) {
    // The very name the scripted run will want, taken beforehand by something it must not use.
    const fs::path planted = root / "tmp" / "penloft-drive-4242";
    struct Case {
        const char* what;
        std::function<void()> plant;
    };
    // Each case breaks one condition. The modes are set with chmod because the umask does not
    // alter them, and the file has a private mode, so it is refused for not being a folder.
    const Case cases[] = {
        {"open to others", [&] { fs::create_directory(planted); ::chmod(planted.c_str(), 0777); }},
        {"a link", [&] { fs::create_directory(root / "elsewhere"); fs::create_directory_symlink(root / "elsewhere", planted); }},
        {"a file", [&] { write_file(planted, ""); ::chmod(planted.c_str(), 0600); }},
    };
    for (const auto& c : cases) {
        // Removing a link leaves its target in place, so the target folder is cleared separately
        // before the next case.
        fs::remove_all(planted);
        fs::remove_all(root / "elsewhere");
        c.plant();
        ::testing::internal::CaptureStderr();
        const Folders folders = choose_folders(true, environment());
        const std::string said = ::testing::internal::GetCapturedStderr();
        // A refused folder leaves the run with none; it does not move on to another name.
        EXPECT_EQ(folders.config, std::nullopt) << c.what;
        EXPECT_EQ(folders.data, std::nullopt) << c.what;
        EXPECT_NE(said.find("is not ours"), std::string::npos) << c.what << ": " << said;
    }
}

TEST_F(FoldersTest, TheConfigOverrideReplacesOnlyTheSettingsFolder) {
    FolderEnvironment env = environment();
    env.config_override = "my-settings";
    const Folders scripted = choose_folders(true, env);
    // The override is taken as given, even when relative, unlike a relative XDG path.
    EXPECT_EQ(scripted.config, fs::path("my-settings"));
    EXPECT_EQ(scripted.data, root / "tmp" / "penloft-drive-4242");
    EXPECT_EQ(choose_folders(false, env).config, fs::path("my-settings"));
    env.program = install(root / "prefix");
    EXPECT_EQ(choose_folders(false, env).config, fs::path("my-settings"));
}

TEST_F(FoldersTest, OutputFilesAreMadePrivateOrRefused) {
    const fs::path file = root / "tmp" / "out.penloft.json";
    ASSERT_TRUE(claim_private_file(file));
    EXPECT_EQ(mode_of(file), 0600u);
    // The second claim finds the file left by the first, still private, and accepts it.
    EXPECT_TRUE(claim_private_file(file));

    ::chmod(file.c_str(), 0644);
    // The file is still the user's own, but others may now read it, which is enough to refuse it.
    EXPECT_EQ(claim_private_file(file).error(), PrivatePathError::NotOurs);
    fs::remove(file);
    write_file(root / "target", "");
    ::chmod((root / "target").c_str(), 0600);
    // The target is private and belongs to the user, so the link itself is the only ground for
    // refusal.
    fs::create_symlink(root / "target", file);
    EXPECT_EQ(claim_private_file(file).error(), PrivatePathError::NotOurs);
    // The parent folder is not created on the way, and its absence is reported as a different
    // error from a file that is not ours.
    EXPECT_EQ(claim_private_file(root / "missing" / "x").error(), PrivatePathError::CannotMake);
}

}  // namespace PENLOFT_FILE_LOCAL
}  // namespace penloft::app::startup
