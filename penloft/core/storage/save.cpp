#include "penloft/core/storage/save.h"

#include "penloft/core/format/file.h"
#include "penloft/core/format/json_file_writer.h"
#include "penloft/core/storage/write_replacing.h"
#include "vorn/doc/export.h"

namespace penloft::core::storage {

namespace {

std::expected<vorn::Bytes, StorageError> binary_file(const file::Loaded& file,
                                                     const vorn::VornDoc* engine,
                                                     const History* history,
                                                     std::string_view writer) {
    std::optional<vorn::Bytes> snapshot;
    if (engine) {
        auto exported = vorn::export_(*engine, vorn::ExportMode::snapshot());
        if (!exported) return std::unexpected(StorageError::Export{exported.error().message()});
        snapshot = std::move(*exported);
    }
    auto bytes = format::write(file.document, writer,
                               snapshot ? std::optional<vorn::ByteSpan>(*snapshot) : std::nullopt,
                               history);
    if (!bytes) return std::unexpected(StorageError::TooLarge{});
    return std::move(*bytes);
}

}  // namespace

bool names_json_file(const std::filesystem::path& path) {
    const std::string name = path.filename().string();
    return vorn::is_utf8(vorn::as_bytes(name)) && name.ends_with(".penloft.json");
}

std::expected<void, StorageError> save(const std::filesystem::path& path,
                                       const file::Loaded& file, const vorn::VornDoc* engine,
                                       const History* history, std::string_view writer) {
    std::expected<void, std::error_code> written;
    if (names_json_file(path)) {
        if (!file::fits_json(file)) return std::unexpected(StorageError::TooDeepForJson{});
        written = write_replacing(path, vorn::as_bytes(file::write_json(file)));
    } else {
        auto bytes = binary_file(file, engine, history, writer);
        if (!bytes) return std::unexpected(std::move(bytes.error()));
        written = write_replacing(path, *bytes);
    }
    if (!written) return std::unexpected(StorageError::Io{written.error()});
    return {};
}

}  // namespace penloft::core::storage
