// Opening each kind of file, the names a window shows for it, what opening had to do instead of
// restoring the history, and saving it back.
#include "penloft/shared/document/open_document.h"

#include <gtest/gtest.h>

#include "penloft/core/format/file.h"
#include "penloft/core/format/json_file_writer.h"
#include "penloft/core/markdown/read.h"
#include "penloft/core/plain_text/text_of_nodes.h"
#include "penloft/core/storage/read.h"
#include "penloft/core/storage/save.h"
#include "penloft/shared/document/local_date.h"
#include "penloft/shared/fixture/nodes.h"
#include "temp_folder.h"
#include "tests/data_folder.h"

namespace penloft::shared::document {
namespace PENLOFT_FILE_LOCAL {

namespace fs = std::filesystem;
using test::TempFolder;

const std::string test_data = test_data_folder().string();

// Only the document is filled in; the other parts of Loaded stay empty, so a test that needs loose
// comments in its file writes the JSON by hand.
std::string json_file_of(const core::Document& document) {
    return core::file::write_json(core::file::Loaded{document, {}, {}, std::nullopt});
}

// The snapshot is the engine history stored beside the text, and nullopt writes a file without
// one. It is not checked against the document here, which lets a test pair a text with junk or
// with another document's history. The bytes become a string so that binary and JSON files fit the
// same tables.
std::string binary_file_of(const core::Document& document, std::optional<vorn::ByteSpan> snapshot) {
    const vorn::Bytes bytes = core::format::write(document, "test", snapshot).value();
    return std::string(bytes.begin(), bytes.end());
}

// Leaves node ids out of the comparison, so it can match documents whose text agrees but whose
// nodes were named anew, as after reading a JSON file.
std::string shown_text(const core::Document& document) {
    return core::text_of_nodes(document.root, document.configuration).value();
}

// The export holds the history as it stands at the call, so it has to be taken after the edits
// that a test wants saved and paired with the document of the same session.
vorn::Bytes snapshot_of(const core::Session& session) {
    return core::storage::export_snapshot(session.peer().doc()).value();
}

using OpenDocumentFiles = TempFolder;

// Case in the ending does not matter: .TXT imports like .txt and .PENLOFT is cut from the title
// like .penloft. An import is shown by its stem alone, while a document's window title keeps the
// whole file name. "Chapter.penloft.json" loses both endings in its title, and ".hidden" has
// nothing before its dot, so it stays whole. The .bak file and the one without an ending still
// open, as JSON and as binary.
TEST_F(OpenDocumentFiles, EachKindOfFileOpensWithItsNames) {
    const core::Document story = fixture::document_from_paragraphs({"One line.", "Two lines."});
    const std::string json = json_file_of(story);
    const std::string binary = binary_file_of(story, std::nullopt);
    const struct {
        std::string file;
        std::string bytes;
        bool imported;
        std::string title;
        std::string window_title;
    } cases[] = {
        {"notes.md", "# Notes\n\nSome *words*.\n", true, "notes", "notes — Penloft"},
        {"notes.TXT", "plain words\n", true, "notes", "notes — Penloft"},
        {"Chapter.penloft", binary, false, "Chapter", "Chapter.penloft — Penloft"},
        {"Chapter.penloft.json", json, false, "Chapter", "Chapter.penloft.json — Penloft"},
        {"Chapter.PENLOFT", binary, false, "Chapter", "Chapter.PENLOFT — Penloft"},
        {"Chapter.bak", json, false, "Chapter", "Chapter.bak — Penloft"},
        {"Notes", binary, false, "Notes", "Notes — Penloft"},
        {".hidden", json, false, ".hidden", ".hidden — Penloft"},
    };
    for (const auto& c : cases) {
        // Each file is written and opened before the next one is made. Where the file system
        // ignores case, Chapter.PENLOFT just overwrites Chapter.penloft with the same bytes.
        const fs::path path = write(c.file, c.bytes);
        auto opened = OpenDocument::open(path);
        ASSERT_TRUE(opened.has_value()) << c.file << ": " << opened.error().message();
        EXPECT_EQ(opened->title(), c.title) << c.file;
        EXPECT_EQ(opened->window_title(), c.window_title) << c.file;
        EXPECT_EQ(opened->untitled_number(), 1u) << c.file;
        EXPECT_FALSE(opened->recovery_notice()) << c.file;
        if (c.imported) {
            EXPECT_FALSE(opened->path()) << c.file;
            EXPECT_EQ(opened->import_source(), path) << c.file;
            EXPECT_EQ(opened->suggested_file_name(), c.title + ".penloft") << c.file;
            // An import counts as changed before any edit, without comparing.
            EXPECT_TRUE(opened->is_modified(opened->stored().document, {})) << c.file;
            EXPECT_EQ(opened->comparison_count(), 0u) << c.file;
        } else {
            EXPECT_EQ(opened->path(), path) << c.file;
            EXPECT_FALSE(opened->import_source()) << c.file;
            EXPECT_EQ(opened->suggested_file_name(), c.file) << c.file;
            EXPECT_EQ(shown_text(opened->stored().document), shown_text(story)) << c.file;
            EXPECT_FALSE(opened->is_modified(opened->stored().document, {})) << c.file;
            // The count is read after a single is_modified call. The unchanged document costs one
            // comparison, where the import above answered without any, so another call placed
            // before this line could change the number.
            EXPECT_EQ(opened->comparison_count(), 1u) << c.file;
        }
    }
}

// These samples come from the data folder and nothing is written, so the temporary folder fixture
// is not needed. differs_from_start is true even for the record's own stored document, because an
// import has not yet been saved as a document; a new untitled record answers false to the same
// question.
TEST(OpenDocumentImports, DocxAndRtfOpenAsImportsTitledByTheirStem) {
    for (const std::string file : {"/docx/libreoffice.docx", "/rtf/libreoffice.rtf"}) {
        auto opened = OpenDocument::open(test_data + file);
        ASSERT_TRUE(opened.has_value()) << file << ": " << opened.error().message();
        EXPECT_EQ(opened->title(), "libreoffice") << file;
        EXPECT_FALSE(opened->path()) << file;
        EXPECT_TRUE(opened->differs_from_start(opened->stored().document)) << file;
    }
}

// The delimiter row has 501 cells, enough to make the Markdown reader report a wide table. The
// notice stays on the record after opening and goes once the save to wide.penloft succeeds. The
// plain file shows that importing alone raises no notice.
TEST_F(OpenDocumentFiles, AnImportKeepsItsReadersNoticesUntilSaved) {
    std::string wide = "|";
    for (int c = 0; c < 501; ++c)
        wide += "-|";
    auto opened = OpenDocument::open(write("wide.md", "a\n\n" + wide));
    ASSERT_TRUE(opened.has_value()) << opened.error().message();
    EXPECT_EQ(opened->import_notices(),
              std::vector<std::string>{std::string(core::markdown::wide_table_notice)});
    ASSERT_TRUE(opened
                    ->save(opened->stored().document, std::nullopt, nullptr,
                           folder_ / "wide.penloft", "test")
                    .has_value());
    EXPECT_TRUE(opened->import_notices().empty());

    auto plain = OpenDocument::open(write("plain.md", "a\n"));
    ASSERT_TRUE(plain.has_value());
    EXPECT_TRUE(plain->import_notices().empty());
}

TEST_F(OpenDocumentFiles, AnImportsSessionTakesItsDocumentAndTheRecordKeepsTheRootsId) {
    auto opened = OpenDocument::open(write("notes.md", "Words.\n\nMore words.\n")).value();
    // This copy must be made before load_session, which takes the document out of an import's
    // record. Afterwards the stored text is empty and there would be nothing left to compare the
    // session with.
    const core::Document imported = opened.stored().document;
    const std::string view_key = opened.view_key();
    const core::Session session = opened.load_session();
    EXPECT_EQ(session.document(), imported);
    EXPECT_EQ(shown_text(opened.stored().document), "");
    // The emptied record still carries the old root id, and the view key is derived from it. If
    // the root were replaced along with the text, the key would change as soon as the session
    // started.
    EXPECT_EQ(opened.stored().document.root.id(), imported.root.id());
    EXPECT_EQ(opened.view_key(), view_key);
    EXPECT_TRUE(opened.has_changes(session));
}

// A message is made of what failed, the file name without its folder, and the reason. "Could not
// read" covers files whose bytes never arrived, so gone.md fails there before any import starts.
// "Could not open" and "could not import" mean the bytes were read but not understood.
TEST_F(OpenDocumentFiles, FailuresNameTheFileAndSayWhy) {
    const fs::path not_a_document = write("x.penloft", "hello");
    // The expected reasons are asked from the storage reader and the system's error codes instead
    // of being spelled out, since the wording of system messages differs between platforms.
    const std::string storage_text =
        core::storage::read(vorn::as_bytes(std::string_view("hello"))).error().message();
    const std::string missing =
        std::make_error_code(std::errc::no_such_file_or_directory).message();
    const struct {
        fs::path path;
        std::string message;
    } cases[] = {
        {not_a_document, "could not open x.penloft: " + storage_text},
        {folder_ / "missing.penloft", "could not read missing.penloft: " + missing},
        {write("x.rtf", "caf\xe9\n"), "could not import x.rtf: not an RTF file"},
        {folder_ / "gone.md", "could not read gone.md: " + missing},
        {folder_, "could not read " + folder_.filename().string() + ": " +
                      std::make_error_code(std::errc::is_a_directory).message()},
    };
    for (const auto& c : cases) {
        const auto opened = OpenDocument::open(c.path);
        ASSERT_FALSE(opened.has_value()) << c.path;
        EXPECT_EQ(opened.error().message(), c.message) << c.path;
    }
}

// The number shows from 2 on, so 1 gives plain "Untitled". Title, base name, suggested file name
// and window title all follow from it. With no path and no import source, the untouched document
// does not differ from its start.
TEST(OpenDocumentNames, UntitledDocumentsAreNumberedAfterTheFirst) {
    const struct {
        uint64_t number;
        std::string title;
    } cases[] = {{1, "Untitled"}, {2, "Untitled 2"}, {3, "Untitled 3"}};
    for (const auto& c : cases) {
        OpenDocument untitled = OpenDocument::new_untitled(c.number);
        EXPECT_EQ(untitled.title(), c.title);
        EXPECT_EQ(untitled.base_name(), c.title);
        EXPECT_EQ(untitled.suggested_file_name(), c.title + ".penloft");
        EXPECT_EQ(untitled.window_title(), c.title + " — Penloft");
        EXPECT_FALSE(untitled.path());
        EXPECT_FALSE(untitled.recovery_notice());
        EXPECT_FALSE(untitled.differs_from_start(untitled.stored().document));
    }
    // An empty text in a sequence, with ids of its own.
    const core::Document a = OpenDocument::new_untitled(1).stored().document;
    const core::Document b = OpenDocument::new_untitled(1).stored().document;
    ASSERT_EQ(a.root.children()->size(), 1u);
    EXPECT_EQ(a.root.children()->front().get<core::TextNode>()->text.str(), "");
    EXPECT_NE(a.root.id(), b.root.id());
}

TEST_F(OpenDocumentFiles, ARestoredHistoryStartsTheFirstSessionAndTheBytesTheNext) {
    core::Session written =
        core::Session::from_document(fixture::document_from_paragraphs({"Kept"}));
    // Position 4 is the end of "Kept", so the empty range 4 to 4 makes this an insertion. The
    // snapshot below then holds a history with an edit in it, and it is written beside the
    // document that edit produced.
    ASSERT_TRUE(written.insert_text(4, 4, " words"));
    const vorn::Bytes snapshot = snapshot_of(written);
    const fs::path path = write("kept.penloft", binary_file_of(written.document(), snapshot));

    auto opened = OpenDocument::open(path);
    ASSERT_TRUE(opened.has_value());
    EXPECT_FALSE(opened->recovery());
    EXPECT_EQ(opened->engine_bytes(), snapshot);
    const core::Session first = opened->load_session();
    const core::Session second = opened->load_session();
    EXPECT_EQ(first.document(), written.document());
    EXPECT_EQ(second.document(), written.document());
    // Equal text alone could also come from a fresh history built from the document. Equal
    // frontiers show that the second session, loaded after the first took the restored engine
    // document, carries on the same history from the kept bytes.
    EXPECT_EQ(second.peer().doc().oplog_frontiers(), written.peer().doc().oplog_frontiers());
}

TEST_F(OpenDocumentFiles, AnotherWindowsRecordNamesTheSameDocumentAndLeavesTheRestoredOne) {
    core::Session written =
        core::Session::from_document(fixture::document_from_paragraphs({"Kept"}));
    ASSERT_TRUE(written.insert_text(4, 4, " words"));
    const vorn::Bytes snapshot = snapshot_of(written);
    const fs::path path = write("kept.penloft", binary_file_of(written.document(), snapshot));
    auto opened = OpenDocument::open(path);
    ASSERT_TRUE(opened.has_value());

    OpenDocument copy = opened->for_another_window();
    EXPECT_EQ(copy.path(), path);
    EXPECT_EQ(copy.window_title(), opened->window_title());
    EXPECT_EQ(copy.view_key(), opened->view_key());
    // Whether there is a history must agree between the two records before their step counts are
    // compared; if both lack one, the comparison is skipped.
    ASSERT_EQ(copy.history().has_value(), opened->history().has_value());
    if (copy.history()) {
        EXPECT_EQ(copy.history()->steps().size(), opened->history()->steps().size());
    }
    EXPECT_EQ(copy.engine_bytes(), snapshot);
    // Both compare against the same baseline.
    EXPECT_FALSE(copy.is_modified(written.document(), {}));
    // The restored engine document stays with the first record's first session.
    const core::Session first = opened->load_session();
    EXPECT_EQ(first.document(), written.document());

    struct Case {
        OpenDocument record;
        std::string window_title;
    };
    // A given name wins over the number: this record shows "Draft" in its window title yet still
    // carries the number 2. The loop checks that a record for another window takes over both.
    OpenDocument renamed = OpenDocument::new_untitled(2);
    ASSERT_TRUE(renamed.rename("Draft"));
    Case cases[] = {{OpenDocument::new_untitled(1), "Untitled — Penloft"},
                    {OpenDocument::new_untitled(3), "Untitled 3 — Penloft"},
                    {std::move(renamed), "Draft — Penloft"}};
    for (Case& c : cases) {
        const OpenDocument other = c.record.for_another_window();
        EXPECT_EQ(other.window_title(), c.window_title);
        EXPECT_EQ(other.untitled_number(), c.record.untitled_number());
        EXPECT_EQ(other.name(), c.record.name());
        EXPECT_FALSE(other.path());
    }
}

// The first file has no history, which is no fault, so it gets neither recovery nor notice. The
// second has bytes that are no engine export, the third a readable export of a different text.
// These two need separate recovery values and messages, but each of the three files opens with its
// saved text and without engine bytes.
TEST_F(OpenDocumentFiles, AHistoryThatCannotBeUsedLeavesTheTextAndANotice) {
    const core::Document text = fixture::document_from_paragraphs({"The saved text."});
    const core::Session other = core::Session::from_document(fixture::text_node("Other text."));
    const std::string_view junk = "not an engine export";
    const vorn::Bytes garbage(junk.begin(), junk.end());
    const struct {
        std::string file;
        std::optional<vorn::Bytes> snapshot;
        std::optional<core::storage::Recovery> recovery;
        std::optional<std::string> notice;
    } cases[] = {
        {"plain.penloft", std::nullopt, std::nullopt, std::nullopt},
        {"unreadable.penloft", garbage, core::storage::Recovery::EngineHistoryUnreadable,
         "this penloft's history could not be read; it opened from the text saved beside it; "
         "the damaged file is kept beside it as \u201cunreadable (damaged " +
             local_date_today() + ").penloft\u201d"},
        {"elsewhere.penloft", snapshot_of(other), core::storage::Recovery::EngineHistoryNotOfText,
         "this penloft's history is not of the text saved beside it; it opened from the text; "
         "the damaged file is kept beside it as \u201celsewhere (damaged " +
             local_date_today() + ").penloft\u201d"},
    };
    for (const auto& c : cases) {
        const auto snapshot =
            c.snapshot ? std::optional<vorn::ByteSpan>(*c.snapshot) : std::nullopt;
        auto opened = OpenDocument::open(write(c.file, binary_file_of(text, snapshot)));
        ASSERT_TRUE(opened.has_value()) << c.file;
        EXPECT_EQ(opened->recovery(), c.recovery) << c.file;
        EXPECT_EQ(opened->recovery_notice(), c.notice) << c.file;
        EXPECT_FALSE(opened->engine_bytes()) << c.file;
        // With no usable history the session has to be built from the saved text, so this holds
        // for the damaged files just as for the one that never had a history.
        EXPECT_EQ(opened->load_session().document(), text) << c.file;

        // A save puts the history the session made beside the text; the notice goes.
        core::Session session = opened->load_session();
        // The snapshot comes from the same session whose document is saved. History and text
        // therefore agree, and reopening finds the same engine bytes and needs no recovery,
        // although the save went over the file that had caused one.
        const vorn::Bytes saved = snapshot_of(session);
        ASSERT_TRUE(opened->save(session.document(), saved, nullptr, *opened->path(), "test"));
        EXPECT_FALSE(opened->recovery_notice()) << c.file;
        const auto reopened = OpenDocument::open(*opened->path());
        ASSERT_TRUE(reopened.has_value()) << c.file;
        EXPECT_FALSE(reopened->recovery()) << c.file;
        EXPECT_EQ(reopened->engine_bytes(), saved) << c.file;
    }
}

// The four cases save an untitled record, an import and an opened JSON document. The target
// decides the result: its path becomes the record's path, its ending selects JSON or binary, and
// its stem becomes the title. The import source and the chosen name are dropped.
TEST_F(OpenDocumentFiles, SavingMakesTheSavedDocumentTheBaselineAtItsPath) {
    const struct {
        std::string start;
        std::string target;
        std::string title;
    } cases[] = {
        {"", "Draft.penloft", "Draft"},
        {"", "Draft.penloft.json", "Draft"},
        {"notes.md", "notes.penloft", "notes"},
        {"story.penloft.json", "story.penloft", "story"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.start + " to " + c.target);
        std::optional<OpenDocument> opened;
        if (c.start.empty()) {
            opened = OpenDocument::new_untitled(2);
        } else {
            const std::string bytes =
                c.start.ends_with(".md") ? "Words.\n" : json_file_of(fixture::text_node("Words."));
            opened = OpenDocument::open(write(c.start, bytes)).value();
        }
        // Naming the record first gives the save something to clear. Without it, the checks below
        // for an empty name and a title taken from the target would say nothing about renamed
        // documents.
        ASSERT_TRUE(opened->rename("Named first"));
        core::Session session = opened->load_session();
        ASSERT_TRUE(session.insert_text(0, 0, "More "));
        const vorn::Bytes bytes = snapshot_of(session);
        const fs::path target = folder_ / c.target;
        ASSERT_TRUE(opened->save(session.document(), bytes, nullptr, target, "test"));

        EXPECT_EQ(opened->path(), target);
        EXPECT_FALSE(opened->import_source());
        EXPECT_FALSE(opened->name());
        EXPECT_EQ(opened->title(), c.title);
        EXPECT_EQ(opened->engine_bytes(), bytes);
        // The session was edited after loading, so this is false only because the save made that
        // edited document and its frontiers the new baseline.
        EXPECT_FALSE(
            opened->is_modified(session.document(), session.peer().doc().state_frontiers()));
        auto reopened = OpenDocument::open(target);
        ASSERT_TRUE(reopened.has_value()) << reopened.error().message();
        // The JSON file names its nodes afresh when read; the binary file keeps them.
        const bool same_ids = !c.target.ends_with(".json");
        // Document equality takes in the node ids, so a JSON target is expected to compare unequal
        // here even though its text matches. That is why the two lines below compare shown text
        // instead.
        EXPECT_EQ(reopened->stored().document == session.document(), same_ids);
        EXPECT_EQ(shown_text(reopened->stored().document), shown_text(session.document()));
        EXPECT_EQ(shown_text(reopened->load_session().document()), shown_text(session.document()));
        fs::remove(target);
    }
}

TEST_F(OpenDocumentFiles, ACommentNoTextAnchorsIsNoChangeAndIsSavedBack) {
    // Comment c1 is anchored to characters 0 to 5 of t1, while c2 is listed but no text refers to
    // it. On reading, c1 goes into the document's comments and c2 into the record's
    // unanchored_comments.
    const std::string json = R"({"format": "penloft", "version": 1,
        "structure": {"type": "text", "id": "t1", "content": "Words.",
                      "comments": [{"id": "c1", "start": 0, "end": 5}]},
        "comments": {
          "c1": {"author": {"name": "Ann", "kind": "person"}, "at": "2024-01-01T00:00:00Z", "body": "Anchored"},
          "c2": {"author": {"name": "Ann", "kind": "person"}, "at": "2024-01-01T00:00:00Z", "body": "Loose end"}}})";
    for (const std::string target : {"again.penloft.json", "again.penloft"}) {
        SCOPED_TRACE(target);
        auto opened = OpenDocument::open(write("loose.penloft.json", json)).value();
        core::Session session = opened.load_session();
        EXPECT_FALSE(
            opened.is_modified(session.document(), session.peer().doc().state_frontiers()));
        // Just the session's document and history are handed over, and neither holds c2. The save
        // has to add it from the record's own unanchored comments, or it would be lost from the
        // file. The loop checks this for both JSON and binary.
        ASSERT_TRUE(opened.save(session.document(), snapshot_of(session), nullptr, folder_ / target,
                                "test"));
        const auto reopened = OpenDocument::open(folder_ / target);
        ASSERT_TRUE(reopened.has_value()) << reopened.error().message();
        EXPECT_FALSE(reopened->recovery());
        const auto& kept = reopened->stored().unanchored_comments;
        ASSERT_EQ(kept.size(), 1u);
        EXPECT_EQ(kept.begin()->second.body, "Loose end");
        ASSERT_EQ(reopened->stored().document.comments.size(), 1u);
        EXPECT_EQ(reopened->stored().document.comments.begin()->second.body, "Anchored");
    }
}

// The folder "no" does not exist, so writing fails with an Io error. The record must then stay an
// import: the source is kept, no path is set, and the title still comes from notes.md and not from
// the failed target.
TEST_F(OpenDocumentFiles, AFailedSaveChangesNothing) {
    auto opened = OpenDocument::open(write("notes.md", "Words.\n")).value();
    core::Session session = opened.load_session();
    // Taken after load_session, which has already emptied the import's stored document. A copy
    // made before that call would differ from the record even when the save changed nothing.
    const core::Document before = opened.stored().document;
    ASSERT_TRUE(session.insert_text(0, 0, "More "));
    const auto saved =
        opened.save(session.document(), std::nullopt, nullptr, folder_ / "no" / "x.penloft", "t");
    ASSERT_FALSE(saved.has_value());
    EXPECT_EQ(saved.error().message(),
              "could not save x.penloft: " + saved.error().error.message());
    EXPECT_TRUE(saved.error().error.get<core::StorageError::Io>());
    EXPECT_EQ(opened.import_source(), folder_ / "notes.md");
    EXPECT_FALSE(opened.path());
    EXPECT_EQ(opened.stored().document, before);
    EXPECT_EQ(opened.title(), "notes");
}

// A root id that is a ULID identifies the document wherever its file lies, so it is preferred as
// the key. The id "root" in the second file is not one, which leaves the path. An untitled
// document has no path, and its generated root id serves.
TEST_F(OpenDocumentFiles, TheViewKeyIsTheRootUlidElseThePath) {
    const core::Document story = fixture::text_node("Words.");
    const auto by_ulid = OpenDocument::open(write("a.penloft.json", json_file_of(story))).value();
    EXPECT_EQ(by_ulid.view_key(), story.root.id().to_string());

    const std::string named_root =
        R"({"format": "penloft", "version": 1, "structure": {"type": "seq", "id": "root",
            "children": [{"type": "text", "id": "t1", "content": "Hi"}]}})";
    const fs::path path = write("b.penloft.json", named_root);
    const auto opened = OpenDocument::open(path);
    ASSERT_TRUE(opened.has_value()) << opened.error().message();
    EXPECT_EQ(opened->view_key(), path.string());

    const OpenDocument untitled = OpenDocument::new_untitled(1);
    EXPECT_EQ(untitled.view_key(), untitled.stored().document.root.id().to_string());
}

}  // namespace
}  // namespace penloft::shared::document
