// A recovery journal on disk (recovery_journal.h), held by the one window that writes it: made
// with its first records, appended to as the document changes, made durable when asked, and
// removed once the document no longer needs it. While it is held, an exclusive advisory lock on
// it tells every other program that a running one owns it; the system drops the lock however
// the process ends, so a journal nobody can lock is a live one and one that locks was left
// behind. Closing without removing keeps the file. Main thread of its owner.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <system_error>

#include "penloft/core/storage/file_descriptor.h"
#include "vorn/common/bytes.h"

namespace penloft::core::storage {

// What a journal's file name ends in.
inline constexpr std::string_view kJournalSuffix = ".penloft-recovery";

class JournalFile {
public:
    // A new journal in `folder` (made, private to the user, when missing) named by a new ULID,
    // holding `first` already.
    [[nodiscard]] static std::expected<JournalFile, std::error_code> create(
        const std::filesystem::path& folder, vorn::ByteSpan first);
    // Holds the journal at `path` when no running program does: none when one does.
    [[nodiscard]] static std::expected<std::optional<JournalFile>, std::error_code> claim(
        const std::filesystem::path& path);

    JournalFile(JournalFile&&) noexcept = default;
    JournalFile& operator=(JournalFile&&) noexcept = default;

    const std::filesystem::path& path() const { return path_; }
    // The whole file as it stands.
    [[nodiscard]] std::expected<vorn::Bytes, std::error_code> read() const;
    // How many bytes the file holds.
    [[nodiscard]] std::expected<uint64_t, std::error_code> size() const;
    // Fills `into` from `offset` on; a file that ends before is an I/O error.
    [[nodiscard]] std::expected<void, std::error_code> read_at(uint64_t offset,
                                                               std::span<uint8_t> into) const;
    // After a failed append the file may end in part of a record, which a reader passes over;
    // the next append starts a fresh record behind it.
    [[nodiscard]] std::expected<void, std::error_code> append(vorn::ByteSpan records);
    // Writes over bytes the file holds from `offset` on, for a record whose length is known only
    // once it is written.
    [[nodiscard]] std::expected<void, std::error_code> write_at(uint64_t offset, vorn::ByteSpan bytes);
    // The file's bytes reach the device; the first time, its name in the folder too.
    [[nodiscard]] std::expected<void, std::error_code> sync();
    // Removes the file and lets it go.
    void discard();

private:
    JournalFile(std::filesystem::path path, FileDescriptor fd, bool named_durably)
        : path_(std::move(path)), fd_(std::move(fd)), named_durably_(named_durably) {}

    std::filesystem::path path_;
    FileDescriptor fd_;
    bool named_durably_;
};

}  // namespace penloft::core::storage
