/*
 * Turns one window's engine changes into records of a journal file that is created at the first
 * keep. Each keep exports what lies beyond the version last journaled and moves that version on
 * only once the records are written, so a failed keep's changes are exported again by the next.
 * Keeping only marks the journal unsynced; the sync is left to make_durable, which first adds the
 * history if its bytes differ. Dropping clears what describes the journal's contents but not the
 * base, from which the next keep starts afresh.
 */
#include "penloft/shared/recovery/keeper.h"

#include <utility>

#include "vorn/doc/export.h"

namespace penloft::shared::recovery {

namespace fs = std::filesystem;
namespace storage = core::storage;

namespace {

// An updates body from this size on goes to the journal as it is written.
constexpr size_t kStreamedFrom = size_t{1} << 20;

}  // namespace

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
    // A running journal stays on the base it began with, even if set_base has since moved, so a
    // new base alone does not count as a changed origin.
    origin.base = journal_ ? written_origin_.base : base_;
    const vorn::VersionVector& from = journal_ ? journaled_ : base_;
    vorn::Bytes head;
    // A new journal gets the header and the origin, a running one just a changed origin; otherwise
    // the head stays empty.
    if (!journal_ || origin != written_origin_) {
        head = journal_ ? vorn::Bytes{} : storage::journal_header();
        vorn::Bytes named = storage::origin_record(origin);
        head.insert(head.end(), named.begin(), named.end());
    }
    bool head_written = false;
    const auto write_head = [&]() -> std::expected<void, KeepError> {
        if (!journal_) {
            auto created = storage::JournalFile::create(*folder_, head);
            if (!created) return std::unexpected(KeepError{*folder_, created.error()});
            journal_ = std::move(*created);
        } else if (!head.empty()) {
            if (auto appended = journal_->append(head); !appended)
                return std::unexpected(KeepError{journal_->path(), appended.error()});
        }
        head_written = true;
        unsynced_ = true;
        return {};
    };
    // The first keep of a large document writes its whole history: past a size it goes to the
    // file a block at a time, so that no copy of it is ever held whole. A keystroke's few bytes
    // are written as one record, in one write.
    vorn::Bytes held;
    std::optional<storage::StreamedUpdates> record;
    std::optional<KeepError> failed;
    const auto header = vorn::export_updates_streamed(engine, from, [&](vorn::ByteSpan piece) {
        // The export keeps handing over pieces after a failure; they are dropped so that the first
        // error is the one returned.
        if (failed) return;
        if (!record) {
            held.insert(held.end(), piece.begin(), piece.end());
            // With pieces of 600 KiB, the first is held; the second brings 1200 KiB, past the 1024
            // KiB limit, so both go out in one add and later pieces go straight through.
            if (held.size() < kStreamedFrom) return;
            if (auto opened = write_head(); !opened) {
                failed = std::move(opened.error());
                return;
            }
            auto begun = storage::StreamedUpdates::begin(*journal_);
            if (!begun) {
                failed = KeepError{journal_->path(), begun.error()};
                return;
            }
            record.emplace(std::move(*begun));
            piece = held;
        }
        if (auto added = record->add(piece); !added) failed = KeepError{journal_->path(), added.error()};
        // Cleared only after the add, since the first piece written is a view of these bytes.
        held = vorn::Bytes();
    });
    // Recorded even if the body failed, or the next keep would write the same origin again.
    if (head_written) written_origin_ = origin;
    if (!header) return std::unexpected(KeepError{*folder_, std::nullopt});
    if (failed) return std::unexpected(std::move(*failed));
    // The export commits what the engine still holds open, so the version is read after it.
    vorn::VersionVector now = engine.oplog_vv();
    if (record) {
        if (auto finished = record->finish(*header); !finished)
            return std::unexpected(KeepError{journal_->path(), finished.error()});
    } else {
        // Never taken without a journal, as the head then holds at least the header: a first keep
        // creates the file even with no changes.
        if (head.empty() && now == from) return {};
        if (auto opened = write_head(); !opened) return std::unexpected(std::move(opened.error()));
        written_origin_ = origin;
        if (now != from) {
            held.insert(held.begin(), header->begin(), header->end());
            if (auto appended = journal_->append(storage::updates_record(held)); !appended)
                return std::unexpected(KeepError{journal_->path(), appended.error()});
        }
    }
    written_origin_ = std::move(origin);
    journaled_ = std::move(now);
    return {};
}

std::expected<void, KeepError> RecoveryKeeper::make_durable(const core::History& history) {
    if (!journal_) return {};
    vorn::Bytes record = storage::history_record(history);
    // Compared as written bytes, so an unchanged history adds nothing.
    if (record != written_history_) {
        if (auto appended = journal_->append(record); !appended)
            return std::unexpected(KeepError{journal_->path(), appended.error()});
        written_history_ = std::move(record);
        unsynced_ = true;
    }
    if (!unsynced_) return {};
    if (auto synced = journal_->sync(); !synced)
        return std::unexpected(KeepError{journal_->path(), synced.error()});
    // Reached only after a successful sync; a failed one leaves the flag set and the next call
    // tries again.
    unsynced_ = false;
    return {};
}

void RecoveryKeeper::drop() {
    if (!journal_) return;
    journal_->discard();
    journal_.reset();
    journaled_ = {};
    // Otherwise an unchanged history would be missing from the next journal.
    written_history_.clear();
    unsynced_ = false;
}

}  // namespace penloft::shared::recovery
