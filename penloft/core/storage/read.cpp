/*
 * Turns a document file's bytes into one Loaded, whichever kind of file they are. read_any picks
 * the reader from the first bytes, and each reader checks the take configuration against the tree
 * before it hands a document out. read then sets apart what has no anchor, for all kinds in one
 * place; a caller that goes straight to read_binary does not get that step.
 */
#include "penloft/core/storage/read.h"

#include <algorithm>
#include <array>

#include "penloft/core/format/file.h"
#include "penloft/core/format/json_file_reader.h"
#include "penloft/core/history/versions_numbering.h"
#include "penloft/core/storage/read_bundle.h"
#include "vorn/common/overloaded.h"
#include "vorn/common/result.h"

namespace penloft::core::storage {

namespace {

constexpr std::array<uint8_t, 4> zip_signature = {0x50, 0x4B, 0x03, 0x04};

template <size_t N>
bool starts_with(vorn::ByteSpan content, const std::array<uint8_t, N>& prefix) {
    // The size test must come first: std::equal reads N bytes of the content without looking for
    // its end. Three bytes against a four-byte prefix answer false here.
    return content.size() >= N && std::equal(prefix.begin(), prefix.end(), content.begin());
}

std::expected<Loaded, StorageError> read_json(vorn::ByteSpan content) {
    // Bytes that are no UTF-8 are refused as not being a document file before the JSON reader sees
    // them as text.
    if (!vorn::is_utf8(content)) return std::unexpected(JsonFileError(JsonFileError::NotAFile{}));
    auto file = file::read_json(vorn::as_text(content));
    if (!file) return std::unexpected(std::move(file.error()));
    TRY(check_configuration(file->document));
    return Loaded{std::move(*file), std::nullopt, std::nullopt, false, std::nullopt, Source::Json};
}

}  // namespace

std::expected<void, StorageError> check_configuration(const Document& document) {
    auto valid = versions::validate_configuration(document.root, document.configuration);
    if (!valid)
        return std::unexpected(StorageError::InvalidConfiguration{std::move(valid.error())});
    return {};
}

std::expected<Loaded, StorageError> read_binary(vorn::ByteSpan content) {
    auto contents = format::read(content);
    if (!contents) return std::unexpected(StorageError(std::move(contents.error())));
    // Checked while the contents still own the document, which is moved out just below.
    TRY(check_configuration(contents->document));
    Loaded loaded{file::Loaded{std::move(contents->document), {}, {}, std::nullopt},
                  std::nullopt,
                  std::nullopt,
                  contents->history_unreadable,
                  std::nullopt,
                  Source::Binary};
    // The steps name versions of the engine history, so they go only where it goes.
    std::visit(vorn::Overloaded{
                   [](std::monostate) {},
                   [&](format::EngineHistoryUnreadable) {
                       // The history is left behind here even if its steps were read, since they
                       // would refer to an engine history that is not there.
                       loaded.recovery = Recovery::EngineHistoryUnreadable;
                   },
                   [&](format::EngineHistory& engine) {
                       loaded.snapshot = std::move(engine.snapshot);
                       loaded.history = std::move(contents->history);
                   },
               },
               contents->engine_history);
    // The engine history is there but its steps are not, so the detached version in the head, if
    // it names one, is passed on to tell where the document stood.
    if (loaded.snapshot && !loaded.history && contents->head.detached_version)
        loaded.saved_version = vorn::Frontiers::from_ids(*contents->head.detached_version);
    loaded.ends_early = contents->ends_early;
    return loaded;
}

namespace {

std::expected<Loaded, StorageError> read_any(vorn::ByteSpan content) {
    // JSON has no signature and comes last, so a file of some unrelated kind ends up there and is
    // refused by that reader.
    if (starts_with(content, format::magic)) return read_binary(content);
    if (starts_with(content, zip_signature)) {
        auto bundle = read_bundle(content);
        if (!bundle) return std::unexpected(std::move(bundle).error());
        // read_bundle has already checked the configuration, so it is not checked again here. A
        // bundle has no saved version to pass on.
        return Loaded{std::move(bundle->file),
                      std::move(bundle->history),
                      std::move(bundle->snapshot),
                      bundle->history_unreadable,
                      std::nullopt,
                      Source::Bundle};
    }
    return read_json(content);
}

}  // namespace

std::expected<Loaded, StorageError> read(vorn::ByteSpan content) {
    auto loaded = read_any(content);
    // The engine document the file opens into cannot hold them.
    if (loaded) file::set_apart_unanchored(loaded->file);
    return loaded;
}

}  // namespace penloft::core::storage
