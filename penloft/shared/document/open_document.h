// OpenDocument: what a window holds of its document apart from the editing session: where it
// lives on disk, what it is called, the document and engine history as last opened or saved
// (the baseline of the changed test and the fallback of a new session), and what opening had
// to do instead of restoring the history. Main thread only.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <utility>
#include <vector>

#include "penloft/core/format/loaded.h"
#include "penloft/core/history/history.h"
#include "penloft/core/model/document.h"
#include "penloft/core/model/peer.h"
#include "penloft/core/session/session.h"
#include "penloft/core/storage/document_lock.h"
#include "penloft/core/storage/recovery.h"
#include "penloft/shared/document/errors.h"
#include "penloft/shared/document/prepared_save.h"
#include "vorn/common/bytes.h"
#include "vorn/common/version.h"

namespace penloft::shared::document {

// What a recovery journal brings back of a document beside its baseline.
struct RecoveredParts {
    std::optional<std::filesystem::path> path;
    std::optional<std::filesystem::path> import_source;
    std::optional<std::string> name;
    // The engine document as the journal leaves it, whole.
    vorn::Bytes engine_bytes;
    std::optional<core::History> history;
};

class OpenDocument {
public:
    // An empty document (one empty text in a sequence, fresh ids); titled "Untitled" for 1,
    // "Untitled {number}" otherwise.
    static OpenDocument new_untitled(uint64_t number);
    // The same, for a window that joins a share, with an engine that holds nothing yet: the
    // document comes whole from the server, and no change of this window's own may stand
    // before it, since later edits would build on a change the other writers never get.
    static OpenDocument awaiting_share(uint64_t number);
    // No path, no import source, no name, no engine bytes, no recovery notice.
    static OpenDocument from_document(core::Document document, uint64_t untitled_number);
    // A path whose extension the import table knows is imported: no path, the import source
    // set, modified until saved. Any other path is read as a document file and its engine
    // history restored where it holds the text saved beside it. Leaves nothing behind on
    // failure.
    [[nodiscard]] static std::expected<OpenDocument, OpenError> open(
        const std::filesystem::path& path);

    // A document brought back after a program stopped without closing it: `baseline` (its file
    // as it reads now, else a new document) is what counts as saved; the file, import source and
    // name are the journal's, and every session opens from the journal's engine document, at the
    // history's version when it names one. No recovery notice of the file's own. It stays
    // `awaiting_keep` until saved.
    static OpenDocument recovered(OpenDocument baseline, RecoveredParts parts);

    // One window's own: a copy would share the restored engine document with it.
    OpenDocument(OpenDocument&&) = default;
    OpenDocument& operator=(OpenDocument&&) = default;
    OpenDocument(const OpenDocument&) = delete;
    OpenDocument& operator=(const OpenDocument&) = delete;
    // The record of another window on the same document: the same file, import source, name,
    // number, baseline and history, without the restored engine document, which only this
    // record's first session takes; the other window's session comes from its own source.
    OpenDocument for_another_window() const;

    // The first call takes the restored engine document; later ones start from the engine
    // bytes, or from the stored document when there are none or they do not open. An import's
    // first session takes the stored document itself, since nothing compares with it before it
    // is saved; until then the record keeps only the root's id and later sessions start empty.
    // A session started from a document does `alongside` as Session::from_document does.
    core::Session load_session(const core::Session::AlongsidePeer& alongside = {});

    // Writes `document` (with what was read beside it: id texts, starred takes) to `path`: the
    // JSON document file for a name ending in ".penloft.json", else the binary file with the
    // engine bytes and the history. Refuses (OpenElsewhere) a path another Penloft holds open,
    // and (DamagedNotKept) the damaged file this record opened when it could not be kept. Success makes the saved document, bytes and history the
    // new baseline at `path` and clears the import source and its notices, the name, the
    // recovery notice and the unreadable-history flag; failure changes nothing.
    [[nodiscard]] std::expected<void, SaveError> save(const core::Document& document,
                                                      std::optional<vorn::ByteSpan> engine_bytes,
                                                      const core::History* history,
                                                      const std::filesystem::path& path,
                                                      std::string_view writer);
    // The checks and copies of save, which change nothing: what write_prepared then writes.
    [[nodiscard]] std::expected<PreparedSave, SaveError> prepare_save(
        const core::Document& document, std::optional<vorn::Bytes> engine_bytes,
        const core::History* history, const std::filesystem::path& path,
        std::string_view writer) const;
    // What save does once the file is written: `written` becomes the baseline.
    void commit_save(PreparedSave written);

    // Copies the file as it stands to a new file beside it named for `reason` (as
    // core::storage::keep_copy does), before something writes over what it holds; none for a
    // document without a file.
    [[nodiscard]] std::optional<std::expected<std::filesystem::path, std::error_code>> keep_file(
        std::string_view reason) const;

    // --- Names (names.cpp) ---
    // The file's name; else the name given by rename; else the import source's stem; else
    // "Untitled" with its number.
    std::string base_name() const;
    // The file's name, else the base name followed by ".penloft".
    std::string file_name() const;
    // What the save dialog proposes.
    std::string suggested_file_name() const { return file_name(); }
    // The file name without ".penloft.json" or ".penloft", else without its extension.
    std::string title() const;
    // "{base name} — Penloft"
    std::string window_title() const;
    // The text to show once after opening: what of the file could not be read, what was kept,
    // and where the damaged file was kept. None when the file opened whole.
    std::optional<std::string> recovery_notice() const;
    // What the import reader read otherwise than the file has it, to show once after opening;
    // empty for anything but an import.
    const std::vector<std::string>& import_notices() const { return import_notices_; }
    // What a window shows once after opening: the recovery notice, then the import notices,
    // parted by " · "; none when there is neither.
    std::optional<std::string> opening_notice() const;
    // What saved view state is kept under: the root's id text when it is a ULID, else the path
    // (the id text for a document without one).
    std::string view_key() const;

    // --- Renaming (rename.cpp) ---
    // The wanted name, trimmed, becomes the title: the document's name while it has no file,
    // else the file's name in the same folder, keeping what followed the title. Refuses an
    // empty name, ":", "/" and NUL, "." and "..", and a name another file of the folder holds;
    // a change of letter case alone is no clash. Changes nothing when it fails.
    [[nodiscard]] std::expected<RenameOutcome, RenameError> rename(std::string_view wanted);
    // Follows a rename made in another window: a new name is taken, a move only when this
    // document's path is the one that moved.
    void apply_rename(const RenameOutcome& outcome);

    // --- The changed test (changed.cpp) ---
    // Whether `current` has changes not saved; answered again only for a version not asked
    // about last time.
    bool is_modified(const core::Document& current, const vorn::Frontiers& version);
    // True for an import never saved (without comparing); else compares `current` with the
    // stored document (tree, take configuration, comments, comment anchors, marks) and counts
    // the comparison.
    bool differs_from_start(const core::Document& current);
    uint64_t comparison_count() const { return comparison_count_; }
    // Whether `session`'s document has changes not saved, kept from one revision to the next:
    // when the session's edit log covers every change since the last answer, only the text
    // nodes those edits touched are compared with the stored ones (their text, marks and
    // comment anchors); anything else is answered by is_modified. One session per document
    // record: a record given another session answers for it only after a save or a recovery.
    bool has_changes(const core::Session& session);

    // --- What it holds ---
    const std::optional<std::filesystem::path>& path() const { return path_; }
    const std::optional<std::filesystem::path>& import_source() const { return import_source_; }
    const std::optional<std::string>& name() const { return name_; }
    uint64_t untitled_number() const { return untitled_number_; }
    // The document, id texts and starred takes as last opened or saved (of an import whose
    // session took it, an empty document with the root's id).
    const core::file::Loaded& stored() const { return stored_; }
    // The steps and paths read from or last saved into the binary file.
    const std::optional<core::History>& history() const { return history_; }
    const std::optional<vorn::Bytes>& engine_bytes() const { return engine_bytes_; }
    const std::optional<core::storage::Recovery>& recovery() const { return recovery_; }
    // Records of a history were in the file and could not be read; the document opened without
    // them.
    bool history_unreadable() const { return history_unreadable_; }
    // Who holds the file open in another Penloft, when this record is a copy of it made
    // because of that: it has no path, and its name is the file's title and " (copy)".
    const std::optional<std::string>& open_elsewhere() const { return open_elsewhere_; }
    // The lock this record holds on its file, shared with the program's other windows on it;
    // none for a document without a file, or where no lock can be made.
    const std::shared_ptr<core::storage::DocumentLock>& lock() const { return lock_; }
    // The file's end was missing; what came before it opened.
    bool ends_early() const { return ends_early_; }
    // A part of the file could not be read and its engine history stood in for it.
    const std::optional<core::storage::DamagedPart>& damaged_part() const { return damaged_part_; }
    // Recovered changes the writer has not yet chosen to save: nothing writes them into the
    // file on its own.
    bool awaiting_keep() const { return awaiting_keep_; }
    // The file opened without all it holds, so a save over it would lose that.
    bool damaged() const { return recovery_ || history_unreadable_ || ends_early_ || damaged_part_; }
    // Where the damaged file was kept when it opened, or why it could not be; a save over the
    // file is refused while it is not kept.
    const std::optional<std::expected<std::filesystem::path, std::error_code>>& damaged_kept()
        const {
        return damaged_kept_;
    }

private:
    OpenDocument(core::file::Loaded stored, uint64_t untitled_number)
        : stored_(std::move(stored)), untitled_number_(untitled_number) {}

    struct Memo {
        vorn::Frontiers version;
        bool modified = false;
    };

    core::file::Loaded stored_;
    std::optional<core::History> history_;
    std::optional<std::filesystem::path> path_;
    std::optional<std::filesystem::path> import_source_;
    std::optional<Memo> memo_;
    // What has_changes knew at the session's revision: the text nodes that differ from the
    // stored ones, or none when the document differs otherwise than by them.
    struct Tracked {
        uint64_t revision = 0;
        std::optional<std::set<core::Ulid>> changed;
    };
    std::optional<Tracked> tracked_;
    // Where each text node of the stored document stands, made on the first node compared.
    std::optional<std::unordered_map<core::Ulid, std::vector<size_t>, core::UlidHash>> stored_paths_;
    uint64_t comparison_count_ = 0;
    std::optional<vorn::Bytes> engine_bytes_;
    std::optional<std::string> name_;
    std::optional<core::Peer> loaded_peer_;
    uint64_t untitled_number_ = 1;
    bool history_unreadable_ = false;
    std::optional<core::storage::Recovery> recovery_;
    bool ends_early_ = false;
    std::optional<core::storage::DamagedPart> damaged_part_;
    bool awaiting_keep_ = false;
    std::optional<std::expected<std::filesystem::path, std::error_code>> damaged_kept_;
    std::vector<std::string> import_notices_;
    std::optional<std::string> open_elsewhere_;
    std::shared_ptr<core::storage::DocumentLock> lock_;

    // Takes the lock of the path after a move, letting the old one go.
    void follow_lock();
    std::optional<std::string> damage_notice() const;
};

}  // namespace penloft::shared::document
