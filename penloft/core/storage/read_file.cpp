/*
 * Reads a whole file through a single descriptor and gives up once it passes a size limit.
 * open_and_read opens the path, judges what it opened by fstat on the descriptor, so that a rename
 * in between cannot mix two files, and hands over to read_open_file for the bytes. The two public
 * readers differ in one flag, which decides whether anything but a regular file is accepted.
 */
#include "penloft/core/storage/read_file.h"

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "penloft/core/storage/last_error.h"

namespace penloft::core::storage {

namespace {

class NotRegularCategory final : public std::error_category {
public:
    const char* name() const noexcept override { return "penloft.storage"; }
    std::string message(int) const override { return "it is not a regular file"; }
};

// Closes the descriptor on each way out of the scope that holds it. A copy would close it a second
// time.
struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
};

std::expected<vorn::Bytes, std::error_code> read_open_file(int fd, const struct stat& st,
                                                           uint64_t limit) {
    const auto too_large = std::make_error_code(std::errc::file_too_large);
    vorn::Bytes bytes;
    // The size is a first guess, as the file may grow or shrink while it is read. A pipe or device
    // gives no useful size and starts with an empty buffer.
    if (S_ISREG(st.st_mode)) {
        if (static_cast<uint64_t>(st.st_size) > limit) return std::unexpected(too_large);
        bytes.resize(static_cast<size_t>(st.st_size));
    }
    size_t used = 0;
    for (;;) {
        uint8_t probe = 0;
        // Full: one more byte decides whether the buffer must grow at all.
        const bool full = used == bytes.size();
        const ssize_t n =
            full ? ::read(fd, &probe, 1) : ::read(fd, bytes.data() + used, bytes.size() - used);
        // A signal that interrupts the read is no failure; the same read is tried again.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::unexpected(last_error());
        if (n == 0) break;
        if (full) {
            // The probe found a byte beyond the limit. A file of exactly `limit` bytes does not
            // get here, because its probe answers 0.
            if (used >= limit) return std::unexpected(too_large);
            // Doubles, starting from 64 KiB and capped at the limit: a pipe with a limit of 100000
            // gets 65536, then 100000 bytes. As `used` is below the limit, the new size has room
            // for the probed byte.
            bytes.resize(static_cast<size_t>(
                std::min<uint64_t>(limit, std::max<size_t>(bytes.size() * 2, 64 * 1024))));
            bytes[used] = probe;
        }
        used += static_cast<size_t>(n);
    }
    if (used > limit) return std::unexpected(too_large);
    // Cuts the unused tail left by doubling, or by a file that shrank after fstat.
    bytes.resize(used);
    return bytes;
}

}  // namespace

std::error_code not_a_regular_file() {
    // Error codes are equal only if their categories are the same object, hence one static
    // instance for all calls. The value is 1 because 0 would count as no error.
    static const NotRegularCategory category;
    return {1, category};
}

namespace {

// Without O_NONBLOCK, opening a named pipe would wait for a writer that may never come: only a
// read that refuses anything but a regular file opens that way.
std::expected<vorn::Bytes, std::error_code> open_and_read(const std::filesystem::path& path,
                                                          uint64_t limit, bool regular_only) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | (regular_only ? O_NONBLOCK : 0));
    if (fd < 0) return std::unexpected(last_error());
    const Closer closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0) return std::unexpected(last_error());
    // Opening a folder for reading succeeds, so it is told apart here, before the test below would
    // give it the general error.
    if (S_ISDIR(st.st_mode))
        return std::unexpected(std::make_error_code(std::errc::is_a_directory));
    if (regular_only && !S_ISREG(st.st_mode)) return std::unexpected(not_a_regular_file());
    return read_open_file(fd, st, limit);
}

}  // namespace

std::expected<vorn::Bytes, std::error_code> read_file(const std::filesystem::path& path,
                                                      uint64_t limit) {
    return open_and_read(path, limit, false);
}

std::expected<vorn::Bytes, std::error_code> read_regular_file(const std::filesystem::path& path,
                                                              uint64_t limit) {
    return open_and_read(path, limit, true);
}

}  // namespace penloft::core::storage
