// Saving through a hidden sibling: the file is wholly old or wholly new whatever fails or
// whoever is killed on the way, links and planted names are never followed, and permissions
// carry over. Faults of the system are made by failing its calls here, or by limits in a child.
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <fstream>
#include <random>
#include <thread>

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "doc_builders.h"
#include "penloft/core/format/file.h"
#include "penloft/core/storage/read.h"
#include "penloft/core/storage/read_file.h"
#include "penloft/core/storage/write_replacing.h"

namespace {

// While set, renameat fails with this error.
std::atomic<int> fail_rename{0};
// While set, a sibling's name is taken by a symlink to this path just before it is created.
std::atomic<const char*> plant_link_to{nullptr};
// While set, each fsync and rename is noted here in order: "file", "folder" or "rename".
std::vector<std::string>* noted_calls = nullptr;

}  // namespace

// The dynamic linker finds this definition in the test program before the C library's, so an fsync
// made by the storage code passes through here. The renameat and openat below stand in the same
// way.
extern "C" int fsync(int fd) {
    if (noted_calls) {
        // An fsync is given nothing but a descriptor, so the type of what it refers to tells the
        // sync of a file from the sync of the folder around it.
        struct stat st {};
        ::fstat(fd, &st);
        noted_calls->push_back(S_ISDIR(st.st_mode) ? "folder" : "file");
    }
    using Real = int (*)(int);
    // RTLD_NEXT looks past this definition to the following one; calling fsync by name here would
    // come back to this function without end. The static keeps the address, so the lookup is made
    // once.
    static const auto real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "fsync"));
    return real(fd);
}

extern "C" int renameat(int olddir, const char* oldpath, int newdir, const char* newpath) {
    // Noted before the fault is looked at, so a rename made to fail would be in the list as well.
    if (noted_calls) noted_calls->push_back("rename");
    // A made failure answers as the system does, with -1 and the reason in errno, and returns
    // before the real call, so no name in the folder has changed.
    if (const int error = fail_rename.load()) {
        errno = error;
        return -1;
    }
    using Real = int (*)(int, const char*, int, const char*);
    static const auto real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "renameat"));
    return real(olddir, oldpath, newdir, newpath);
}

extern "C" int openat(int dir, const char* path, int flags, ...) {
    mode_t mode = 0;
    if (flags & (O_CREAT | O_TMPFILE)) {
        va_list args;
        va_start(args, flags);
        mode = static_cast<mode_t>(va_arg(args, int));
        va_end(args);
    }
    // The link is planted inside the call that opens the name, because the name carries a ULID
    // that a test does not know beforehand. Paths without the suffix, such as the folder or the
    // target, go straight to the real call.
    if (const char* victim = plant_link_to.load();
        victim && std::string_view(path).ends_with(".saving"))
        symlinkat(victim, dir, path);
    using Real = int (*)(int, const char*, int, ...);
    static const auto real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "openat"));
    return real(dir, path, flags, mode);
}

namespace penloft::core::storage {
namespace PENLOFT_FILE_LOCAL {

namespace fs = std::filesystem;
using vorn::Bytes;

// Each test works in a folder of its own that starts empty, so entries() can be compared whole and
// a sibling left behind shows up as one name too many.
class StorageWrite : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test programs running at the same time apart, and the test's name
        // keeps the tests within one program apart.
        folder_ = fs::temp_directory_path() /
                  ("penloft-storage-" + std::to_string(::getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A run that ended before its TearDown may have left a folder, and process ids come round
        // again.
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override {
        // A failed ASSERT returns from the test at once, so the faults are cleared here too;
        // otherwise the next test in this process would inherit them.
        fail_rename = 0;
        plant_link_to = nullptr;
        fs::remove_all(folder_);
    }

    // The folder's entries, by name.
    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder_))
            names.push_back(entry.path().filename().string());
        // A directory iterator gives entries in no fixed order; sorted, they can be compared with
        // a written list.
        std::sort(names.begin(), names.end());
        return names;
    }

    static std::string content(const fs::path& path) {
        const auto bytes = read_file(path);
        // A failed read becomes a text that no test writes, so the comparison fails and prints it.
        return bytes ? std::string(vorn::as_text(*bytes)) : "<unreadable>";
    }

    // The ASSERT returns from this helper alone: a failed write marks the test as failed, but the
    // test's own body carries on.
    static void put(const fs::path& path, std::string_view text) {
        ASSERT_TRUE(write_replacing(path, vorn::as_bytes(text)).has_value());
    }

    fs::path folder_;
};

// The words become the text with id 2, the one child of a top sequence with id 1. words_of relies
// on this shape when it reads them back. With no snapshot given, the writer is handed nullopt and
// not an empty span.
Bytes document_file(std::string words, std::optional<Bytes> snapshot = std::nullopt) {
    const Document doc = test::document(test::seq(1, {test::text(2, std::move(words))}));
    return format::write(doc, "test",
                         snapshot ? std::optional<vorn::ByteSpan>(*snapshot) : std::nullopt)
        .value();
}

std::string words_of(const Bytes& file) {
    const auto loaded = read_binary(file);
    // A file that does not load answers with its error in angle brackets, so a comparison with the
    // expected words fails and shows why.
    if (!loaded) return "<" + loaded.error().message() + ">";
    const auto& root = *loaded->file.document.root.get<SeqNode>();
    return std::string(std::get<TextNode>(root.children.at(0).variant()).text.str());
}

TEST(StorageTemporaryName, IsAHiddenSiblingNamedForItsFile) {
    // Ulid{0, 1} is the number 1, which in the 26 characters of a ULID is twenty-five zeros and a
    // one.
    EXPECT_EQ(temporary_name("story.penloft", Ulid{0, 1}),
              ".story.penloft.00000000000000000000000001.saving");
}

TEST_F(StorageWrite, WritesANewFileAndReplacesAnOldOneLeavingNothingElse) {
    const fs::path target = folder_ / "story.penloft";
    put(target, "first");
    EXPECT_EQ(content(target), "first");
    put(target, "second, longer");
    EXPECT_EQ(content(target), "second, longer");
    // Going from a long text to an empty one shows that nothing of the old bytes stays behind, and
    // that empty content is a file like any other and not an error.
    put(target, "");
    EXPECT_EQ(content(target), "");
    EXPECT_EQ(entries(), std::vector<std::string>{"story.penloft"});
}

// A bare name has an empty parent path, so the folder to hold the sibling has to be taken as the
// working one.
TEST_F(StorageWrite, ABareFileNameSavesInTheWorkingFolder) {
    const fs::path before = fs::current_path();
    fs::current_path(folder_);
    const auto saved = write_replacing("bare.penloft", vorn::as_bytes(std::string_view("x")));
    // Restored before the ASSERT, which could otherwise leave the process in a folder that
    // TearDown removes.
    fs::current_path(before);
    ASSERT_TRUE(saved.has_value()) << saved.error().message();
    EXPECT_EQ(content(folder_ / "bare.penloft"), "x");
    EXPECT_EQ(entries(), std::vector<std::string>{"bare.penloft"});
}

TEST_F(StorageWrite, PermissionsCarryOverAndNewFilesFollowTheUmask) {
    const fs::path target = folder_ / "kept.penloft";
    put(target, "old");
    // Under the common umask of 022 a new file gets 0644, so finding 0640 after the second save
    // shows that the mode came from the old file.
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    put(target, "new");
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);

    // The umask belongs to the whole process, so it is put back right after the save. A creation
    // mode of 0666 without the bits of 027 leaves 0640.
    const mode_t mask = ::umask(027);
    put(folder_ / "fresh.penloft", "x");
    ::umask(mask);
    ASSERT_EQ(::stat((folder_ / "fresh.penloft").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST_F(StorageWrite, ASymlinkedTargetIsReplacedAndWhatItNamedIsLeftAlone) {
    const fs::path elsewhere = folder_ / "elsewhere";
    put(elsewhere, "not yours");
    const fs::path target = folder_ / "linked.penloft";
    // Saving through this link would overwrite `elsewhere`. A rename acts on the name itself, so
    // the link gives way to a regular file and what it pointed to keeps its text.
    fs::create_symlink(elsewhere, target);
    put(target, "saved");
    EXPECT_FALSE(fs::is_symlink(target));
    EXPECT_EQ(content(target), "saved");
    EXPECT_EQ(content(elsewhere), "not yours");

    // A dangling link is replaced the same way, creating nothing where it pointed.
    const fs::path dangling = folder_ / "dangling.penloft";
    fs::create_symlink(folder_ / "nowhere", dangling);
    put(dangling, "saved");
    EXPECT_FALSE(fs::exists(folder_ / "nowhere"));
    EXPECT_EQ(content(dangling), "saved");
}

TEST_F(StorageWrite, ASiblingNameTakenByALinkIsNeverWrittenThrough) {
    const fs::path victim = folder_ / "victim";
    put(victim, "precious");
    const fs::path target = folder_ / "story.penloft";
    put(target, "old");
    plant_link_to = victim.c_str();
    const auto saved = write_replacing(target, vorn::as_bytes(std::string_view("new")));
    plant_link_to = nullptr;
    ASSERT_FALSE(saved.has_value());
    // The name is taken when the sibling is to be created, and the save gives up with that error
    // instead of opening what is there. Following the link would have put "new" into the victim.
    EXPECT_EQ(saved.error(), std::errc::file_exists);
    EXPECT_EQ(content(victim), "precious");
    EXPECT_EQ(content(target), "old");
    // The planted link is someone else's: it stays.
    EXPECT_EQ(entries().size(), 3u);
}

// Were the rename to reach the device before the bytes, a power cut could leave the target's name
// on an incomplete file. The folder's sync comes last because it is what makes the new name itself
// lasting.
TEST_F(StorageWrite, TheBytesReachTheDeviceBeforeTheRenameAndTheFolderAfterIt) {
    std::vector<std::string> calls;
    noted_calls = &calls;
    const auto saved = write_replacing(folder_ / "story.penloft", document_file("words"));
    // The list is local to the test, so the pointer to it is cleared before anything else can
    // fsync or rename.
    noted_calls = nullptr;
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(calls, (std::vector<std::string>{"file", "rename", "folder"}));
}

// Leaving out the syncs lets a caller that writes many files pay for one folder sync at the end.
// No "file" is noted, so the bytes of the two files are not synced by either call.
TEST_F(StorageWrite, AnUnsyncedWriteOnlyRenamesAndTheFolderIsSyncedOnceAfter) {
    std::vector<std::string> calls;
    noted_calls = &calls;
    for (const char* name : {"one.md", "two.md"}) {
        const auto written =
            write_replacing(folder_ / name, vorn::as_bytes("text"), Durability::Unsynced);
        ASSERT_TRUE(written.has_value());
    }
    ASSERT_TRUE(sync_folder(folder_).has_value());
    noted_calls = nullptr;
    EXPECT_EQ(calls, (std::vector<std::string>{"rename", "rename", "folder"}));
    EXPECT_EQ(entries(), (std::vector<std::string>{"one.md", "two.md"}));
    EXPECT_EQ(sync_folder(folder_ / "missing").error(), std::errc::no_such_file_or_directory);
}

TEST_F(StorageWrite, ANameOfTheFullLengthStillHasASibling) {
    // 255 bytes: "a", then two-byte letters, so that the sibling's cut falls inside a letter.
    std::string name = "a";
    while (name.size() < 254) name += "\xc3\xa9";
    // The dots, the ULID and the suffix take 35 bytes, leaving 220 of the 255 for the stem.
    // Letters end at odd lengths here, so a cut at 220 would halve one, and the stem must stop at
    // 219 or before.
    const std::string temp = temporary_name(name, Ulid{0, 1});
    EXPECT_LE(temp.size(), 255u);
    EXPECT_TRUE(temp.ends_with(".00000000000000000000000001.saving"));
    // Those 35 bytes are the leading dot, the 27 of the dot and ULID, and the 7 of ".saving"; what
    // is left after the first dot is the stem.
    const std::string stem = temp.substr(1, temp.size() - 35);
    EXPECT_TRUE(name.starts_with(stem));
    EXPECT_EQ(stem.size() % 2, 1u) << "no letter is split";
    put(folder_ / name, "long");
    EXPECT_EQ(content(folder_ / name), "long");
    EXPECT_EQ(entries(), std::vector<std::string>{name});
}

TEST_F(StorageWrite, AFailedRenameLeavesTheOldFileWholeAndReadable) {
    const fs::path target = folder_ / "story.penloft";
    const Bytes old_file = document_file("old words");
    ASSERT_TRUE(write_replacing(target, old_file).has_value());
    // By the time the rename fails, the new bytes are already in the sibling. The save must then
    // remove it, which the single entry below shows, and pass on the rename's own error.
    fail_rename = EBUSY;
    const auto saved = write_replacing(target, document_file("new words"));
    fail_rename = 0;
    ASSERT_FALSE(saved.has_value());
    EXPECT_EQ(saved.error(), std::errc::device_or_resource_busy);
    EXPECT_EQ(entries(), std::vector<std::string>{"story.penloft"});
    EXPECT_EQ(words_of(read_file(target).value()), "old words");
}

TEST_F(StorageWrite, FailuresBeforeWritingLeaveNothing) {
    struct Case {
        fs::path target;
        std::errc want;
    };
    const Case cases[] = {
        {folder_ / "missing" / "story.penloft", std::errc::no_such_file_or_directory},
        {folder_ / "", std::errc::is_a_directory},
        // One byte past what a folder entry may hold; 240 bytes are a name like any other.
        {folder_ / std::string(256, 'n'), std::errc::filename_too_long},
    };
    for (const Case& c : cases) {
        const auto saved = write_replacing(c.target, vorn::as_bytes(std::string_view("x")));
        ASSERT_FALSE(saved.has_value()) << c.target;
        EXPECT_EQ(saved.error(), c.want) << c.target;
    }
    EXPECT_TRUE(entries().empty());
    // A folder in the file's place is not replaced.
    fs::create_directory(folder_ / "folder.penloft");
    // The refusal has to clean up after itself too: the one entry below is the folder, with no
    // sibling next to it.
    EXPECT_FALSE(
        write_replacing(folder_ / "folder.penloft", vorn::as_bytes(std::string_view("x"))));
    EXPECT_EQ(entries(), std::vector<std::string>{"folder.penloft"});
}

// Runs `body` in a child and answers its exit code; -1 when it died of a signal.
template <class Body>
int in_child(Body body) {
    const pid_t child = ::fork();
    // _exit ends the child without running the exit handlers and static destructors it copied from
    // the test program. The child cannot report a failed check to the parent, so the body answers
    // through its exit code.
    if (child == 0) ::_exit(body());
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The limit is set in a child because it would hold for every later write of the process, and a
// lowered hard limit cannot be raised again without privilege.
TEST_F(StorageWrite, AFullDiskLeavesTheOldFileAndNoSibling) {
    const fs::path target = folder_ / "story.penloft";
    const Bytes old_file = document_file("old words");
    ASSERT_TRUE(write_replacing(target, old_file).has_value());
    const Bytes big(1 << 20, 'z');
    // The file size limit stands in for a full disk: writes past it fail with EFBIG.
    const int code = in_child([&] {
        ::signal(SIGXFSZ, SIG_IGN);
        // The 1 MiB of `big` runs into this 64 KiB limit partway through. SIGXFSZ is ignored above
        // because by default it would kill the child before the write could return its error.
        const rlimit limit{64 * 1024, 64 * 1024};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        const auto saved = write_replacing(target, big);
        return !saved && saved.error() == std::errc::file_too_large ? 0 : 1;
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(entries(), std::vector<std::string>{"story.penloft"});
    EXPECT_EQ(words_of(read_file(target).value()), "old words");
}

TEST_F(StorageWrite, KillingASaveMidwayLeavesAFileThatOpens) {
    const fs::path target = folder_ / "story.penloft";
    ASSERT_TRUE(write_replacing(target, document_file("old words")).has_value());
    // Eight mebibytes make each save last long enough to be caught at work, and the fixed seed
    // makes the bytes the same on every run.
    Bytes snapshot(8 << 20);
    std::mt19937_64 rng(3);
    for (auto& b : snapshot)
        b = static_cast<uint8_t>(rng());
    const Bytes new_file = document_file("new words", snapshot);

    const pid_t child = ::fork();
    // The child saves over and over until it is killed and never leaves this branch, so it cannot
    // run the rest of the test.
    if (child == 0) {
        for (;;)
            (void)write_replacing(target, new_file);
    }
    // Kill it once a sibling is being written.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    bool seen = false;
    // The child goes on between the sighting and the signal, so the kill may land at any point of
    // a save, or between two. That is why both the old and the new words are accepted below. The
    // deadline keeps a child that never saves from hanging the test.
    while (!seen && std::chrono::steady_clock::now() < deadline) {
        for (const auto& name : entries())
            seen = seen || name.ends_with(".saving");
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    // Checked after the child is killed and reaped, so that a failure here does not leave it
    // saving in the background.
    ASSERT_TRUE(seen);

    const auto words = words_of(read_file(target).value());
    EXPECT_TRUE(words == "old words" || words == "new words") << words;
    // What the killed save left is only ever a hidden sibling.
    for (const auto& name : entries())
        EXPECT_TRUE(name == "story.penloft" ||
                    (name.starts_with(".story.penloft.") && name.ends_with(".saving")))
            << name;
    // The next save of the file removes what the killed one left.
    ASSERT_TRUE(write_replacing(target, document_file("newer words")).has_value());
    EXPECT_EQ(entries(), std::vector<std::string>{"story.penloft"});
}

TEST_F(StorageWrite, ASaveRemovesOnlyTheSiblingsNoSaveHolds) {
    const std::string stale = temporary_name("story.penloft", Ulid{1, 1});
    const std::string held = temporary_name("story.penloft", Ulid{1, 2});
    const std::string other_file = temporary_name("notes.penloft", Ulid{1, 3});
    // The middle part has the 26 characters of a ULID but contains hyphens, which a ULID cannot,
    // so length alone is not enough to make a file ours to remove.
    const std::string not_ours = ".story.penloft.not-a-ulid-at-all-00000000.saving";
    for (const std::string& name : {stale, held, other_file, not_ours})
        std::ofstream(folder_ / name) << "part of a save";
    // A save still writing holds its sibling locked.
    const int holder = ::open((folder_ / held).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    // An flock belongs to the opened file and not to the process, so this lock stands in the way
    // of the save below even though both run in one process.
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);

    put(folder_ / "story.penloft", "words");
    ::close(holder);
    // Only `stale` is gone: it names this file, has a true ULID and is locked by nobody. Each of
    // the others fails one of these three conditions.
    std::vector<std::string> want = {held, other_file, not_ours, "story.penloft"};
    std::sort(want.begin(), want.end());
    EXPECT_EQ(entries(), want);
}

TEST_F(StorageWrite, ReadingAFileRefusesOnePastItsLimit) {
    const fs::path path = folder_ / "f";
    put(path, "0123456789");
    // The limit is inclusive: ten bytes pass a limit of 10 and are refused at 9.
    EXPECT_EQ(read_file(path, 10).value().size(), 10u);
    EXPECT_EQ(read_file(path, 9).error(), std::errc::file_too_large);
    // A stream of unknown size is stopped at the limit.
    EXPECT_EQ(read_file("/dev/zero", 100'000).error(), std::errc::file_too_large);
    EXPECT_EQ(read_file(folder_).error(), std::errc::is_a_directory);
    EXPECT_EQ(read_file(folder_ / "none").error(), std::errc::no_such_file_or_directory);
    // A file that grows past a whole buffer reads whole.
    const std::string large(200'000, 'w');
    put(path, large);
    EXPECT_EQ(read_file(path).value().size(), large.size());
}

TEST(StorageReadBinary, TheHistChunkDecidesSnapshotAndNotice) {
    const Bytes plain = document_file("words");
    const auto without = read_binary(plain);
    ASSERT_TRUE(without.has_value());
    EXPECT_FALSE(without->snapshot || without->recovery);

    const Bytes with = document_file("words", Bytes{1, 2, 3});
    const auto present = read_binary(with);
    ASSERT_TRUE(present.has_value());
    EXPECT_EQ(present->snapshot, (Bytes{1, 2, 3}));
    EXPECT_FALSE(present->recovery);

    Bytes damaged = with;
    // One flipped bit is enough to make the history unreadable while the file still loads.
    damaged[damaged.size() - 6] ^= 0x10;  // inside the Hist payload
    const auto recovered = read_binary(damaged);
    ASSERT_TRUE(recovered.has_value());
    EXPECT_FALSE(recovered->snapshot);
    EXPECT_EQ(recovered->recovery, Recovery::EngineHistoryUnreadable);
    // The damage costs the history alone: the document equals the one from the file that never had
    // a snapshot.
    EXPECT_EQ(recovered->file.document, without->file.document);

    EXPECT_EQ(notice(Recovery::EngineHistoryUnreadable),
              "this penloft's history could not be read; it opened from the text saved beside it");
    EXPECT_EQ(notice(Recovery::EngineHistoryNotOfText),
              "this penloft's history is not of the text saved beside it; it opened from the text");

    // Twelve bytes are too few to make a file, and the read is refused with a message instead of
    // giving back part of a document.
    const auto refused = read_binary(Bytes(plain.begin(), plain.begin() + 12));
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().message(), "not a penloft file");
}

}  // namespace
}  // namespace penloft::core::storage
