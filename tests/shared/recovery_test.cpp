// Recovery journals: what a window keeps of a document with unsaved changes comes back whole
// once the program is gone, from a journal cut or damaged anywhere as far as its whole records
// go; a journal a running program holds, or whose file no longer holds what it builds on, is
// left alone; dropping one removes it.
#include <gtest/gtest.h>

#include <fstream>

#include "penloft/core/import/block.h"
#include "penloft/core/plain_text/text_of_nodes.h"
#include "penloft/core/storage/journal_file.h"
#include "penloft/core/storage/recovery_journal.h"
#include "penloft/core/storage/save.h"
#include "penloft/shared/recovery/keeper.h"
#include "penloft/shared/recovery/left_behind.h"
#include "temp_folder.h"
#include "vorn/doc/export.h"

namespace penloft::shared::recovery {
namespace PENLOFT_FILE_LOCAL {

namespace fs = std::filesystem;
using document::OpenDocument;

// Types into a document through the session, history and keeper a window would hold, lets that
// window go out of scope, then claims the journals in a folder and compares what comes back with
// what was typed. Each change is kept at once, while a pause also writes the undo history. A save
// makes the saved version the base and drops the journal, so the next one holds only later
// changes. The last tests read journals and records directly, to check how long histories are
// written.
std::string shown_text(const core::Document& document) {
    return core::text_of_nodes(document.root, document.configuration).value();
}

// A folder that cannot be opened gives an empty list: with an error code the iterator starts at
// its end and does not throw. A journal folder not yet made thus counts as empty.
std::vector<fs::path> files_in(const fs::path& folder) {
    std::vector<fs::path> files;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) files.push_back(entry.path());
    return files;
}

// A window's document as far as the journal sees it: its session, its history and the keeper.
struct Writing {
    // The document must be declared before the session: members are initialised in this order, and
    // the session is loaded from the document after it has been moved in.
    OpenDocument document;
    core::Session session;
    core::History history = core::History::create();
    RecoveryKeeper keeper;

    Writing(OpenDocument opened, const fs::path& journals)
        : document(std::move(opened)), session(document.load_session()), keeper(journals) {}

    core::storage::JournalOrigin origin() const {
        core::storage::JournalOrigin origin;
        // A document without a file leaves the path unset, and its name and number alone say what
        // it was.
        if (document.path()) origin.path = document.path()->string();
        origin.name = document.name();
        origin.untitled_number = document.untitled_number();
        return origin;
    }
    // Each word typed at the end and kept, as a window keeps each change of its document.
    void type(const std::vector<std::string>& words) {
        // Every word is a change and a keep of its own. A failed ASSERT returns from this helper
        // only, and the calling test goes on.
        for (const std::string& word : words) {
            ASSERT_TRUE(session.replace_selection(word).has_value());
            ASSERT_TRUE(keeper.keep(origin(), session.peer().doc()).has_value());
        }
    }
    void pause() {
        // The steps go into the history before it is made durable, or the journal would get a
        // history that lacks the latest typing.
        session.write_steps(history);
        (void)history.ensure_step(session.peer().doc());
        ASSERT_TRUE(keeper.make_durable(history).has_value());
    }
    void save(const fs::path& path) {
        // The history is saved along with the snapshot, so the steps must be in it first.
        session.write_steps(history);
        const vorn::Bytes snapshot = core::storage::export_snapshot(session.peer().doc()).value();
        ASSERT_TRUE(document.save(session.document(), vorn::ByteSpan(snapshot), &history, path, "test"));
        // The next journal builds on what the file now holds. A failed save returns at the ASSERT
        // above, before the base moves and the journal is dropped, so the unsaved words stay in
        // it.
        keeper.set_base(session.peer().doc().oplog_vv());
        keeper.drop();
    }
};

std::string text_of(OpenDocument& document) {
    return shown_text(document.load_session().document());
}

class Recovery : public test::TempFolder {
protected:
    fs::path journals() const { return folder_ / "recovery"; }
};

TEST_F(Recovery, AnUntitledDocumentComesBackWithEveryWordAndItsHistory) {
    size_t steps = 0;
    {
        Writing writing(OpenDocument::new_untitled(3), journals());
        writing.type({"Every ", "word ", "kept"});
        writing.pause();
        writing.type({" after the pause"});
        // Typing writes no steps into the history, so this is the number at the pause. The words
        // typed after it must come back all the same, from the kept changes.
        steps = writing.history.steps().size();
        // The program is killed: the journal stays, its lock goes.
    }
    std::vector<LeftBehind> found = claim_left_behind(journals());
    // The tests read found[0] next, so a wrong number has to stop them here.
    ASSERT_EQ(found.size(), 1u);
    OpenDocument& document = found[0].document;
    EXPECT_EQ(text_of(document), "Every word kept after the pause");
    EXPECT_EQ(document.title(), "Untitled 3");
    EXPECT_FALSE(document.path());
    ASSERT_TRUE(document.history());
    EXPECT_EQ(document.history()->steps().size(), steps);
    // The document was never saved, so its journal builds on nothing and holds everything itself.
    EXPECT_TRUE(found[0].base.empty());
    // Still unsaved: nothing counts it as saved.
    core::Session session = document.load_session();
    EXPECT_TRUE(document.is_modified(session.document(), session.peer().doc().state_frontiers()));
}

TEST_F(Recovery, ATitledDocumentComesBackOnItsFileWithTheWordsSinceItsSave) {
    const fs::path story = folder_ / "story.penloft";
    {
        Writing writing(OpenDocument::new_untitled(1), journals());
        writing.type({"Saved words."});
        // The save drops the first journal. The one claimed below therefore holds just " Unsaved "
        // and "words.", and the whole text needs the file under it.
        writing.save(story);
        EXPECT_TRUE(files_in(journals()).empty());
        writing.type({" Unsaved ", "words."});
    }
    std::vector<LeftBehind> found = claim_left_behind(journals());
    ASSERT_EQ(found.size(), 1u);
    OpenDocument& document = found[0].document;
    EXPECT_EQ(document.path(), story);
    EXPECT_EQ(text_of(document), "Saved words. Unsaved words.");
    EXPECT_FALSE(found[0].base.empty());
    // The file is still what was saved; the document counts as changed against it.
    core::Session session = document.load_session();
    EXPECT_TRUE(document.is_modified(session.document(), session.peer().doc().state_frontiers()));
    auto file = OpenDocument::open(story);
    ASSERT_TRUE(file);
    EXPECT_EQ(text_of(*file), "Saved words.");
}

TEST_F(Recovery, AJournalCutAnywhereGivesBackItsWholeRecords) {
    const std::vector<std::string> words = {"One", " two", " three", " four"};
    std::vector<uintmax_t> ends;
    fs::path journal;
    {
        Writing writing(OpenDocument::new_untitled(1), journals());
        for (const std::string& word : words) {
            writing.type({word});
            journal = writing.keeper.journal()->path();
            // The size after each keep is where that word's record ends, so ends[i] is the
            // shortest cut that still holds word i.
            ends.push_back(fs::file_size(journal));
        }
    }
    const std::string whole = read(journal);
    const fs::path cut_folder = folder_ / "cut";
    // Both ends are included: a cut of 0 leaves an empty file, and a cut of the full size leaves
    // the journal whole.
    for (size_t cut = 0; cut <= whole.size(); ++cut) {
        // Each cut gets a fresh folder, so nothing left by the last pass is claimed again.
        fs::remove_all(cut_folder);
        fs::create_directories(cut_folder);
        // The stream is a temporary: it is flushed and closed at the end of this statement, before
        // the journal is read.
        std::ofstream(cut_folder / journal.filename(), std::ios::binary)
            .write(whole.data(), static_cast<std::streamsize>(cut));
        std::string expected;
        // A cut at ends[1] gives "One two", and one byte less gives "One".
        for (size_t i = 0; i < words.size() && ends[i] <= cut; ++i) expected += words[i];
        ::testing::internal::CaptureStderr();
        std::vector<LeftBehind> found = claim_left_behind(cut_folder);
        (void)::testing::internal::GetCapturedStderr();
        // Short of the first whole record nothing is claimed at all, not even an empty document.
        if (expected.empty()) {
            EXPECT_TRUE(found.empty()) << "cut at " << cut;
            continue;
        }
        ASSERT_EQ(found.size(), 1u) << "cut at " << cut;
        EXPECT_EQ(text_of(found[0].document), expected) << "cut at " << cut;
    }
}

TEST_F(Recovery, ADamagedRecordEndsWhatComesBack) {
    fs::path journal;
    uintmax_t two_words = 0;
    {
        Writing writing(OpenDocument::new_untitled(1), journals());
        writing.type({"One", " two"});
        journal = writing.keeper.journal()->path();
        // The third record begins at this size, so the damage below leaves the first two records
        // alone.
        two_words = fs::file_size(journal);
        writing.type({" three"});
    }
    const std::string whole = read(journal);
    for (size_t at = two_words; at < whole.size(); ++at) {
        std::string damaged = whole;
        // Flipping one bit changes the byte whatever its value, so every pass does damage the
        // record.
        damaged[at] = static_cast<char>(damaged[at] ^ 0x20);
        // The damaged copy goes into the folder above the journals' own and is claimed from there.
        // The single result also shows that the claim does not look into the recovery folder below
        // it, where the first journal still lies.
        write(journal.filename().string(), damaged);
        std::vector<LeftBehind> found = claim_left_behind(folder_);
        ASSERT_EQ(found.size(), 1u) << "byte " << at;
        EXPECT_EQ(text_of(found[0].document), "One two") << "byte " << at;
    }
}

TEST_F(Recovery, AJournalARunningProgramHoldsIsLeftToIt) {
    Writing writing(OpenDocument::new_untitled(1), journals());
    writing.type({"Still open"});
    // The writer is still in scope and holds its journal. The hold counts even though the claim
    // comes from the same process.
    EXPECT_TRUE(claim_left_behind(journals()).empty());
    EXPECT_EQ(files_in(journals()).size(), 1u);
}

TEST_F(Recovery, DroppingAJournalRemovesItAndTheNextChangeBeginsAnother) {
    Writing writing(OpenDocument::new_untitled(1), journals());
    writing.type({"Given up"});
    writing.keeper.drop();
    EXPECT_TRUE(files_in(journals()).empty());
    // The drop ends the journal and not the keeper, which begins a new file at the next keep.
    writing.type({" and more"});
    EXPECT_EQ(files_in(journals()).size(), 1u);
}

TEST_F(Recovery, AJournalWhoseFileNoLongerHoldsItsBaseIsLeftWhereItIs) {
    const fs::path story = folder_ / "story.penloft";
    {
        Writing writing(OpenDocument::new_untitled(1), journals());
        writing.type({"Saved."});
        writing.save(story);
        writing.type({" Unsaved."});
    }
    {
        // Another document saved over the file meanwhile.
        Writing other(OpenDocument::new_untitled(1), folder_ / "other");
        // This document has a history of its own and keeps its journal in another folder, so it
        // does not add to the files counted below.
        other.type({"Something else."});
        other.save(story);
    }
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(claim_left_behind(journals()).empty());
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("no longer holds the history it builds on"), std::string::npos) << said;
    // The journal stays on disk, so the unsaved words in it are not lost with the refusal.
    EXPECT_EQ(files_in(journals()).size(), 1u);
}

TEST_F(Recovery, APauseWithNothingNewAddsNothing) {
    Writing writing(OpenDocument::new_untitled(1), journals());
    writing.type({"Words"});
    writing.pause();
    // The first pause may still write the history of the typing, so the size is taken after it.
    const uintmax_t after_pause = fs::file_size(writing.keeper.journal()->path());
    // A pause with nothing new adds nothing.
    writing.pause();
    EXPECT_EQ(fs::file_size(writing.keeper.journal()->path()), after_pause);
}

// Paragraphs enough that the engine stores their history in many blocks.
core::Document many_paragraphs(size_t count) {
    std::vector<core::import::Block> blocks(count);
    // Each paragraph has its number in its text, so no two are alike.
    for (size_t i = 0; i < count; ++i) blocks[i].lines = {"paragraph " + std::to_string(i)};
    return core::import::to_document(blocks);
}

TEST_F(Recovery, TheFirstKeepOfALongDocumentHoldsItsWholeHistoryInOneRecord) {
    // Past the size from which the history goes to the journal as it is written.
    Writing writing(OpenDocument::from_document(many_paragraphs(12000), 1), journals());
    ASSERT_TRUE(writing.keeper.keep(writing.origin(), writing.session.peer().doc()).has_value());
    // Updates from an empty version are the whole history, which the journal's one record must
    // match byte for byte.
    const vorn::Bytes history =
        vorn::export_(writing.session.peer().doc(), vorn::ExportMode::updates({})).value();
    // Should the history ever take 1 MiB (1,048,576 bytes) or less, the test would no longer show
    // what it is for, so it stops here.
    ASSERT_GT(history.size(), size_t{1} << 20);
    const auto journal = core::storage::read_journal(writing.keeper.journal()->read().value());
    ASSERT_TRUE(journal.has_value());
    EXPECT_FALSE(journal->cut_short);
    ASSERT_EQ(journal->updates.size(), 1u);
    EXPECT_EQ(journal->updates[0], history);
}

TEST_F(Recovery, AStreamedRecordCountsOnlyOnceFinished) {
    Writing writing(OpenDocument::new_untitled(1), journals());
    ASSERT_TRUE(writing.session.replace_selection("Streamed words").has_value());
    const vorn::Bytes blob =
        vorn::export_(writing.session.peer().doc(), vorn::ExportMode::updates({})).value();
    // The body is added without its header, which is handed over by finish() at the end.
    const vorn::ByteSpan body = vorn::ByteSpan(blob).subspan(vorn::kBlobHeaderLen);
    vorn::BlobHeader header{};
    std::copy_n(blob.begin(), header.size(), header.begin());
    // In the order of writing: each stop does all that the one before it does, and then one step
    // more.
    enum class Stop { Begun, HalfTheBody, AllTheBody, Finished };
    struct Case {
        const char* name;
        Stop stop;
        bool counts;
    };
    const std::vector<Case> cases = {
        {"begun", Stop::Begun, false},
        {"half the body written", Stop::HalfTheBody, false},
        {"all the body written", Stop::AllTheBody, false},
        {"finished", Stop::Finished, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path folder = folder_ / c.name;
        auto file = core::storage::JournalFile::create(folder, core::storage::journal_header());
        ASSERT_TRUE(file.has_value());
        const vorn::Bytes before = core::storage::updates_record(vorn::Bytes{1, 2, 3});
        ASSERT_TRUE(file->append(before).has_value());
        auto record = core::storage::StreamedUpdates::begin(*file);
        ASSERT_TRUE(record.has_value());
        if (c.stop != Stop::Begun) {
            // The body goes in two parts, to show that they join. One of 7 bytes would be split
            // into 3 and 4.
            const size_t half = body.size() / 2;
            ASSERT_TRUE(record->add(body.first(half)).has_value());
            if (c.stop != Stop::HalfTheBody) {
                ASSERT_TRUE(record->add(body.subspan(half)).has_value());
            }
        }
        if (c.stop == Stop::Finished) {
            ASSERT_TRUE(record->finish(header).has_value());
        }
        const vorn::Bytes written = file->read().value();
        const auto journal = core::storage::read_journal(written);
        ASSERT_TRUE(journal.has_value());
        // The record before it is whole either way.
        std::vector<vorn::Bytes> expected = {vorn::Bytes{1, 2, 3}};
        if (c.counts) expected.push_back(blob);
        EXPECT_EQ(journal->updates, expected);
        // An unfinished record reads as a journal cut short, even when all of its body is there.
        EXPECT_EQ(journal->cut_short, !c.counts);
        if (c.counts) {
            vorn::Bytes whole = core::storage::journal_header();
            for (const vorn::Bytes& record_bytes : {before, core::storage::updates_record(blob)})
                whole.insert(whole.end(), record_bytes.begin(), record_bytes.end());
            // Once finished, the file is the same, byte for byte, as a header followed by two
            // records made in one piece, so a reader cannot tell that one was streamed.
            EXPECT_EQ(written, whole);
        }
    }
}

}  // namespace PENLOFT_FILE_LOCAL
}  // namespace penloft::shared::recovery
