/*
 * Runs install_release with small shell scripts in place of the real installer, and checks the
 * installed program, the copy moved aside and the download folder afterwards. SetUp lays out an
 * old program and a folder for the installer. installer_script() writes a script that first
 * records its arguments and then runs the body a test gives it. A success leaves the new program
 * with the old one aside; a failed run has to bring the old program back and remove the script.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "penloft/app/updates/install.h"
#include "tests/app/support/temp_folder.h"

namespace penloft::app::updates {
namespace PENLOFT_FILE_LOCAL {

using testing::read_file;
using testing::TempFolder;
using testing::write_file;

class InstallTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(installed.parent_path());
        std::filesystem::create_directories(installer.parent_path());
        write_file(installed, "old program");
    }

    // An installer script that receives its arguments as the real one does.
    void installer_script(std::string_view body) {
        // Arguments are written one per line, so a path with a space still shows as one argument.
        // Bodies use `${2#--dir=}` to strip the option name from the second argument and get the
        // target folder.
        write_file(installer, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" +
                                  (folder / "arguments").string() + "\"\n" + std::string(body));
    }

    TempFolder folder;
    // The space in the folder name would split the --dir argument if it passed through a shell
    // unquoted.
    std::filesystem::path installed = folder / "Programs folder" / "Penloft" / "penloft";
    std::filesystem::path installer = folder / "download" / "penloft-0.4.0.run";
};

TEST_F(InstallTest, TheInstallerRunsOverTheMovedAsideProgram) {
    // A leftover aside copy must not block the move; it is replaced, as the later check for "old
    // program" at that path shows.
    write_file(aside_path(installed), "left by an earlier update");
    installer_script("printf 'new program' > \"${2#--dir=}/penloft\"\nexit 0\n");
    auto done = install_release(installer, installed);
    ASSERT_TRUE(done) << done.error().message();
    EXPECT_EQ(*done, installed);
    EXPECT_EQ(read_file(installed), "new program");
    EXPECT_EQ(read_file(aside_path(installed)), "old program");
    // The order matters to the scripts, which read the folder from `$2`. The log sits beside the
    // installer under the same name with .log for .run.
    EXPECT_EQ(read_file(folder / "arguments"),
              "--quiet\n--dir=" + installed.parent_path().string() + "\n--log=" +
                  (folder / "download" / "penloft-0.4.0.log").string() + "\n");
    EXPECT_FALSE(std::filesystem::exists(installer.parent_path())) << "the download is cleared away";

    remove_aside(installed);
    EXPECT_FALSE(std::filesystem::exists(aside_path(installed)));
}

TEST_F(InstallTest, AFailedInstallerPutsTheOldProgramBack) {
    const std::string log = (folder / "download" / "penloft-0.4.0.log").string();
    // Three ways to fail: a half-written program with exit code 1, exit code 0 with no program in
    // place, and death by signal 9, reported as -9. The second shows that the exit code alone does
    // not count as success.
    const std::pair<const char*, std::string> cases[] = {
        {"printf 'half' > \"${2#--dir=}/penloft\"\nexit 1\n",
         "install failed: the installer exited with 1; its log is " + log},
        {"rm -f \"${2#--dir=}/penloft\"\nexit 0\n",
         "install failed: the installer finished but left no " + installed.string() + "; its log is " + log},
        {"kill -9 $$\n", "install failed: the installer exited with -9; its log is " + log},
    };
    for (const auto& [body, error] : cases) {
        // Written again for each case because a failed run deletes the installer. The program
        // needs no such reset, since each failure restores it.
        installer_script(body);
        auto done = install_release(installer, installed);
        ASSERT_FALSE(done) << body;
        EXPECT_EQ(done.error().message(), error);
        EXPECT_EQ(read_file(installed), "old program") << body;
        EXPECT_FALSE(std::filesystem::exists(aside_path(installed))) << body;
        EXPECT_FALSE(std::filesystem::exists(installer)) << "a failed installer is not kept: " << body;
    }
}

TEST_F(InstallTest, OnlyARunFileIsRunAndOnlyOverAProgram) {
    const auto upper = folder / "download" / "penloft-0.4.0.RUN";
    write_file(upper, "#!/bin/sh\nprintf 'new' > \"${2#--dir=}/penloft\"\n");
    EXPECT_TRUE(install_release(upper, installed)) << "the extension in capitals is accepted";
    // The accepted run has just replaced the program with "new", so the old text is put back for
    // the checks below.
    write_file(installed, "old program");

    // No extension, a name that is only ".run" (for std::filesystem a stem without an extension),
    // a last extension of .sig, and a target whose last part is ".." and so names no program.
    const std::pair<std::filesystem::path, std::filesystem::path> refused[] = {
        {folder / "download" / "penloft", installed},
        {folder / "download" / ".run", installed},
        {folder / "download" / "penloft.run.sig", installed},
        {installer, "penloft/.."},
    };
    for (const auto& [file, over] : refused) {
        write_file(file, "#!/bin/sh\nexit 0\n");
        auto done = install_release(file, over);
        ASSERT_FALSE(done) << file;
        EXPECT_EQ(done.error().kind(), UpdateError::Kind::InstallFailed);
        EXPECT_EQ(read_file(installed), "old program");
    }
    // Running this script would also end in InstallFailed, as it leaves no program behind; the
    // message is what shows that it was refused before a run.
    EXPECT_EQ(install_release(folder / "download" / "penloft", installed).error().message(),
              "install failed: " + (folder / "download" / "penloft").string() + " is not an installer, so it is not run");
}

// The move comes before the run, so when it fails the error carries the system's reason and not an
// exit code.
TEST_F(InstallTest, AMissingProgramCannotBeMovedAside) {
    std::filesystem::remove(installed);
    installer_script("exit 0\n");
    auto done = install_release(installer, installed);
    ASSERT_FALSE(done);
    EXPECT_EQ(done.error().message(), "install failed: could not move " + installed.string() +
                                          " aside for the installer: No such file or directory");
}

}  // namespace
}  // namespace penloft::app::updates
