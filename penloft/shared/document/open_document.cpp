/*
 * Carries a document record from opening, through the sessions started from it, to its saves. open
 * fills the record from an import or a document file, and load_session hands the restored engine
 * document to the first session and falls back to the kept bytes or the stored document for later
 * ones. A save goes through prepare_save, write_prepared and commit_save in that order, and only
 * the last changes the record, so a failure before it leaves the baseline alone. The notices are
 * put together from flags that open sets and commit_save clears.
 */
#include "penloft/shared/document/open_document.h"

#include <fmt/format.h>

#include "penloft/core/import/import_file.h"
#include "penloft/core/model/clock.h"
#include "penloft/core/storage/file_name.h"
#include "penloft/core/storage/keep_damaged.h"
#include "penloft/core/storage/read.h"
#include "penloft/core/storage/read_file.h"
#include "penloft/core/storage/restore.h"
#include "penloft/core/storage/save.h"
#include "penloft/shared/document/local_date.h"
#include "penloft/shared/document/same_file.h"

namespace penloft::shared::document {

namespace fs = std::filesystem;

namespace {

// One empty text in a sequence.
core::Document empty_document(const core::Ulid& root) {
    // The caller supplies the root id so that an empty document can take the place of another and
    // keep its identity; the text inside gets a fresh id.
    return core::Document{core::SeqNode{root, {core::TextNode{core::clock::new_ulid(), core::Rope()}}},
                          {},
                          {},
                          {},
                          {}};
}

}  // namespace

OpenDocument OpenDocument::new_untitled(uint64_t number) {
    return from_document(empty_document(core::clock::new_ulid()), number);
}

OpenDocument OpenDocument::awaiting_share(uint64_t number) {
    OpenDocument opened = new_untitled(number);
    // With a peer set, the first load_session call takes its first branch and does not build a
    // session from the empty document.
    opened.loaded_peer_ = core::Peer::create(core::clock::new_peer_id());
    return opened;
}

OpenDocument OpenDocument::from_document(core::Document document, uint64_t untitled_number) {
    return OpenDocument(core::file::Loaded{std::move(document), {}, {}, std::nullopt},
                        untitled_number);
}

std::expected<OpenDocument, OpenError> OpenDocument::open(const fs::path& path) {
    std::string name = core::storage::path_file_name(path);
    if (core::import::reader_for(path)) {
        auto imported = core::import::import_file(path);
        if (!imported) return std::unexpected(OpenError::Import{std::move(name), imported.error()});
        // The number does not show, because base_name finds the import source before it gets to
        // the number.
        OpenDocument opened = from_document(std::move(imported->document), 1);
        opened.import_source_ = path;
        opened.import_notices_ = std::move(imported->notices);
        return opened;
    }

    // These bytes are held until the end: if the file proves damaged, the copy put beside it is
    // made from exactly what was read here, not from a second read.
    auto bytes = core::storage::read_file(path);
    if (!bytes) return std::unexpected(OpenError::Read{std::move(name), bytes.error()});
    auto loaded = core::storage::read(*bytes);
    if (!loaded) return std::unexpected(OpenError::Open{std::move(name), loaded.error()});
    core::storage::Restored restored = core::storage::restore(std::move(*loaded));
    // Damaged text stops the opening only when restore gave no peer to take its place.
    if (restored.text_damage && !restored.peer)
        return std::unexpected(OpenError::Open{std::move(name), std::move(*restored.text_damage)});

    OpenDocument opened(std::move(restored.file), 1);
    opened.history_ = std::move(restored.history);
    // The lock is asked for only after the file has been read and restored, so a failed open never
    // holds one.
    core::storage::LockOutcome lock = core::storage::lock_document(path);
    if (lock.held_by) {
        // Another program writes this file: this window holds a copy that saves elsewhere.
        opened.open_elsewhere_ = fmt::format("{} is open in Penloft {}", name, *lock.held_by);
        // title() reads path_, so the path is set just long enough to name the copy, as in
        // "draft.penloft" giving "draft (copy)". It is then dropped so that the record no longer
        // points at the other program's file.
        opened.path_ = path;
        opened.name_ = opened.title() + " (copy)";
        opened.path_.reset();
    } else {
        opened.path_ = path;
        opened.lock_ = std::move(lock.lock);
    }
    // The damage flags have to be in place before the test below, because damaged() reads them.
    // The kept copy is named from the path argument, not path_, so a record that lost its path
    // above still gets one.
    opened.engine_bytes_ = std::move(restored.snapshot);
    opened.loaded_peer_ = std::move(restored.peer);
    opened.history_unreadable_ = restored.history_unreadable;
    opened.recovery_ = restored.recovery;
    opened.ends_early_ = restored.ends_early;
    opened.damaged_part_ = restored.damaged_part;
    // Before anything can write over it, the file as it is goes beside it.
    if (opened.damaged())
        opened.damaged_kept_ = core::storage::keep_copy(path, *bytes, core::storage::damaged_reason,
                                                        local_date_today());
    return opened;
}

OpenDocument OpenDocument::for_another_window() const {
    // loaded_peer_, tracked_ and stored_paths_ are left unset on purpose: the first belongs to one
    // session, the second follows one session's revisions, and the third is made again when
    // needed. A new member has to be added to this list by hand or the other window will not get
    // it.
    OpenDocument copy(stored_, untitled_number_);
    copy.history_ = history_;
    copy.path_ = path_;
    copy.import_source_ = import_source_;
    copy.memo_ = memo_;
    copy.comparison_count_ = comparison_count_;
    copy.engine_bytes_ = engine_bytes_;
    copy.name_ = name_;
    copy.history_unreadable_ = history_unreadable_;
    copy.recovery_ = recovery_;
    copy.ends_early_ = ends_early_;
    copy.damaged_part_ = damaged_part_;
    copy.awaiting_keep_ = awaiting_keep_;
    copy.damaged_kept_ = damaged_kept_;
    copy.open_elsewhere_ = open_elsewhere_;
    // Both records share one lock, so letting go of one leaves the other's hold in place.
    copy.lock_ = lock_;
    copy.import_notices_ = import_notices_;
    return copy;
}

core::Session OpenDocument::load_session(const core::Session::AlongsidePeer& alongside) {
    if (loaded_peer_) {
        core::Peer peer = std::move(*loaded_peer_);
        // A moved-from optional still counts as holding a value, so without the reset the next
        // call would hand out an emptied peer.
        loaded_peer_.reset();
        return core::Session::from_peer(std::move(peer), stored_.document, std::nullopt,
                                        std::nullopt);
    }
    if (engine_bytes_) {
        const std::optional<vorn::Frontiers> version =
            history_ ? history_->detached_version() : std::nullopt;
        // Bytes that no longer open are no reason to refuse the window: the text stands alone.
        if (auto session = core::Session::open(*engine_bytes_, version, std::nullopt, std::nullopt))
            return std::move(*session);
    }
    if (import_source_) {
        // A long import's tree is as large as the text it holds: the session keeps the only one.
        const core::Ulid root = stored_.document.root.id();
        // The empty document left behind carries the same root id, so view_key answers as before.
        // Its text is gone from the record, which is why an import cannot be compared with its
        // baseline until it is saved.
        core::Document taken = std::exchange(stored_.document, empty_document(root));
        return core::Session::from_document(std::move(taken), alongside);
    }
    return core::Session::from_document(stored_.document, alongside);
}

std::expected<void, SaveError> OpenDocument::save(const core::Document& document,
                                                  std::optional<vorn::ByteSpan> engine_bytes,
                                                  const core::History* history,
                                                  const fs::path& path, std::string_view writer) {
    std::optional<vorn::Bytes> bytes;
    // PreparedSave owns the bytes it writes, so the borrowed span is copied first.
    if (engine_bytes) bytes.emplace(engine_bytes->begin(), engine_bytes->end());
    auto prepared = prepare_save(document, std::move(bytes), history, path, writer);
    if (!prepared) return std::unexpected(std::move(prepared.error()));
    if (auto written = write_prepared(*prepared); !written) return written;
    commit_save(std::move(*prepared));
    return {};
}

std::expected<PreparedSave, SaveError> OpenDocument::prepare_save(
    const core::Document& document, std::optional<vorn::Bytes> engine_bytes,
    const core::History* history, const fs::path& path, std::string_view writer) const {
    // Refuses only when keeping the damaged file was tried and failed and the target is that same
    // file; saving under another name goes ahead.
    if (damaged_kept_ && !*damaged_kept_ && path_ && same_file(*path_, path))
        return std::unexpected(SaveError{core::storage::path_file_name(path),
                                         core::StorageError::DamagedNotKept{damaged_kept_->error()}});
    // The record keeps its own lock until commit_save. If the write fails, a lock newly taken
    // below goes away with the PreparedSave and the old file stays held.
    std::shared_ptr<core::storage::DocumentLock> lock = lock_;
    if (!lock || !same_file(lock->document(), path)) {
        core::storage::LockOutcome taken = core::storage::lock_document(path);
        if (taken.held_by)
            return std::unexpected(SaveError{core::storage::path_file_name(path),
                                             core::StorageError::OpenElsewhere{*taken.held_by}});
        // This can be null where no lock could be made; the save then goes on without one.
        lock = std::move(taken.lock);
    }
    // The stored document is replaced whole: copying it first would double the peak of a save.
    PreparedSave prepared{.path = path,
                          .content = {.document = document,
                                      .ids = stored_.ids,
                                      .starred = stored_.starred,
                                      .history = stored_.history,
                                      .unanchored_comments = stored_.unanchored_comments},
                          .engine_bytes = std::move(engine_bytes),
                          .history = history ? std::optional(*history) : std::nullopt,
                          .lock = std::move(lock),
                          .writer = std::string(writer),
                          .session_revision = std::nullopt};
    return prepared;
}

std::expected<void, SaveError> write_prepared(const PreparedSave& save) {
    // The snapshot is a view of the bytes inside the PreparedSave, which must stay unchanged until
    // the write ends.
    const auto snapshot =
        save.engine_bytes ? std::optional<vorn::ByteSpan>(*save.engine_bytes) : std::nullopt;
    if (auto saved = core::storage::save(save.path, save.content, snapshot,
                                         save.history ? &*save.history : nullptr, save.writer);
        !saved)
        return std::unexpected(SaveError{core::storage::path_file_name(save.path), saved.error()});
    return {};
}

// Call this only after write_prepared has succeeded: it checks nothing, and it clears the damage
// flags and the refusal that protects a damaged file.
void OpenDocument::commit_save(PreparedSave written) {
    stored_ = std::move(written.content);
    // The remembered answer was given against the old baseline and could be wrong against the new
    // one.
    memo_.reset();
    // Equal at the saved revision: the edits after it are all there is to compare.
    tracked_.reset();
    // prepare_save leaves session_revision empty, so tracking starts here only if the caller
    // filled it in. The empty set says that no text node differs, while an unset one would say the
    // document differs in some other way.
    if (written.session_revision) tracked_ = Tracked{*written.session_revision, std::set<core::Ulid>{}};
    // These paths lead through the tree that was just replaced.
    stored_paths_.reset();
    engine_bytes_ = std::move(written.engine_bytes);
    history_ = std::move(written.history);
    recovery_.reset();
    history_unreadable_ = false;
    ends_early_ = false;
    damaged_part_.reset();
    awaiting_keep_ = false;
    damaged_kept_.reset();
    open_elsewhere_.reset();
    // The assignment drops the record's hold on the previous file's lock, if that was a different
    // one.
    lock_ = std::move(written.lock);
    import_source_.reset();
    import_notices_.clear();
    path_ = std::move(written.path);
    name_.reset();
}

std::optional<std::expected<fs::path, std::error_code>> OpenDocument::keep_file(
    std::string_view reason) const {
    if (!path_) return std::nullopt;
    auto bytes = core::storage::read_file(*path_);
    // The outer optional tells whether there is a file at all, the inner result whether it could
    // be read and copied.
    if (!bytes) return std::unexpected(bytes.error());
    return core::storage::keep_copy(*path_, *bytes, reason, local_date_today());
}

std::optional<std::string> OpenDocument::damage_notice() const {
    std::string happened;
    // Only the first cause that applies is told, so a file with a missing end and unreadable
    // history reports just the missing end. Damaged text ranks above lost steps, and damage to
    // another part ranks below them.
    if (ends_early_) {
        happened = engine_bytes_ ? "the end of this penloft's file is missing; its text and its "
                                   "history were kept"
                                 : "the end of this penloft's file is missing; it opened from the "
                                   "text saved beside it, without its history";
    } else if (recovery_) {
        happened = core::storage::notice(*recovery_);
    } else if (damaged_part_ == core::storage::DamagedPart::Text) {
        happened = core::storage::notice(*damaged_part_);
    } else if (history_unreadable_) {
        happened = core::storage::steps_lost_notice;
    } else if (damaged_part_) {
        happened = core::storage::notice(*damaged_part_);
    } else {
        // Reached exactly when damaged() is false; a cause added there needs a branch here as
        // well.
        return std::nullopt;
    }
    // Unset means no copy was tried, so nothing is said about one.
    if (!damaged_kept_) return happened;
    if (*damaged_kept_)
        return fmt::format("{}; the damaged file is kept beside it as \u201c{}\u201d", happened,
                           core::storage::path_file_name(**damaged_kept_));
    return fmt::format("{}; the damaged file could not be kept beside it ({}), so it will not be "
                       "saved over",
                       happened, damaged_kept_->error().message());
}

std::optional<std::string> OpenDocument::recovery_notice() const {
    std::optional<std::string> damage = damage_notice();
    if (!open_elsewhere_) return damage;
    std::string elsewhere = fmt::format(
        "{}; this window holds a copy, which saving puts under another name", *open_elsewhere_);
    if (!damage) return elsewhere;
    return fmt::format("{} \u00b7 {}", elsewhere, *damage);
}

std::optional<std::string> OpenDocument::opening_notice() const {
    std::optional<std::string> notice = recovery_notice();
    // The first import notice starts the text when there is no recovery notice: "a" and "b" alone
    // give "a · b", with no leading dot.
    for (const std::string& read_otherwise : import_notices_)
        notice = notice ? fmt::format("{} \u00b7 {}", *notice, read_otherwise) : read_otherwise;
    return notice;
}

void OpenDocument::follow_lock() {
    // A lock that already covers the path is kept, since asking again could find this program's
    // own hold.
    if (!path_ || (lock_ && same_file(lock_->document(), *path_))) return;
    // The new lock is requested before the assignment lets the old one go.
    lock_ = core::storage::lock_document(*path_).lock;
}

std::string OpenDocument::view_key() const {
    std::string id = stored_.ids.text_for(stored_.document.root.id());
    // A ULID key survives a move of the file, while a key that falls back to the path changes with
    // it.
    if (core::Ulid::parse(id) || !path_) return id;
    return path_->string();
}

}  // namespace penloft::shared::document
