// A document file that opens without all it holds is kept beside itself before anything can
// write over it, and the notice names the copy; a file another Penloft holds open opens as a copy
// that never writes over it.
#include <sys/file.h>
#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "penloft/core/format/chunk.h"
#include "penloft/core/storage/document_lock.h"
#include "penloft/core/storage/save.h"
#include "penloft/shared/document/local_date.h"
#include "penloft/shared/document/open_document.h"
#include "penloft/shared/fixture/nodes.h"
#include "temp_folder.h"

namespace penloft::shared::document {
namespace PENLOFT_FILE_LOCAL {

namespace fs = std::filesystem;
using test::TempFolder;

// A file that cannot be opened reads as an empty string, so comparing the result with bytes known
// not to be empty also shows that the file is there.
std::string file_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The bytes of a file saved with its engine history and steps.
std::string saved_bytes(const fs::path& path) {
    // Leaves the file at the given path as well as returning its bytes; the test of the foreign
    // lock opens that very file.
    core::Session session =
        core::Session::from_document(fixture::document_from_paragraphs({"First draft", "More."}));
    core::History history = core::History::create();
    (void)history.ensure_step(session.peer().doc());
    // The engine document and the history are handed over along with the text, so that the file
    // has the "Hist" and "Step" chunks the damage below is aimed at.
    EXPECT_TRUE(core::storage::save(path, core::file::Loaded{session.document(), {}, {}, std::nullopt},
                                    &session.peer().doc(), &history, "test"));
    return file_bytes(path);
}

// Where each chunk's payload begins, by tag.
std::map<std::string, size_t> payload_starts(const std::string& file) {
    // A view of the string, not a copy. The offsets come from subtracting this start from each
    // payload's address, so the payloads must point into the same memory and the string must
    // outlive the loop.
    const vorn::ByteSpan bytes(reinterpret_cast<const uint8_t*>(file.data()), file.size());
    std::map<std::string, size_t> starts;
    const std::vector<core::format::Chunk> chunks = core::format::split_chunks(bytes).value();
    // If a tag came twice, the later chunk's offset would replace the earlier one's.
    for (const auto& chunk : chunks)
        starts[core::format::tag_text(chunk.tag)] = static_cast<size_t>(chunk.payload.data() - bytes.data());
    return starts;
}

// Saves what the window holds, as the window does.
void save_over(OpenDocument& opened, const fs::path& path) {
    // Starts from what the open document holds and not from the file, so after a recovery this
    // writes the recovered document.
    core::Session session = opened.load_session();
    const vorn::Bytes snapshot = core::storage::export_snapshot(session.peer().doc()).value();
    ASSERT_TRUE(opened.save(session.document(), snapshot, nullptr, path, "test"));
}

using DamagedOpen = TempFolder;

// Takes each kind of damage through its whole course: open with a notice, keep the copy, save over
// the file, open it again undamaged, then open a second damaged file twice.
TEST_F(DamagedOpen, TheDamagedFileIsKeptBesideItAndOutlivesTheNextSave) {
    const std::string whole = saved_bytes(folder_ / "whole.penloft");
    const auto starts = payload_starts(whole);
    const std::string copy = "Story (damaged " + local_date_today() + ").penloft";
    const struct {
        std::string name;
        std::string bytes;
        std::string happened;
    } cases[] = {
        {"a byte of the engine's history",
         [&] {
             std::string bytes = whole;
             // Flips one bit, so the byte is sure to change whatever it was. The offset counts
             // from the payload's start, which leaves the tag in front of it as it was. The steps
             // case does the same with its own chunk.
             bytes[starts.at("Hist") + 3] ^= 0x10;
             return bytes;
         }(),
         "this penloft's history could not be read; it opened from the text saved beside it"},
        {"a byte of the steps",
         [&] {
             std::string bytes = whole;
             bytes[starts.at("Step") + 1] ^= 0x10;
             return bytes;
         }(),
         std::string(core::storage::steps_lost_notice)},
        {"eight bytes short", whole.substr(0, whole.size() - 8),
         "the end of this penloft's file is missing; it opened from the text saved beside it, "
         "without its history"},
    };
    for (const auto& c : cases) {
        // Each case keeps its copy under the same name, so the one left by the case before has to
        // go first; the checks of the name and the bytes would otherwise meet an old file.
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        const fs::path path = write("Story.penloft", c.bytes);
        auto opened = OpenDocument::open(path);
        ASSERT_TRUE(opened.has_value()) << c.name;
        EXPECT_TRUE(opened->damaged()) << c.name;
        EXPECT_EQ(opened->recovery_notice(),
                  c.happened + "; the damaged file is kept beside it as \u201c" + copy + "\u201d")
            << c.name;
        EXPECT_EQ(read(folder_ / copy), c.bytes) << c.name;

        // The next save writes a whole file; the damaged one stays as it was, and opening the
        // damaged file again keeps no second copy of it.
        save_over(*opened, path);
        // The notice belongs to the damaged file, so it goes once a whole one has been written.
        EXPECT_FALSE(opened->recovery_notice()) << c.name;
        EXPECT_EQ(read(folder_ / copy), c.bytes) << c.name;
        auto reopened = OpenDocument::open(path);
        ASSERT_TRUE(reopened.has_value()) << c.name;
        EXPECT_FALSE(reopened->damaged()) << c.name;
        // Assigning an error destroys the open document held until now. Both windows on
        // Story.penloft are closed this way before the next file is opened.
        reopened = std::unexpected(OpenError::Read{"", {}});
        opened = std::unexpected(OpenError::Read{"", {}});
        const fs::path again = write("Again.penloft", c.bytes);
        // The result is a temporary, so the first window is closed before the second open. That
        // second open meets a copy that is already there.
        ASSERT_TRUE(OpenDocument::open(again).has_value()) << c.name;
        ASSERT_TRUE(OpenDocument::open(again).has_value()) << c.name;
        EXPECT_TRUE(fs::exists(folder_ / ("Again (damaged " + local_date_today() + ").penloft")));
        // A second copy on the same day would have " 2" after the date. Its absence shows that the
        // first copy was found and used again.
        EXPECT_FALSE(fs::exists(folder_ / ("Again (damaged " + local_date_today() + " 2).penloft")));
    }
}

TEST_F(DamagedOpen, ADamagedFileThatCannotBeKeptIsNotSavedOver) {
    std::string bytes = saved_bytes(folder_ / "whole.penloft");
    // Cuts the end off, which is enough to make the file open as damaged.
    bytes.resize(bytes.size() - 8);
    const fs::path path = write("Story.penloft", bytes);
    // The copy's name is taken by a folder, so no copy can be written there.
    const std::string copy = "Story (damaged " + local_date_today() + ").penloft";
    // Blocks one hundred names: n = 1 is the plain name, and from n = 2 the number follows the
    // date, as in "Story (damaged <date> 2).penloft". Leaving one of the tried names free would
    // let the copy be written and the test would lose its point.
    for (unsigned n = 1; n <= 100; ++n) {
        fs::create_directories(folder_ / (n == 1 ? copy
                                                 : "Story (damaged " + local_date_today() + " " +
                                                       std::to_string(n) + ").penloft"));
    }
    auto opened = OpenDocument::open(path);
    ASSERT_TRUE(opened.has_value());
    // Two things are checked: that keeping a copy was attempted, and that it failed. The first has
    // to hold before the value may be read.
    ASSERT_TRUE(opened->damaged_kept() && !*opened->damaged_kept());
    EXPECT_TRUE(opened->recovery_notice()->ends_with("so it will not be saved over"));
    core::Session session = opened->load_session();
    const vorn::Bytes snapshot = core::storage::export_snapshot(session.peer().doc()).value();
    const auto saved = opened->save(session.document(), snapshot, nullptr, path, "test");
    ASSERT_FALSE(saved.has_value());
    EXPECT_TRUE(saved.error().message().starts_with(
        "could not save Story.penloft: nothing was saved: the damaged file could not be kept"));
    // The refusal has to come before the file is touched: the damaged bytes are the sole record of
    // what was lost, as no copy exists.
    EXPECT_EQ(read(path), bytes);
    // Under another name it saves.
    EXPECT_TRUE(opened->save(session.document(), snapshot, nullptr, folder_ / "Other.penloft", "test"));
}

// Holds a document's lock as another program would: its own open file and lock.
class ForeignLock {
public:
    // flock locks belong to the open file and not to the process, so a lock taken through this
    // separate open() shuts out the rest of the test program as another program's would. LOCK_NB
    // makes a lock already taken fail at once and not hang the test.
    explicit ForeignLock(const fs::path& document) {
        fd_ = ::open(core::storage::lock_file_of(document).c_str(), O_RDWR | O_CREAT, 0644);
        EXPECT_EQ(::flock(fd_, LOCK_EX | LOCK_NB), 0);
        // The notice and the save error quote this text without its line feed, so changing it
        // means changing the messages expected below.
        const std::string holder = "by ann on desk\n";
        EXPECT_EQ(::write(fd_, holder.data(), holder.size()), static_cast<ssize_t>(holder.size()));
    }
    // Closing the descriptor gives up the lock, as no other one shares this open file. The lock
    // file itself stays on disk, so the next open has to cope with one that exists but is not
    // held.
    ~ForeignLock() { ::close(fd_); }

private:
    int fd_ = -1;
};

TEST_F(DamagedOpen, AFileOpenInAnotherPenloftOpensAsACopyThatNeverWritesOverIt) {
    const std::string bytes = saved_bytes(folder_ / "Story.penloft");
    const fs::path path = folder_ / "Story.penloft";
    {
        // Lives until the end of this block. The window is declared after it and so is closed
        // first, while the lock is still held.
        const ForeignLock held(path);
        auto opened = OpenDocument::open(path);
        ASSERT_TRUE(opened.has_value());
        // Without a path the window is not tied to the file, and a save has to name its target.
        EXPECT_FALSE(opened->path());
        EXPECT_EQ(opened->title(), "Story (copy)");
        EXPECT_EQ(opened->recovery_notice(),
                  "Story.penloft is open in Penloft by ann on desk; this window holds a copy, "
                  "which saving puts under another name");
        core::Session session = opened->load_session();
        const vorn::Bytes snapshot = core::storage::export_snapshot(session.peer().doc()).value();
        // Names the locked file outright, so the refusal comes from the save itself and not just
        // from the window having no path.
        const auto saved = opened->save(session.document(), snapshot, nullptr, path, "test");
        ASSERT_FALSE(saved.has_value());
        EXPECT_EQ(saved.error().message(),
                  "could not save Story.penloft: nothing was saved: it is open in Penloft by ann "
                  "on desk; save this penloft under another name");
        EXPECT_EQ(read(path), bytes);
        EXPECT_TRUE(opened->save(session.document(), snapshot, nullptr, folder_ / "Mine.penloft", "test"));
    }
    // Once the other program lets go, the file opens as itself and holds the lock, which this
    // program's other windows share and the last of them lets go.
    auto first = OpenDocument::open(path);
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->path(), path);
    auto second = OpenDocument::open(path);
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(second->path(), path);
    // Both windows hold the same lock. If each took its own, the second would be shut out by the
    // first and open as a copy.
    EXPECT_EQ(first->lock(), second->lock());
    EXPECT_TRUE(fs::exists(core::storage::lock_file_of(path)));
    // Closes the first window. The lock file has to stay while the second is open and go when that
    // one closes, so the order of these checks matters.
    first = std::unexpected(OpenError::Read{"", {}});
    EXPECT_TRUE(fs::exists(core::storage::lock_file_of(path)));
    second = std::unexpected(OpenError::Read{"", {}});
    EXPECT_FALSE(fs::exists(core::storage::lock_file_of(path)));
}

}  // namespace PENLOFT_FILE_LOCAL
}  // namespace penloft::shared::document
