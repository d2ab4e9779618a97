/*
 * Gives a descriptor one owner that closes it, and writes a whole span through a raw descriptor in
 * as many calls as that takes.
 */
#include "penloft/core/storage/file_descriptor.h"

#include <algorithm>
#include <cerrno>

#include <unistd.h>

#include "penloft/core/storage/last_error.h"

namespace penloft::core::storage {

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

FileDescriptor::~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
}

std::expected<void, std::error_code> FileDescriptor::close() {
    // The field is emptied before the close, so the destructor cannot close the same number again,
    // even when this close reports an error.
    const int fd = std::exchange(fd_, -1);
    if (::close(fd) != 0) return std::unexpected(last_error());
    return {};
}

std::expected<void, std::error_code> write_all(int fd, vorn::ByteSpan bytes) {
    while (!bytes.empty()) {
        // One call asks for at most 1 GiB, so a span of 2.5 GiB takes at least three.
        const size_t chunk = std::min<size_t>(bytes.size(), size_t{1} << 30);
        const ssize_t n = ::write(fd, bytes.data(), chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::unexpected(last_error());
        if (n == 0) return std::unexpected(std::make_error_code(std::errc::io_error));
        bytes = bytes.subspan(static_cast<size_t>(n));
    }
    return {};
}

}  // namespace penloft::core::storage
