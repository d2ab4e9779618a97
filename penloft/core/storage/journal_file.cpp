/*
 * Keeps a journal as an open descriptor whose lock marks it as owned. There are two ways in,
 * create for a new file and claim for an existing one, and both take the lock without waiting
 * before they hand out an object. From then on append adds records at the end, write_at changes
 * bytes in place, and sync makes the result durable. A create that fails once its file is locked
 * or refused the lock removes that file again.
 */
#include "penloft/core/storage/journal_file.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "penloft/core/model/clock.h"
#include "penloft/core/storage/last_error.h"
#include "penloft/core/storage/write_replacing.h"

namespace penloft::core::storage {

namespace fs = std::filesystem;

std::expected<JournalFile, std::error_code> JournalFile::create(const fs::path& folder,
                                                                vorn::ByteSpan first) {
    std::error_code error;
    fs::create_directories(folder, error);
    if (error) return std::unexpected(error);
    // Unsaved writing is as private as the user's own files.
    fs::permissions(folder, fs::perms::owner_all, error);
    const fs::path path = folder / (clock::new_ulid().to_string() + std::string(kJournalSuffix));
    // O_EXCL fails rather than open a file that already has this name, and O_APPEND is what lets
    // append write without tracking an offset.
    FileDescriptor fd(::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_APPEND | O_NOFOLLOW | O_CLOEXEC,
                             0600));
    if (!fd.valid()) return std::unexpected(last_error());
    // The false says that the new name may not have reached the disk yet, so the first sync
    // flushes the folder too.
    JournalFile journal(path, std::move(fd), false);
    if (::flock(journal.fd_.get(), LOCK_EX | LOCK_NB) != 0) {
        // The error is taken before discard, whose own system calls may change errno.
        const std::error_code failed = last_error();
        journal.discard();
        return std::unexpected(failed);
    }
    if (auto written = write_all(journal.fd_.get(), first); !written) {
        journal.discard();
        return std::unexpected(written.error());
    }
    return journal;
}

std::expected<std::optional<JournalFile>, std::error_code> JournalFile::claim(const fs::path& path) {
    FileDescriptor fd(::open(path.c_str(), O_RDWR | O_APPEND | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.valid()) return std::unexpected(last_error());
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
        // A lock held elsewhere is an expected answer, given as an empty optional and not as an
        // error.
        if (errno == EWOULDBLOCK) return std::nullopt;
        return std::unexpected(last_error());
    }
    // The true makes sync on a claimed journal flush the file alone, never its folder.
    return JournalFile(path, std::move(fd), true);
}

// The size is taken once at the start: bytes appended after that are left out, and a file that
// shrinks meanwhile gives only what was read.
std::expected<vorn::Bytes, std::error_code> JournalFile::read() const {
    struct stat info {};
    if (::fstat(fd_.get(), &info) != 0) return std::unexpected(last_error());
    vorn::Bytes bytes(static_cast<size_t>(info.st_size));
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::pread(fd_.get(), bytes.data() + done, bytes.size() - done,
                                  static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::unexpected(last_error());
        if (n == 0) break;
        done += static_cast<size_t>(n);
    }
    bytes.resize(done);
    return bytes;
}

std::expected<uint64_t, std::error_code> JournalFile::size() const {
    struct stat info {};
    if (::fstat(fd_.get(), &info) != 0) return std::unexpected(last_error());
    return static_cast<uint64_t>(info.st_size);
}

std::expected<void, std::error_code> JournalFile::read_at(uint64_t offset,
                                                          std::span<uint8_t> into) const {
    while (!into.empty()) {
        const ssize_t n = ::pread(fd_.get(), into.data(), into.size(), static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::unexpected(last_error());
        // The file ended before the span was full: asking for 10 bytes at offset 95 of a 100-byte
        // file reads 5, then gets 0 and fails here.
        if (n == 0) return std::unexpected(std::make_error_code(std::errc::io_error));
        into = into.subspan(static_cast<size_t>(n));
        offset += static_cast<uint64_t>(n);
    }
    return {};
}

std::expected<void, std::error_code> JournalFile::append(vorn::ByteSpan records) {
    return write_all(fd_.get(), records);
}

std::expected<void, std::error_code> JournalFile::write_at(uint64_t offset, vorn::ByteSpan bytes) {
    // Through a descriptor opened to append, Linux puts every write at the end, whatever offset
    // it names: appending is off for the while.
    const int flags = ::fcntl(fd_.get(), F_GETFL);
    if (flags < 0 || ::fcntl(fd_.get(), F_SETFL, flags & ~O_APPEND) != 0)
        return std::unexpected(last_error());
    // Starts as success and takes the first error, which ends the loop without returning, so that
    // the flags are put back below in either case.
    std::expected<void, std::error_code> written;
    while (written && !bytes.empty()) {
        const ssize_t n = ::pwrite(fd_.get(), bytes.data(), bytes.size(), static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            written = std::unexpected(last_error());
        } else if (n == 0) {
            written = std::unexpected(std::make_error_code(std::errc::io_error));
        } else {
            bytes = bytes.subspan(static_cast<size_t>(n));
            offset += static_cast<uint64_t>(n);
        }
    }
    // Without this, later appends would go to the descriptor's own offset instead of the end. A
    // write error from the loop takes precedence over a failure here.
    if (::fcntl(fd_.get(), F_SETFL, flags) != 0 && written) return std::unexpected(last_error());
    return written;
}

std::expected<void, std::error_code> JournalFile::sync() {
    if (::fdatasync(fd_.get()) != 0) return std::unexpected(last_error());
    // The flag is set only once the folder has been flushed, so a failed attempt is repeated by
    // the next sync.
    if (!named_durably_) {
        if (auto synced = sync_folder(path_.parent_path()); !synced) return synced;
        named_durably_ = true;
    }
    return {};
}

void JournalFile::discard() {
    // Removed before the lock goes, so that no other program claims it meanwhile.
    ::unlink(path_.c_str());
    (void)fd_.close();
}

}  // namespace penloft::core::storage
