// Saving and opening a document: what the content is taken for, how the engine document is
// rebuilt and checked against the readable text, and the notice when it cannot be.
#include <filesystem>
#include <functional>

#include <gtest/gtest.h>
#include <unistd.h>

#include "byte_literals.h"
#include "doc_shape.h"
#include "history_support.h"
#include "penloft/core/format/chunk.h"
#include "penloft/core/format/file.h"
#include "penloft/core/format/json_file_writer.h"
#include "penloft/core/model/clock.h"
#include "penloft/core/session/session.h"
#include "penloft/core/storage/match.h"
#include "penloft/core/storage/read.h"
#include "penloft/core/storage/read_file.h"
#include "penloft/core/storage/restore.h"
#include "penloft/core/storage/save.h"
#include "vorn/doc/doc_subscriptions.h"
#include "vorn/doc/doc_versions.h"
#include "vorn/doc/export.h"

namespace penloft::core::storage {
namespace PENLOFT_FILE_LOCAL {

namespace fs = std::filesystem;
using namespace test;
using vorn::Bytes;

// The other members start empty; a test that needs id texts or a checkpoint history fills them in
// on the result.
file::Loaded as_file(Document doc) {
    return file::Loaded{std::move(doc), {}, {}, std::nullopt};
}

Bytes bytes_of(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

// value() throws when the export fails, so a test ends there instead of going on with an empty
// snapshot.
Bytes snapshot_of(const Peer& peer) {
    return vorn::export_(peer.doc(), vorn::ExportMode::snapshot()).value();
}

// A document with a choice point, a comment and a mark.
Document rich_document() {
    // The choice point has its second take, 6, in use. A reader that lost the configuration and
    // fell back to the first take would give a different document.
    Document doc = document(seq(1, {para(2), text(3, "first words"),
                                    alt(4, {text(5, "take one"), text(6, "take two")}),
                                    section(7, 2), text(8, "more")}),
                            {{4, 6}});
    doc.comments[id(50)] = Comment{Author{"ann", AuthorKind::Person}, UtcTime{100, 0}, "note", {}, {}};
    // The anchor is tied to the comment by id 50 and covers "first", the first five letters of the
    // text. The mark added next covers all of "more".
    doc.anchors[id(3)] = {CommentAnchor{id(50), 0, 5}};
    add_mark_range(doc.marks, id(8), Mark::Strong, 0, 4);
    return doc;
}

// One step of `kind` that puts `letters` into the text node; a typing step after a typing step
// folds into it.
void edit(Session& session, const Ulid& node, uint64_t offset, std::string_view letters,
          StepKind kind = StepKind::Typing) {
    // The letters go into the peer directly, not through the session, so the session's own view of
    // the document is refreshed last, before a test reads session.document().
    session.commit(kind);
    // A fatal assertion needs a function that returns void, and it leaves only this helper: the
    // calling test goes on after a failed insert.
    ASSERT_TRUE(session.peer().insert_text(node, offset, letters));
    session.refresh_projection();
}

// Gives each test an empty folder of its own, removed again afterwards, and a way to open a saved
// file as far as its engine document.
class StorageFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test programs running side by side apart, and the test's name keeps
        // tests within one program apart, as in "penloft-open-4711-TheFileNameAloneChoosesJson".
        folder_ = fs::temp_directory_path() /
                  ("penloft-open-" + std::to_string(::getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A run that ended before TearDown may have left a folder of the same name, and its files
        // must not be taken for this test's.
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    // Opening takes three steps: read_file fetches the bytes, read decides what they are and
    // parses them, and restore rebuilds the engine document and checks it against the text. The
    // message after the expectation is evaluated only when it fails, so error() is not asked of a
    // good result.
    static Restored open(const fs::path& path) {
        auto loaded = read(read_file(path).value());
        EXPECT_TRUE(loaded.has_value()) << loaded.error().message();
        return restore(std::move(*loaded));
    }

    fs::path folder_;
};

// Compares part by part with expectations that do not stop, so one failing run shows every part
// that differs.
void expect_same_history(const History& got, const History& want) {
    EXPECT_EQ(got.current_path(), want.current_path());
    EXPECT_EQ(got.steps(), want.steps());
    EXPECT_EQ(got.paths(), want.paths());
    EXPECT_EQ(got.detached_version(), want.detached_version());
}

// Gives the tag and payload of each chunk in file order. The payloads point into the file's bytes,
// which are gone when this returns, so they are copied. Bytes outside the payloads are not
// compared.
std::vector<std::pair<std::string, Bytes>> chunks_of(const fs::path& path) {
    const Bytes file = read_file(path).value();
    std::vector<std::pair<std::string, Bytes>> chunks;
    // The vector gets a name because looping straight over value() of the temporary result would
    // read a destroyed vector in compilers without the C++23 lifetime rule for range loops.
    const std::vector<format::Chunk> split = format::split_chunks(file).value();
    for (const format::Chunk& chunk : split)
        chunks.emplace_back(format::tag_text(chunk.tag), Bytes(chunk.payload.begin(), chunk.payload.end()));
    return chunks;
}

// Builds a history that branches, saves it, and checks that the opened document, steps, paths and
// engine versions equal those of the session. It then checks that saving is repeatable, chunk for
// chunk.
TEST_F(StorageFiles, ADocumentWithTakesCommentsCheckpointsAndTwoPathsReopensAsItWas) {
    Session session = Session::from_document(rich_document());
    History history = History::create();
    edit(session, id(8), 4, " text");
    session.write_steps(history);
    // The step is looked up only after write_steps, which is what puts it into the history.
    const Ulid first = history.steps().back().id;
    history.find_step(first)->set_checkpoint_name("first draft");
    edit(session, id(3), 0, "The ");
    session.write_steps(history);
    // Typing after going back to the first step opens the second path: one path goes on with "The
    // ", the other with "side ". The size check below would fail if the edit had merely continued
    // the old path.
    ASSERT_TRUE(session.go_to_step(history, first));
    edit(session, id(5), 0, "side ");
    session.write_steps(history);
    ASSERT_TRUE(history.name_path(history.current_path(), "side"));
    ASSERT_EQ(history.paths().size(), 2u);

    const fs::path path = folder_ / "story.penloft";
    ASSERT_TRUE(save(path, as_file(session.document()), &session.peer().doc(), &history,
                     "Penloft 0.3.2"));
    Restored restored = open(path);
    EXPECT_FALSE(restored.recovery);
    EXPECT_FALSE(restored.history_unreadable);
    EXPECT_EQ(restored.source, Source::Binary);
    ASSERT_TRUE(restored.peer && restored.history);
    EXPECT_EQ(restored.file.document, session.document());
    expect_same_history(*restored.history, history);
    // The version shown and the latest version held are compared separately, because they differ
    // when a document stands at an earlier step.
    EXPECT_EQ(restored.peer->doc().state_frontiers(), session.peer().doc().state_frontiers());
    EXPECT_EQ(restored.peer->doc().oplog_frontiers(), session.peer().doc().oplog_frontiers());

    // Saved again unedited, from the session or from what was opened, the chunks are the same.
    const fs::path again = folder_ / "again.penloft";
    ASSERT_TRUE(save(again, as_file(session.document()), &session.peer().doc(), &history,
                     "Penloft 0.3.2"));
    EXPECT_EQ(chunks_of(again), chunks_of(path));
    const fs::path reopened = folder_ / "reopened.penloft";
    // What was opened must itself be complete enough to save: a part dropped by read or restore
    // would show up here as a missing or different chunk.
    ASSERT_TRUE(save(reopened, restored.file, &restored.peer->doc(), &*restored.history,
                     "Penloft 0.3.2"));
    EXPECT_EQ(chunks_of(reopened), chunks_of(path));
}

// save also accepts a finished snapshot in place of the engine document. The bytes must come back
// exactly as given, and they are enough to rebuild the peer even though no history is passed.
TEST_F(StorageFiles, ASnapshotExportedBeforehandIsTheOneTheFileKeeps) {
    Session session = Session::from_document(rich_document());
    const Bytes snapshot = export_snapshot(session.peer().doc()).value();
    const fs::path path = folder_ / "kept.penloft";
    ASSERT_TRUE(save(path, as_file(session.document()), vorn::ByteSpan(snapshot), nullptr, "w"));
    const auto loaded = read(read_file(path).value());
    ASSERT_TRUE(loaded.has_value());
    EXPECT_EQ(loaded->snapshot, snapshot);
    Restored restored = open(path);
    EXPECT_FALSE(restored.recovery);
    EXPECT_TRUE(restored.peer);

    // Without a snapshot the binary file keeps the text alone.
    ASSERT_TRUE(save(path, as_file(session.document()), std::nullopt, nullptr, "w"));
    EXPECT_FALSE(read(read_file(path).value())->snapshot);
}

// Saves the same document under six names. Just the two whose last component ends in
// ".penloft.json", in lower case, become JSON, and a name that is nothing but that ending counts
// too.
TEST_F(StorageFiles, TheFileNameAloneChoosesJson) {
    const Document doc = document(seq(1, {text(2, "words")}));
    Session session = Session::from_document(doc);
    // A folder with the JSON ending, holding a file without it, shows that folder names play no
    // part. It is created first because save does not make missing folders, as the last case of
    // this test shows.
    fs::create_directory(folder_ / "folder.penloft.json");
    const std::pair<fs::path, bool> cases[] = {
        {folder_ / "notes.penloft.json", true},
        {folder_ / ".penloft.json", true},
        {folder_ / "notes.PENLOFT.JSON", false},
        {folder_ / "notes.json", false},
        {folder_ / "notes.penloft", false},
        {folder_ / "folder.penloft.json" / "notes", false},
    };
    for (const auto& [path, json] : cases) {
        ASSERT_TRUE(save(path, as_file(doc), &session.peer().doc(), nullptr, "w")) << path;
        const Bytes bytes = read_file(path).value();
        // A JSON file begins with its object's brace, so the first byte tells the formats apart
        // without using the reader under test. at() throws on an empty file instead of reading
        // past its end.
        EXPECT_EQ(bytes.at(0) == '{', json) << path;
        const auto loaded = read(bytes);
        ASSERT_TRUE(loaded.has_value()) << path;
        EXPECT_EQ(loaded->source, json ? Source::Json : Source::Binary) << path;
        // The engine document was passed for every name, but the JSON form does not carry it.
        EXPECT_EQ(loaded->snapshot.has_value(), !json) << path;
    }
    const auto refused = save(folder_ / "missing" / "notes.penloft", as_file(doc), nullptr,
                              nullptr, "w");
    ASSERT_FALSE(refused.has_value());
    EXPECT_TRUE(refused.error().get<StorageError::Io>());
}

// Hands read bare bytes with no file name, so the format and the kind of error can come from the
// content alone.
TEST(StorageRead, TheContentDecidesWhatAFileIs) {
    const Document doc = document(seq(1, {text(2, "words")}));
    const Bytes binary = format::write(doc, "w", std::nullopt).value();
    const std::string json = file::write_json(as_file(doc));
    // The binary file holds only takes that are children; a choice point may have none.
    const Document wrong_binary = document(seq(1, {alt(3, {})}));
    const std::string no_takes =
        "not a valid penloft: Empty alternative: alt " + id(3).to_string() + " has no children";
    const std::string not_json = R"(not a penloft file: no "format": "penloft")";
    // A case with a source must open as that source with the content of `doc`; a case without one
    // must fail with exactly `error`.
    struct Case {
        const char* what;
        Bytes content;
        std::optional<Source> source;
        std::string error;
    };
    // The magic is eight bytes long. Alone it is not enough, so the bytes are tried as JSON and
    // the error speaks of the missing format. With four bytes more the content is taken for a
    // binary file with too short a header, and the error is the plain one.
    const Case cases[] = {
        {"the binary file", binary, Source::Binary, ""},
        {"JSON", bytes_of(json), Source::Json, ""},
        {"the magic alone is no binary file", Bytes(binary.begin(), binary.begin() + 8),
         std::nullopt, not_json},
        {"the magic and less than a header", Bytes(binary.begin(), binary.begin() + 12),
         std::nullopt, "not a penloft file"},
        {"bytes that are not UTF-8", bytes({0xFF, 0x7B}), std::nullopt, not_json},
        {"a binary file whose choice point has no takes",
         format::write(wrong_binary, "w", std::nullopt).value(), std::nullopt, no_takes},
    };
    for (const Case& c : cases) {
        const auto loaded = read(c.content);
        if (c.source) {
            ASSERT_TRUE(loaded.has_value()) << c.what << ": " << loaded.error().message();
            EXPECT_EQ(loaded->source, *c.source) << c.what;
            // The JSON reader gives every id text a ULID of its own.
            EXPECT_EQ(shape(loaded->file.document), shape(doc)) << c.what;
        } else {
            ASSERT_FALSE(loaded.has_value()) << c.what;
            EXPECT_EQ(loaded.error().message(), c.error) << c.what;
        }
    }
    // A JSON file names its nodes by id texts, each read as a ULID of its own.
    const Document wrong = document(seq(1, {alt(3, {text(4, "a")})}), {{3, 9}});
    const auto invalid = read(bytes_of(file::write_json(as_file(wrong))));
    ASSERT_FALSE(invalid.has_value());
    // The message goes on with an id the reader drew itself, which the test cannot know, so only
    // its start is compared.
    EXPECT_TRUE(invalid.error().message().starts_with(
        "not a valid penloft: Invalid configuration: alt "))
        << invalid.error().message();

    // Three bytes of the zip signature are read as JSON; four and more are a bundle's to read.
    const auto short_zip = read(bytes({0x50, 0x4B, 0x03}));
    ASSERT_FALSE(short_zip.has_value());
    EXPECT_TRUE(short_zip.error().get<StorageError::Json>());
    // The four signature bytes settle the matter. Two zero bytes after them make no archive, yet
    // the failure is reported as a bundle's and the content is not tried as JSON.
    const auto bundle = read(bytes({0x50, 0x4B, 0x03, 0x04, 0, 0}));
    ASSERT_FALSE(bundle.has_value());
    EXPECT_TRUE(bundle.error().get<StorageError::Container>());
}

// --- Restoring ---

struct Saved {
    Document document;
    History history;
    Bytes snapshot;
};

// A session typed into twice, its steps written.
Saved typed_twice() {
    Session session = Session::from_document(document(seq(1, {text(2, "one two")})));
    History history = History::create();
    // "one two" has 7 letters, so " three" goes at its end and makes 13, which is where " four"
    // follows. The text ends as "one two three four".
    edit(session, id(2), 7, " three");
    edit(session, id(2), 13, " four");
    session.write_steps(history);
    return {session.document(), std::move(history), snapshot_of(session.peer())};
}

// Takes the readable document and the snapshot apart from the saved history so that a test can
// pair parts that do not fit. format::write does not check the snapshot: the bytes 1, 2, 3 are
// written like a real one.
Bytes with_hist(const Saved& saved, const Document& doc, const Bytes& snapshot) {
    return format::write(doc, "w", vorn::ByteSpan(snapshot), &saved.history).value();
}

// Starts from one good file and spoils a single thing per case. Whatever happens to the engine
// data, the file still reads and the readable text is what is shown.
TEST(StorageRestore, TheHistoryOpensOnlyWhereItHoldsTheText) {
    const Saved saved = typed_twice();
    Document changed = saved.document;
    // The new text differs from "one two three four" in its last word alone and has the same
    // length and id, so nothing short of comparing the letters tells them apart.
    changed.root.get<SeqNode>()->children[0] = text(2, "one two three five");
    Bytes damaged = with_hist(saved, saved.document, saved.snapshot);
    // Flips one bit six bytes before the end, which has to fall in the Hist chunk. A new chunk
    // written after that one would move the damage elsewhere and change what this case tests.
    damaged[damaged.size() - 6] ^= 0x10;
    // A sound snapshot of a peer that never got a document: it loads, but there is nothing in it
    // to compare with the text.
    const Bytes empty_engine = snapshot_of(Peer::create(7));
    const Bytes half(saved.snapshot.begin(), saved.snapshot.begin() + saved.snapshot.size() / 2);

    struct Case {
        const char* what;
        Bytes file;
        std::optional<Recovery> recovery;
        // Stands for the peer, the history and the snapshot alike: restore gives all three or none
        // of them in these cases.
        bool peer;
        Document shown;
    };
    // A missing Hist chunk gives no notice, since nothing that was there has been lost. Data that
    // is present but cannot be loaded is reported as unreadable, and data that loads but holds
    // other words as not of this text.
    const Case cases[] = {
        {"the history and its text", with_hist(saved, saved.document, saved.snapshot),
         std::nullopt, true, saved.document},
        {"no Hist chunk", format::write(saved.document, "w", std::nullopt, &saved.history).value(),
         std::nullopt, false, saved.document},
        {"a damaged Hist chunk", damaged, Recovery::EngineHistoryUnreadable, false,
         saved.document},
        {"engine data that is no blob", with_hist(saved, saved.document, bytes({1, 2, 3})),
         Recovery::EngineHistoryUnreadable, false, saved.document},
        {"half a snapshot", with_hist(saved, saved.document, half),
         Recovery::EngineHistoryUnreadable, false, saved.document},
        {"an engine without a document", with_hist(saved, saved.document, empty_engine),
         Recovery::EngineHistoryUnreadable, false, saved.document},
        {"a Read chunk with one word changed", with_hist(saved, changed, saved.snapshot),
         Recovery::EngineHistoryNotOfText, false, changed},
    };
    for (const Case& c : cases) {
        auto loaded = read(c.file);
        ASSERT_TRUE(loaded.has_value()) << c.what << ": " << loaded.error().message();
        const Restored restored = restore(std::move(*loaded));
        EXPECT_EQ(restored.recovery, c.recovery) << c.what;
        EXPECT_EQ(restored.peer.has_value(), c.peer) << c.what;
        EXPECT_EQ(restored.history.has_value(), c.peer) << c.what;
        EXPECT_EQ(restored.snapshot.has_value(), c.peer) << c.what;
        EXPECT_EQ(restored.file.document, c.shown) << c.what;
    }
}

// Checks both sides of reopening: a version behind the latest brings the document back detached at
// that step, while a detached version equal to the latest is cleared.
TEST(StorageRestore, ADocumentSavedAtAnEarlierStepOpensThereAndOneAtItsLatestOpensAttached) {
    Session session = Session::from_document(document(seq(1, {text(2, "one")})));
    History history = History::create();
    edit(session, id(2), 3, " two");
    session.write_steps(history);
    // A copy, because the history gains a further step below and the id and version are still
    // needed after that.
    const Step earlier = history.steps().back();
    // A paste, because a second typing step would fold into the first and leave no earlier step to
    // go back to.
    edit(session, id(2), 7, " three", StepKind::Paste);
    session.write_steps(history);
    ASSERT_TRUE(session.go_to_step(history, earlier.id));
    ASSERT_TRUE(history.detached_version());

    // Takes a document through the binary format in memory, without a file. value() throws if
    // writing or reading fails, so the checks that follow concern restore alone.
    const auto reopen = [](const Document& doc, const Bytes& snapshot, const History& kept) {
        return restore(read(format::write(doc, "w", vorn::ByteSpan(snapshot), &kept).value()).value());
    };
    const Restored detached = reopen(session.document(), snapshot_of(session.peer()), history);
    ASSERT_TRUE(detached.peer);
    EXPECT_TRUE(detached.peer->doc().is_detached());
    // The snapshot holds " three" as well, but the state stands before the paste, so the text is
    // "one two".
    EXPECT_EQ(detached.peer->doc().state_frontiers(), earlier.version);
    EXPECT_EQ(detached.history->detached_version(), earlier.version);
    EXPECT_EQ(shape(detached.file.document), R"(seq[ "one two" ])");

    // A detached version that is the latest one opens attached, and the history says so.
    Session latest = Session::from_document(document(seq(1, {text(2, "one")})));
    History at_latest = History::create();
    edit(latest, id(2), 3, " two");
    latest.write_steps(at_latest);
    // Set by hand: this session never left its latest step, so the history claims a detached
    // version that the engine does not need.
    at_latest.set_detached_version(latest.peer().doc().oplog_frontiers());
    const Restored attached = reopen(latest.document(), snapshot_of(latest.peer()), at_latest);
    ASSERT_TRUE(attached.peer);
    EXPECT_FALSE(attached.peer->doc().is_detached());
    EXPECT_FALSE(attached.history->detached_version());
}

// Damages the list of steps and the list of paths in turn. The step history is then lost, but the
// engine document must still open at the earlier version, which therefore cannot depend on either
// list.
TEST(StorageRestore, DamagedStepsStillOpenAtTheVersionTheHeadNames) {
    Session session = Session::from_document(document(seq(1, {text(2, "one")})));
    History history = History::create();
    edit(session, id(2), 3, " two");
    session.write_steps(history);
    const Step earlier = history.steps().back();
    edit(session, id(2), 7, " three", StepKind::Paste);
    session.write_steps(history);
    ASSERT_TRUE(session.go_to_step(history, earlier.id));
    const Bytes snapshot = snapshot_of(session.peer());
    const Bytes file =
        format::write(session.document(), "w", vorn::ByteSpan(snapshot), &history).value();

    for (const std::string_view damaged : {"Step", "Path"}) {
        SCOPED_TRACE(damaged);
        Bytes bytes = file;
        // The chunks are split from the untouched `file`, so a payload's address less the start of
        // `file` is its index, which holds for the copy as well. Splitting `bytes` instead would
        // subtract pointers into two different buffers.
        const auto chunks = format::split_chunks(file).value();
        for (const format::Chunk& chunk : chunks)
            if (chunk.tag == format::tag_value(damaged))
                bytes[static_cast<size_t>(chunk.payload.data() - file.data())] ^= 0x40;
        const Restored restored = restore(read(bytes).value());
        ASSERT_TRUE(restored.peer);
        // Losing the steps is reported on its own. `recovery` stays empty because the engine data
        // itself was read and agrees with the text.
        EXPECT_FALSE(restored.recovery);
        EXPECT_TRUE(restored.history_unreadable);
        EXPECT_FALSE(restored.history);
        EXPECT_EQ(restored.peer->doc().state_frontiers(), earlier.version);
        EXPECT_EQ(shape(restored.file.document), R"(seq[ "one two" ])");
    }
}

// A bundle's readable part has ids drawn on reading, so its nodes are matched with the engine's by
// content. The nodes then take the engine's ids, and the id texts must move along with them.
TEST(StorageRestore, ABundleMatchesWhateverItsIdsAndKeepsTheirTexts) {
    Peer peer = Peer::from_document(document(seq(1, {text(2, "words")})), 5).value();
    // A JSON file's nodes get the ULIDs its id map draws for their id texts.
    file::Loaded file = as_file(document(seq(91, {text(92, "words")})));
    // ulid_for draws the id and remembers the text it was drawn for, so "root" and "t1" can still
    // be found after the ids change.
    file.document.root.get<SeqNode>()->id = file.ids.ulid_for("root");
    std::get<TextNode>(file.document.root.get<SeqNode>()->children[0].variant()).id =
        file.ids.ulid_for("t1");
    Loaded loaded{std::move(file), std::nullopt, snapshot_of(peer), false, std::nullopt,
                  Source::Bundle};

    // Passed as a copy, since the same content is restored a second time below with another
    // source.
    Restored bundle = restore(loaded);
    ASSERT_TRUE(bundle.peer);
    EXPECT_FALSE(bundle.recovery);
    EXPECT_EQ(bundle.file.document.root.id(), id(1));
    EXPECT_EQ(bundle.file.ids.text_for(id(1)), "root");
    EXPECT_EQ(bundle.file.ids.text_for(id(2)), "t1");

    // The same ids in a binary file would be another document.
    loaded.source = Source::Binary;
    // Everything but the source is as before. Now the ids have to agree as well, so the same words
    // under other ids are refused.
    const Restored binary = restore(std::move(loaded));
    EXPECT_FALSE(binary.peer);
    EXPECT_EQ(binary.recovery, Recovery::EngineHistoryNotOfText);
}

// Saves from inside the engine's callback before a commit, a moment when the export fails, and
// checks that the earlier file keeps its bytes.
TEST_F(StorageFiles, AFailedExportFailsTheSaveAndLeavesTheFile) {
    const fs::path path = folder_ / "story.penloft";
    Session session = Session::from_document(document(seq(1, {text(2, "old")})));
    ASSERT_TRUE(save(path, as_file(session.document()), &session.peer().doc(), nullptr, "w"));
    const Bytes before = read_file(path).value();

    // While a change is being recorded the engine exports nothing.
    std::optional<std::expected<void, StorageError>> saved;
    const vorn::Subscription subscription =
        vorn::subscribe_before_commit(session.peer().doc(), [&](const vorn::PreCommitPayload&) {
            saved = save(path, as_file(session.document()), &session.peer().doc(), nullptr, "w");
            return true;
        });
    // The insert makes the engine commit, which runs the callback and its save before this call
    // returns.
    ASSERT_TRUE(session.peer().insert_text(id(2), 3, " new"));
    // There are two layers: the outer optional says whether the callback ran at all, the inner
    // result how its save ended. Without the first check a callback that never ran would go
    // unnoticed.
    ASSERT_TRUE(saved);
    ASSERT_FALSE(saved->has_value());
    EXPECT_TRUE(saved->error().message().starts_with(
        "nothing was saved: the document's history could not be exported: "))
        << saved->error().message();
    EXPECT_EQ(read_file(path).value(), before);
}

// Seqs nested so that the innermost text, id `levels + 1`, lies `levels` below the top node.
Document nested(size_t levels) {
    // Built from the inside out, with ids counted from the top. For two levels, text 3 is wrapped
    // in seq 2 and that in seq 1.
    DocNode node = text(levels + 1, "deep");
    for (size_t level = levels; level > 0; --level)
        node = seq(level, {std::move(node)});
    return document(std::move(node));
}

// The reader of the binary file goes as deep as the model, so no save is one that cannot open.
TEST_F(StorageFiles, TheDeepestDocumentTheModelHoldsSavesAndReopens) {
    // One level more is refused when the peer is built, so the document saved below stands exactly
    // at the limit.
    EXPECT_EQ(Peer::from_document(nested(Error::max_depth + 1), 3).error(),
              Error(Error::TooDeep{}));

    Session session = Session::from_document(nested(Error::max_depth));
    const fs::path path = folder_ / "deep.penloft";
    ASSERT_TRUE(save(path, as_file(session.document()), &session.peer().doc(), nullptr, "w"));
    const Restored restored = open(path);
    EXPECT_TRUE(restored.peer);
    EXPECT_EQ(restored.file.document, session.document());
}

// The JSON file's reader stops far sooner than the model; a save it could not read back is
// refused, and the file stays as it was.
TEST_F(StorageFiles, AJsonFileTooDeepToReopenIsNotSaved) {
    const fs::path path = folder_ / "deep.penloft.json";
    // Marks and a comment range on the deepest text take the most nesting.
    Document deepest = nested(file::deepest_json_node);
    // nested gives its innermost text the id one above the number of levels.
    const Ulid deepest_text = id(file::deepest_json_node + 1);
    // The mark starts at letter 0 and the comment range at 1, and they overlap without either
    // holding the other, so the text has stretches with one of them and a stretch with both.
    add_mark_range(deepest.marks, deepest_text, Mark::Strong, 0, 2);
    deepest.comments[id(900)] = Comment{Author{"ann", AuthorKind::Person}, UtcTime{100, 0}, "why", {}, {}};
    deepest.anchors[deepest_text] = {CommentAnchor{id(900), 1, 3}};
    ASSERT_TRUE(save(path, as_file(deepest), nullptr, nullptr, "w"));
    const Bytes before = read_file(path).value();
    const auto reopened = read(before);
    ASSERT_TRUE(reopened.has_value()) << reopened.error().message();
    // Reading draws new ids, so the documents themselves would differ. Their JSON is compared
    // instead, where the nodes are named by their id texts.
    EXPECT_EQ(file::write_json(reopened->file), file::write_json(as_file(deepest)));

    // The document here is still shallow enough; only the one kept in its checkpoint is a level
    // too deep. The depth check has to look into checkpoints as well.
    file::Loaded deep_checkpoint = as_file(deepest);
    deep_checkpoint.history = file::LoadedHistory{
        std::nullopt,
        {file::LoadedCheckpoint{id(901), std::nullopt, UtcTime{100, 0}, std::nullopt, "deep",
                                false, nested(file::deepest_json_node + 1)}}};
    for (const file::Loaded& refused :
         {as_file(nested(file::deepest_json_node + 1)), deep_checkpoint}) {
        const auto saved = save(path, refused, nullptr, nullptr, "w");
        ASSERT_FALSE(saved.has_value());
        EXPECT_EQ(saved.error(), StorageError(StorageError::TooDeepForJson{}));
        // Holds after each refusal: the depth is checked before the file is touched, so the good
        // save from above is still there.
        EXPECT_EQ(read_file(path).value(), before);
    }
    // The binary file takes the same document.
    EXPECT_TRUE(save(folder_ / "deep.penloft", as_file(nested(file::deepest_json_node + 1)),
                     nullptr, nullptr, "w"));
}

// Each case makes one change to a copy and says whether the two documents still match. The last
// part gives every node another id and checks the pairs that come back.
TEST(StorageMatch, NodesMatchByContentAndTakeInUseNotById) {
    // The second take is in use, so that the cases changing the configuration have a first take to
    // move to.
    const Document a = document(seq(1, {para(2), section(3, 2), item(4, true, 2), text(5, "x"),
                                        alt(6, {text(7, "one"), text(8, "two")})}),
                                {{6, 8}});
    struct Case {
        const char* what;
        std::function<void(Document&)> change;
        bool match;
    };
    // Returns a reference so that a case can replace a child in place. The positions are 0 for the
    // para, 1 the section, 2 the item, 3 the text and 4 the choice point.
    const auto child = [](Document& d, size_t i) -> DocNode& {
        return d.root.get<SeqNode>()->children[i];
    };
    const auto the_alt = [&](Document& d) -> AltNode& { return *child(d, 4).get<AltNode>(); };
    // A configuration that names no child, such as 99, falls back to the first take, 7. The other
    // document uses 8, so the two do not match. A labels list with nothing but empty entries
    // equals no list at all, whereas a single real label makes a difference.
    const Case cases[] = {
        {"the same", [](Document&) {}, true},
        {"labels left out count as none",
         [&](Document& d) { the_alt(d).labels = {std::nullopt, std::nullopt}; }, true},
        {"a configuration naming no child is the first take",
         [&](Document& d) { d.configuration[id(6)] = id(99); }, false},
        {"other text", [&](Document& d) { child(d, 3) = text(5, "y"); }, false},
        {"another heading level", [&](Document& d) { child(d, 1) = section(3, 3); }, false},
        {"another item depth", [&](Document& d) { child(d, 2) = item(4, true, 3); }, false},
        {"unordered", [&](Document& d) { child(d, 2) = item(4, false, 2); }, false},
        {"a para for a break", [&](Document& d) { child(d, 0) = line_break(2); }, false},
        {"a named alt", [&](Document& d) { the_alt(d).name = "n"; }, false},
        {"a label", [&](Document& d) { the_alt(d).labels = {std::nullopt, "b"}; }, false},
        {"the other take in use", [](Document& d) { d.configuration[id(6)] = id(7); }, false},
        {"one child more",
         [&](Document& d) { d.root.get<SeqNode>()->children.push_back(para(9)); },
         false},
        {"a comment", [](Document& d) { d.comments[id(50)] = Comment{}; }, false},
        {"a comment range",
         [](Document& d) { d.anchors[id(5)] = {CommentAnchor{id(50), 0, 1}}; }, false},
        {"a mark", [](Document& d) { add_mark_range(d.marks, id(5), Mark::Emphasis, 0, 1); },
         false},
    };
    for (const Case& c : cases) {
        // The copy keeps every id, so the change made to it is the only difference.
        Document b = a;
        c.change(b);
        EXPECT_EQ(match_documents(a, b).has_value(), c.match) << c.what;
    }

    // Ids apart, the pairs name both documents' nodes in pre-order.
    Document renamed = document(seq(11, {para(12), section(13, 2), item(14, true, 2),
                                         text(15, "x"), alt(16, {text(17, "one"), text(18, "two")})}),
                                {{16, 18}});
    const auto pairs = match_documents(a, renamed);
    ASSERT_TRUE(pairs);
    // The root, its five children and the two takes make eight. In pre-order the choice point
    // comes sixth, at index 5, right before its takes.
    ASSERT_EQ(pairs->size(), 8u);
    EXPECT_EQ(pairs->at(5), std::pair(id(6), id(16)));
    // The configuration names take 18, the second one, hence index 1.
    EXPECT_EQ(active_take_index(*child(renamed, 4).get<AltNode>(),
                                renamed.configuration),
              1u);
}

}  // namespace
}  // namespace penloft::core::storage
