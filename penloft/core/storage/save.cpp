/*
 * Picks one of two file forms by the file name alone, encodes the document wholly in memory, and
 * hands the bytes to write_replacing. The overload that takes an engine exports a snapshot where
 * the form can hold one, then calls the overload that takes bytes, so both share one encoding
 * step. A failed export, a tree too deep or a part too large is found before the target is
 * touched.
 */
#include "penloft/core/storage/save.h"

#include "penloft/core/format/file.h"
#include "penloft/core/format/json_file_writer.h"
#include "penloft/core/storage/write_replacing.h"
#include "vorn/doc/export.h"

namespace penloft::core::storage {

bool names_json_file(const std::filesystem::path& path) {
    const std::string name = path.filename().string();
    return vorn::is_utf8(vorn::as_bytes(name)) && name.ends_with(".penloft.json");
}

std::expected<vorn::Bytes, StorageError> export_snapshot(const vorn::VornDoc& engine) {
    auto exported = vorn::export_(engine, vorn::ExportMode::snapshot());
    if (!exported) return std::unexpected(StorageError::Export{exported.error().message()});
    return std::move(*exported);
}

std::expected<void, StorageError> save(const std::filesystem::path& path, const file::Loaded& file,
                                       const vorn::VornDoc* engine, const History* history,
                                       std::string_view writer) {
    // The JSON file keeps no engine history, so there is nothing to export for it.
    if (!engine || names_json_file(path)) return save(path, file, std::nullopt, history, writer);
    // This local owns the bytes the span below views, so it has to live until the inner save
    // returns.
    auto snapshot = export_snapshot(*engine);
    if (!snapshot) return std::unexpected(std::move(snapshot.error()));
    return save(path, file, vorn::ByteSpan(*snapshot), history, writer);
}

std::expected<void, StorageError> save(const std::filesystem::path& path, const file::Loaded& file,
                                       std::optional<vorn::ByteSpan> snapshot,
                                       const History* history, std::string_view writer) {
    std::expected<void, std::error_code> written;
    if (names_json_file(path)) {
        if (!file::fits_json(file)) return std::unexpected(StorageError::TooDeepForJson{});
        written = write_replacing(path, vorn::as_bytes(file::write_json(file)));
    } else {
        // The document is copied just when there are unanchored comments to put into its list;
        // `file` itself stays unchanged.
        std::optional<Document> with_unanchored;
        if (!file.unanchored_comments.empty()) {
            with_unanchored = file.document;
            with_unanchored->comments = file::all_comments(file);
        }
        const Document& document = with_unanchored ? *with_unanchored : file.document;
        auto bytes = format::write(document, writer, snapshot, history);
        if (!bytes) return std::unexpected(StorageError::TooLarge{});
        written = write_replacing(path, *bytes);
    }
    // Io does not prove the old file is still there: write_replacing also reports a folder sync
    // that failed after the rename.
    if (!written) return std::unexpected(StorageError::Io{written.error()});
    return {};
}

}  // namespace penloft::core::storage
