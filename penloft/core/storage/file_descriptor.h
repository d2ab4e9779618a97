// An open file descriptor that closes itself, and a write of every byte through one. Calling
// thread.
#pragma once

#include <expected>
#include <system_error>
#include <utility>

#include "vorn/common/bytes.h"

namespace penloft::core::storage {

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept;
    ~FileDescriptor();

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    // Closes now, so that an error of the close is seen.
    std::expected<void, std::error_code> close();

private:
    int fd_;
};

// Retries interrupted and partial writes; a write that takes nothing is an I/O error.
[[nodiscard]] std::expected<void, std::error_code> write_all(int fd, vorn::ByteSpan bytes);

}  // namespace penloft::core::storage
