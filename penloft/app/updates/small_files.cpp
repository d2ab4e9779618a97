#include "penloft/app/updates/small_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>

#include <fmt/format.h>

#include "penloft/app/updates/uuid.h"

namespace penloft::app::updates {

std::optional<std::string> read_small_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return std::move(text).str();
}

std::error_code replace_small_file(const std::filesystem::path& path, std::string_view text) {
    std::error_code error;
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), error);
    const std::filesystem::path sibling =
        path.parent_path() /
        fmt::format(".{}.{}.writing", path.filename().string(), to_string(random_uuid()));
    const int fd = ::open(sibling.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return {errno, std::system_category()};
    std::string_view rest = text;
    while (!rest.empty()) {
        const ssize_t n = ::write(fd, rest.data(), rest.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error = std::error_code(n < 0 ? errno : EIO, std::system_category());
            ::close(fd);
            ::unlink(sibling.c_str());
            return error;
        }
        rest.remove_prefix(static_cast<size_t>(n));
    }
    if (::close(fd) != 0 || ::rename(sibling.c_str(), path.c_str()) != 0) {
        error = std::error_code(errno, std::system_category());
        ::unlink(sibling.c_str());
        return error;
    }
    return {};
}

}  // namespace penloft::app::updates
