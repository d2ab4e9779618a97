/*
 * Claims a name by trying to make it exclusively, and examines what is there only when the name is
 * taken. Both claims share one test of kind, owner and permission bits, and differ in the call
 * that makes the entry.
 */
#include "penloft/app/startup/private_paths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace penloft::app::startup {
namespace {

// lstat, so that a link planted in the name is refused rather than followed.
bool is_ours(const std::filesystem::path& path, mode_t kind) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return false;
    // The mask covers group and others: 0700 & 077 is 0 and passes, while 0750 & 077 is 050 and is
    // refused.
    return (info.st_mode & S_IFMT) == kind && info.st_uid == ::geteuid() &&
           (info.st_mode & 077) == 0;
}

}  // namespace

std::string_view message(PrivatePathError error) {
    switch (error) {
        case PrivatePathError::NotOurs: return "it is there already and is not ours";
        case PrivatePathError::CannotMake: return "it could not be made";
    }
    return "";
}

std::expected<void, PrivatePathError> claim_private_folder(const std::filesystem::path& folder) {
    if (::mkdir(folder.c_str(), 0700) == 0) return {};
    // errno is read before another call can change it; a missing parent gives ENOENT and so
    // CannotMake.
    if (errno != EEXIST) return std::unexpected(PrivatePathError::CannotMake);
    if (!is_ours(folder, S_IFDIR)) return std::unexpected(PrivatePathError::NotOurs);
    return {};
}

std::expected<void, PrivatePathError> claim_private_file(const std::filesystem::path& file) {
    // O_EXCL fails on a name that exists, links included, so an accepted file keeps its contents.
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::close(fd);
        return {};
    }
    if (errno != EEXIST) return std::unexpected(PrivatePathError::CannotMake);
    if (!is_ours(file, S_IFREG)) return std::unexpected(PrivatePathError::NotOurs);
    return {};
}

}  // namespace penloft::app::startup
