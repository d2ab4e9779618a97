#include "penloft/shared/recovery/keeper.h"

#include <utility>

#include "vorn/doc/export.h"

namespace penloft::shared::recovery {

namespace fs = std::filesystem;
namespace storage = core::storage;

fs::path journal_folder(const fs::path& data_folder) {
    return data_folder / "recovery";
}

std::string KeepError::message() const {
    const std::string what = "unsaved changes cannot be kept for recovery in " + path.string();
    if (!error) return what + ": they could not be written out";
    return what + ": " + error->message();
}

std::expected<void, KeepError> RecoveryKeeper::keep(storage::JournalOrigin origin,
                                                    const vorn::VornDoc& engine) {
    if (!folder_) return {};
    origin.base = journal_ ? written_origin_.base : base_;
    const vorn::VersionVector& from = journal_ ? journaled_ : base_;
    // The export commits what the engine still holds open, so the version is read after it.
    auto updates = vorn::export_(engine, vorn::ExportMode::updates(from));
    if (!updates) return std::unexpected(KeepError{*folder_, std::nullopt});
    vorn::VersionVector now = engine.oplog_vv();
    vorn::Bytes head;
    if (!journal_ || origin != written_origin_) {
        head = journal_ ? vorn::Bytes{} : storage::journal_header();
        vorn::Bytes named = storage::origin_record(origin);
        head.insert(head.end(), named.begin(), named.end());
    }
    if (head.empty() && now == from) return {};
    if (!journal_) {
        auto created = storage::JournalFile::create(*folder_, head);
        if (!created) return std::unexpected(KeepError{*folder_, created.error()});
        journal_ = std::move(*created);
    } else if (!head.empty()) {
        if (auto appended = journal_->append(head); !appended)
            return std::unexpected(KeepError{journal_->path(), appended.error()});
    }
    unsynced_ = true;
    if (now != from) {
        // The first keep of a large document holds megabytes here: written where they lie, not
        // copied into a record. A write cut short leaves a part record, which a reader passes over.
        const storage::RecordFrame frame = storage::updates_frame(*updates);
        for (const vorn::ByteSpan piece : {vorn::ByteSpan(frame.before), vorn::ByteSpan(*updates),
                                           vorn::ByteSpan(frame.after)}) {
            if (auto appended = journal_->append(piece); !appended) {
                written_origin_ = std::move(origin);
                return std::unexpected(KeepError{journal_->path(), appended.error()});
            }
        }
    }
    written_origin_ = std::move(origin);
    journaled_ = std::move(now);
    return {};
}

std::expected<void, KeepError> RecoveryKeeper::make_durable(const core::History& history) {
    if (!journal_) return {};
    vorn::Bytes record = storage::history_record(history);
    if (record != written_history_) {
        if (auto appended = journal_->append(record); !appended)
            return std::unexpected(KeepError{journal_->path(), appended.error()});
        written_history_ = std::move(record);
        unsynced_ = true;
    }
    if (!unsynced_) return {};
    if (auto synced = journal_->sync(); !synced)
        return std::unexpected(KeepError{journal_->path(), synced.error()});
    unsynced_ = false;
    return {};
}

void RecoveryKeeper::drop() {
    if (!journal_) return;
    journal_->discard();
    journal_.reset();
    journaled_ = {};
    written_history_.clear();
    unsynced_ = false;
}

}  // namespace penloft::shared::recovery
