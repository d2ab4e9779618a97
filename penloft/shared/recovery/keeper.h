// RecoveryKeeper: one window's recovery journal (core/storage/recovery_journal.h). While the
// window's document has changes not saved, every change of its engine document is appended as
// it is made, costing what the change costs and not what the document does; its history is
// added and the whole made durable once per pause. A save that leaves nothing unsaved, a clean
// close and Delete drop it. Main thread of its window.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "penloft/core/history/history.h"
#include "penloft/core/storage/journal_file.h"
#include "penloft/core/storage/recovery_journal.h"
#include "vorn/common/version.h"
#include "vorn/doc/vorn_doc.h"

namespace penloft::shared::recovery {

// Where a run keeps its recovery journals: "recovery" in its data folder.
std::filesystem::path journal_folder(const std::filesystem::path& data_folder);

// Why a journal could not be kept: the system's error on `path` (the journal or its folder),
// or the engine's changes could not be written out (no error).
struct KeepError {
    std::filesystem::path path;
    std::optional<std::error_code> error;
    std::string message() const;
};

class RecoveryKeeper {
public:
    // Keeps journals in `folder`; none keeps nothing.
    explicit RecoveryKeeper(std::optional<std::filesystem::path> folder)
        : folder_(std::move(folder)) {}

    // The engine history the document's file holds (at opening and after each save), which a
    // journal begun from now on builds on; empty when the file holds none.
    void set_base(vorn::VersionVector base) { base_ = std::move(base); }
    const vorn::VersionVector& base() const { return base_; }

    // Appends what `engine` holds beyond the journal, beginning the journal when there is none,
    // and `origin` (its base set here) when it changed.
    [[nodiscard]] std::expected<void, KeepError> keep(core::storage::JournalOrigin origin,
                                                      const vorn::VornDoc& engine);
    // Adds the history when it changed and makes the journal durable when anything was added
    // since last time: one sync at most. Nothing without a journal.
    [[nodiscard]] std::expected<void, KeepError> make_durable(const core::History& history);
    // Removes the journal; the next keep begins a new one.
    void drop();

    bool keeping() const { return journal_.has_value(); }
    const std::optional<core::storage::JournalFile>& journal() const { return journal_; }

private:
    std::optional<std::filesystem::path> folder_;
    vorn::VersionVector base_;
    std::optional<core::storage::JournalFile> journal_;
    core::storage::JournalOrigin written_origin_;
    // What the journal holds of the engine's history.
    vorn::VersionVector journaled_;
    vorn::Bytes written_history_;
    // Something was appended since the journal last reached the device.
    bool unsynced_ = false;
};

}  // namespace penloft::shared::recovery
