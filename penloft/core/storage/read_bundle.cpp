/*
 * Unpacks a zip bundle in order of need: the document, then the engine snapshot, then the history.
 * A lookup has two layers, an error when it fails and an empty optional when the entry is absent,
 * and the two are treated differently for each entry. The document is required; without a snapshot
 * the reading ends early and the history is not looked at. Of the failures after that, a history
 * that is proper text but does not parse merely sets a flag, unless it is of the old checkpoint
 * style.
 */
#include "penloft/core/storage/read_bundle.h"

#include <string_view>

#include "penloft/core/format/json_file_reader.h"
#include "penloft/core/format/legacy_history.h"
#include "penloft/core/storage/read.h"

namespace penloft::core::storage {
namespace {

constexpr std::string_view snapshot_entry = "snapshot.vorn";
constexpr std::string_view history_entry = "checkpoints.json";

// Text that is no UTF-8 is reported in the same form as an entry that fails to read, so the
// callers handle one kind of failure.
std::expected<vorn::Bytes, StorageError> read_text(const ZipReader& zip, uint64_t entry,
                                                   const ZipEntryLimits& limits) {
    auto bytes = zip.read(entry, limits);
    if (!bytes) return std::unexpected(StorageError(bytes.error()));
    if (!vorn::is_utf8(*bytes))
        return std::unexpected(
            StorageError(std::make_error_code(std::errc::illegal_byte_sequence)));
    return std::move(*bytes);
}

// The view borrows the bytes. Callers keep them in a named local until the parsing is done.
std::string_view as_text(const vorn::Bytes& bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace

std::expected<BundleContents, StorageError> read_bundle(vorn::ByteSpan content) {
    return read_bundle(content, ZipEntryLimits{});
}

std::expected<BundleContents, StorageError> read_bundle(vorn::ByteSpan content,
                                                        const ZipEntryLimits& limits) {
    auto zip = ZipReader::open(content);
    if (!zip) return std::unexpected(StorageError::Container{std::move(zip).error()});

    const auto document = zip->find(StorageError::bundle_document);
    if (!document) return std::unexpected(StorageError::Container{document.error()});
    if (!*document) return std::unexpected(StorageError::NotABundle{});
    const vorn::Bytes document_text = TRY(read_text(*zip, **document, limits));
    auto loaded = file::read_json(as_text(document_text));
    if (!loaded) return std::unexpected(StorageError(std::move(loaded).error()));
    // Done before the other entries are touched, so a bundle with a bad configuration fails
    // without its snapshot being expanded.
    TRY(check_configuration(loaded->document));
    BundleContents contents{std::move(*loaded), std::nullopt, std::nullopt, false};

    const auto snapshot = zip->find(snapshot_entry);
    if (!snapshot) return std::unexpected(StorageError::Container{snapshot.error()});
    // Steps name versions of the engine history, so without a snapshot the history entry would be
    // of no use.
    if (!*snapshot) return contents;
    // Read raw, without the UTF-8 test, because the snapshot is binary.
    auto snapshot_bytes = zip->read(**snapshot, limits);
    if (!snapshot_bytes) return std::unexpected(StorageError(snapshot_bytes.error()));
    contents.snapshot = std::move(*snapshot_bytes);

    // A history that cannot even be looked up is as good as none.
    const auto history = zip->find(history_entry);
    if (!history || !*history) return contents;
    const vorn::Bytes history_text = TRY(read_text(*zip, **history, limits));
    auto read = file::read_legacy_history(as_text(history_text));
    if (read) {
        // Old-style checkpoints refuse the whole bundle; other parse errors let it open without
        // its history.
        contents.history = std::move(*read);
    } else if (read.error().get<LegacyCheckpoints>()) {
        return std::unexpected(StorageError::BeforeDecision009{read.error().message()});
    } else {
        contents.history_unreadable = true;
    }
    return contents;
}

}  // namespace penloft::core::storage
