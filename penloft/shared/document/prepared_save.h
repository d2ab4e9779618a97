// A save taken apart so that its writing may run off the main thread: OpenDocument::prepare_save
// takes what the file will hold (main thread), write_prepared encodes and writes it (any
// thread), and OpenDocument::commit_save makes it the record's new baseline (main thread).
// Plain value.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "penloft/core/format/loaded.h"
#include "penloft/core/history/history.h"
#include "penloft/core/storage/document_lock.h"
#include "penloft/shared/document/errors.h"
#include "vorn/common/bytes.h"

namespace penloft::shared::document {

struct PreparedSave {
    std::filesystem::path path;
    core::file::Loaded content;
    std::optional<vorn::Bytes> engine_bytes;
    std::optional<core::History> history;
    // The lock on `path` the record holds once the save is committed.
    std::shared_ptr<core::storage::DocumentLock> lock;
    std::string writer;
    // The revision of the session whose document `content` holds, when it came from one: once
    // committed, that session's later edits alone tell whether it still differs from the file.
    std::optional<uint64_t> session_revision;
};

// Encodes `save` and replaces its file whole; on failure the file keeps its old bytes.
[[nodiscard]] std::expected<void, SaveError> write_prepared(const PreparedSave& save);

}  // namespace penloft::shared::document
