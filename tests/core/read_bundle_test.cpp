/*
 * Builds zip archives in memory and checks how read_bundle treats them: which entries it takes,
 * which contents it refuses and with what text, and how far an entry may expand. Most tests pass a
 * list of entries through zip_of and inspect the result or its error. One goes further and sends a
 * bundle with a real engine snapshot through storage::read and storage::restore, and the last runs
 * files kept on disk through read_bundle.
 */
#include "penloft/core/storage/read_bundle.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>
#include <zip.h>

#include "doc_builders.h"
#include "doc_shape.h"
#include "json_file_support.h"
#include "penloft/core/format/json_file_writer.h"
#include "penloft/core/history/assembly.h"
#include "penloft/core/model/peer.h"
#include "penloft/core/storage/read.h"
#include "penloft/core/storage/restore.h"
#include "vorn/doc/export.h"
#include "tests/data_folder.h"

namespace penloft::core {
namespace PENLOFT_FILE_LOCAL {

using namespace test;
using storage::BundleContents;
using storage::read_bundle;

struct Entry {
    std::string name;
    std::string data;
    // A stored entry is not compressed, so its size in the archive equals its expanded size and
    // its ratio is 1.
    bool stored = false;
};

// The archive's bytes, as the zip library writes them.
vorn::Bytes zip_of(const std::vector<Entry>& entries) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    // Takes a second reference to the buffer, because zip_close releases the archive's own one and
    // the bytes are read back after that. The zip_source_free below gives this reference up.
    zip_source_keep(buffer);
    zip_t* archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
    EXPECT_NE(archive, nullptr) << zip_error_strerror(&error);
    for (const Entry& entry : entries) {
        // The final 0 leaves the data owned by the entry. The library reads it only when the
        // archive is closed, so the entries must live until then, as the caller's list does.
        zip_source_t* data = zip_source_buffer(archive, entry.data.data(), entry.data.size(), 0);
        const zip_int64_t index = zip_file_add(archive, entry.name.c_str(), data, 0);
        EXPECT_GE(index, 0) << zip_strerror(archive);
        zip_set_file_compression(archive, static_cast<zip_uint64_t>(index),
                                 entry.stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 0);
    }
    // Compression and writing happen here; before this call the buffer holds no archive to read.
    EXPECT_EQ(zip_close(archive), 0);
    zip_stat_t stat;
    zip_source_stat(buffer, &stat);
    vorn::Bytes bytes(stat.size);
    zip_source_open(buffer);
    EXPECT_EQ(zip_source_read(buffer, bytes.data(), bytes.size()),
              static_cast<zip_int64_t>(bytes.size()));
    zip_source_close(buffer);
    zip_source_free(buffer);
    zip_error_fini(&error);
    return bytes;
}

// The uncompressed size of every entry set to `size`, in its local header and in the
// central directory, as a forger would.
void declare_size(vorn::Bytes& archive, uint32_t size) {
    // Writes four bytes, lowest first, as zip fields are laid out: 100 becomes 64 00 00 00 in
    // hexadecimal.
    const auto put = [&](size_t at) {
        for (size_t i = 0; i < 4; ++i)
            archive[at + i] = static_cast<uint8_t>(size >> (8 * i));
    };
    for (size_t i = 0; i + 4 <= archive.size(); ++i) {
        // The top byte is widened to unsigned before the shift, since 24 places could push a set
        // bit into the sign of an int.
        const uint32_t signature = archive[i] | archive[i + 1] << 8 | archive[i + 2] << 16 |
                                   static_cast<uint32_t>(archive[i + 3]) << 24;
        // The uncompressed size lies 22 bytes into a local header and 24 into a central directory
        // record, which has one more two-byte field ahead of it.
        if (signature == 0x04034b50) put(i + 22);
        if (signature == 0x02014b50) put(i + 24);
    }
}

const std::string document = json_file(R"({"type": "text", "id": "t1", "content": "abc"})");
// Not a real engine document: read_bundle hands the snapshot's bytes on without opening them, so
// any text will do where only the container is tested.
const std::string snapshot = "engine bytes";

std::string history_with_step() {
    return R"({"steps": [{"id": "01HQ5Z0000AAAAAAAAAAAAAAAA", "path": "01HQ5Z0000BBBBBBBBBBBBBBBB",)"
           R"( "version": [], "at": "2024-03-01T10:00:00Z", "kind": "typing"}]})";
}

// A successful read gives a fixed text, so a case that should have been refused fails with a
// readable comparison instead of reaching for a missing error.
std::string message_of(const std::expected<BundleContents, StorageError>& read) {
    return read ? std::string("(read)") : read.error().message();
}

TEST(ReadBundle, TheDocumentIsRequiredAndTheHistoryReadOnlyBesideASnapshot) {
    struct Case {
        std::string name;
        std::vector<Entry> entries;
        bool snapshot;
        bool history;
        // Set when a history beside a snapshot is not valid JSON. The bundle still opens, with its
        // document and snapshot but no history.
        bool history_unreadable;
    };
    // The order of entries plays no part, as the case with all three puts the document last. The
    // stray notes.txt holds a byte that is not UTF-8, which shows that the contents of ignored
    // entries are not checked.
    const Case cases[] = {
        {"the document only", {{"penloft.json", document}}, false, false, false},
        {"a history without a snapshot is not read",
         {{"penloft.json", document}, {"checkpoints.json", "not json"}},
         false,
         false,
         false},
        {"a snapshot without a history",
         {{"penloft.json", document}, {"snapshot.vorn", snapshot}},
         true,
         false,
         false},
        {"all three",
         {{"checkpoints.json", history_with_step()},
          {"snapshot.vorn", snapshot, true},
          {"penloft.json", document}},
         true,
         true,
         false},
        {"a history that does not read",
         {{"penloft.json", document}, {"snapshot.vorn", snapshot}, {"checkpoints.json", "{"}},
         true,
         false,
         true},
        {"names are matched exactly; others are ignored",
         {{"penloft.json", document},
          {"Snapshot.vorn", snapshot},
          {"old/snapshot.vorn", snapshot},
          {"notes.txt", "\xFF"}},
         false,
         false,
         false},
    };
    for (const Case& c : cases) {
        const auto read = read_bundle(zip_of(c.entries));
        ASSERT_TRUE(read) << c.name << ": " << message_of(read);
        // Both sides are written out as JSON, which compares the files through one text instead of
        // field by field.
        EXPECT_EQ(file::write_json(read->file), file::write_json(read_ok(document))) << c.name;
        EXPECT_EQ(read->snapshot.has_value(), c.snapshot) << c.name;
        if (c.snapshot) {
            EXPECT_EQ(*read->snapshot, vorn::Bytes(snapshot.begin(), snapshot.end())) << c.name;
        }
        EXPECT_EQ(read->history.has_value(), c.history) << c.name;
        EXPECT_EQ(read->history_unreadable, c.history_unreadable) << c.name;
    }
}

TEST(ReadBundle, RefusalsCarryTheirTexts) {
    // Taken from the standard library at run time, because the wording of this error differs
    // between platforms.
    const std::string not_utf8 = std::make_error_code(std::errc::illegal_byte_sequence).message();
    struct Case {
        std::string name;
        vorn::Bytes content;
        std::string message;
    };
    // A history that is not UTF-8 refuses the whole bundle, unlike one that is merely broken JSON,
    // which only sets history_unreadable. The old-style history has stray text after its object
    // and still gets the message about its age, so that answer does not depend on the whole entry
    // being valid JSON.
    const Case cases[] = {
        {"not a zip", vorn::Bytes{'P', 'K', 3, 4, 0, 0},
         "could not read the container: Not a zip archive"},
        {"no document", zip_of({{"snapshot.vorn", snapshot}, {"Penloft.json", document}}),
         "not a penloft bundle: no penloft.json in it"},
        {"a document in a folder", zip_of({{"bundle/penloft.json", document}}),
         "not a penloft bundle: no penloft.json in it"},
        {"a document that is no UTF-8", zip_of({{"penloft.json", "{\"\xC3\"}"}}), not_utf8},
        {"a document that is no JSON", zip_of({{"penloft.json", "{"}}),
         "JSON error: unexpected end of input; expected string literal at line 1 column 2"},
        {"a history that is no UTF-8",
         zip_of({{"penloft.json", document},
                 {"snapshot.vorn", snapshot},
                 {"checkpoints.json", "\xFF"}}),
         not_utf8},
        {"old-style checkpoints without steps",
         zip_of({{"penloft.json", document},
                 {"snapshot.vorn", snapshot},
                 {"checkpoints.json", R"({"checkpoints": [{"name": "draft"}]} trailing)"}}),
         "this penloft's history was written before decision 009: " +
             std::string(LegacyCheckpoints::text)},
    };
    for (const Case& c : cases) {
        const auto read = read_bundle(c.content);
        EXPECT_EQ(message_of(read), c.message) << c.name;
    }
}

TEST(ReadBundle, AConfigurationThatNamesNoTakeOfItsAltIsRefused) {
    // The alt's only take is "t", while the configuration picks "gone" for it.
    const std::string alt = json_file(
        R"({"type": "alt", "id": "a", "children": [{"type": "text", "id": "t", "content": ""}]})",
        R"("configuration": {"a": "gone"}, )");
    const auto read = read_bundle(zip_of({{"penloft.json", alt}}));
    ASSERT_FALSE(read);
    ASSERT_TRUE(read.error().get<StorageError::InvalidConfiguration>());
    // Only the start of the message is compared; the kind of error was established just above.
    EXPECT_TRUE(
        read.error().message().starts_with("not a valid penloft: Invalid configuration: alt "));
}

TEST(ReadBundle, EntriesExpandNoFurtherThanTheirCaps) {
    const auto too_large = StorageError(std::make_error_code(std::errc::file_too_large));
    // Small limits let the exact boundary be tested with a few kilobytes; the reads of the larger
    // archive below use the default ones.
    const storage::ZipEntryLimits small{
        .max_bytes = 4096, .max_ratio = 100, .ratio_free_bytes = 1024};
    const auto bundle_with_snapshot = [&](std::string bytes, bool stored) {
        return zip_of({{"penloft.json", document}, {"snapshot.vorn", std::move(bytes), stored}});
    };

    // Stored entries have a ratio of 1, so only max_bytes can refuse them: 4096 bytes pass and
    // 4097 do not.
    const auto at_the_cap = read_bundle(bundle_with_snapshot(std::string(4096, 'x'), true), small);
    ASSERT_TRUE(at_the_cap) << message_of(at_the_cap);
    EXPECT_EQ(at_the_cap->snapshot->size(), 4096u);
    EXPECT_EQ(read_bundle(bundle_with_snapshot(std::string(4097, 'x'), true), small).error(),
              too_large);

    // Four megabytes of spaces deflate to a few kilobytes: far past any text's ratio.
    vorn::Bytes bomb = zip_of({{"penloft.json", std::string(size_t{4} << 20, ' ')}});
    EXPECT_EQ(read_bundle(bomb).error(), too_large);
    // Declared small, the entry is still read in pieces and stopped at the cap.
    declare_size(bomb, 100);
    EXPECT_EQ(read_bundle(bomb).error(), too_large);
}

// Opening finds a bundle by its content and restores its engine document under the ids the
// engine gave, keeping the id texts of its "penloft.json".
TEST(ReadBundle, ABundleOpensWithItsEngineDocument) {
    const Document written = test::document(seq(1, {para(2), text(3, "kept words")}));
    // The peer is made from the same document that goes into the JSON, so snapshot and
    // "penloft.json" agree and restoring has nothing to recover.
    const Peer peer = Peer::from_document(written, 7).value();
    const vorn::Bytes engine = vorn::export_(peer.doc(), vorn::ExportMode::snapshot()).value();
    const std::string json = file::write_json(file::Loaded{written, {}, {}, std::nullopt});
    const vorn::Bytes bundle = zip_of(
        {{"penloft.json", json}, {"snapshot.vorn", std::string(engine.begin(), engine.end())}});

    // The call gets bare bytes and no hint of their format, so the source checked below must come
    // from the content itself.
    auto loaded = storage::read(bundle);
    ASSERT_TRUE(loaded) << loaded.error().message();
    EXPECT_EQ(loaded->source, storage::Source::Bundle);
    // The loaded value is moved away here, so anything to be checked on it has to come before.
    const storage::Restored restored = storage::restore(std::move(*loaded));
    ASSERT_TRUE(restored.peer);
    EXPECT_FALSE(restored.recovery);
    EXPECT_EQ(shape(restored.file.document), shape(written));
    // The ids given to the builders survive the round trip: 1 is the top node and 3 the text.
    EXPECT_EQ(restored.file.document.root.id(), id(1));
    EXPECT_TRUE(restored.file.ids.knows(id(3)));
}

// Kept under tests/data/fuzz/bundle/: seeds open with their history, finds are refused or open.
TEST(ReadBundle, FuzzerInputsOpenOrAreRefused) {
    const std::filesystem::path inputs =
        test_data_folder() / "fuzz" / "bundle";
    // A missing folder makes the iterator throw, so the test fails rather than passing without
    // having read anything.
    for (const auto& entry : std::filesystem::directory_iterator(inputs)) {
        std::ifstream in(entry.path(), std::ios::binary);
        const vorn::Bytes content{std::istreambuf_iterator<char>(in), {}};
        const auto read = read_bundle(content);
        // Only seeds have a required outcome. For other inputs the check is that read_bundle
        // returns at all, with contents or an error, instead of crashing or throwing.
        if (entry.path().filename().string().starts_with("seed-")) {
            ASSERT_TRUE(read) << entry.path() << ": " << message_of(read);
            EXPECT_TRUE(read->history) << entry.path();
        }
    }
}

}  // namespace
}  // namespace penloft::core
